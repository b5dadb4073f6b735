#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/DrawingOperation.hpp"

namespace platform {

class Bundle;

// An image: where it came from, its size in points (one pixel per point) and,
// for a drawn image, what was drawn. Nothing holds pixels.
class UIImage {
 public:
  enum class Origin { bundle, systemSymbol, decoded, drawn };
  // How the image is drawn: template images take the tint colour.
  enum class RenderingMode { automatic = 0, alwaysOriginal = 1, alwaysTemplate = 2 };
  enum class SymbolWeight { regular, medium, semibold, bold };

  struct SymbolConfiguration {
    double pointSize = 0;
    SymbolWeight weight = SymbolWeight::regular;

    friend bool operator==(const SymbolConfiguration&, const SymbolConfiguration&) = default;
  };

  // The point size of a symbol asked for without a configuration.
  static constexpr double kDefaultSymbolPointSize = 17;

  // The image resource `name` of `bundle` (none: the main bundle), decoded as
  // fromData does; none when the bundle has no such resource or its bytes
  // are no image.
  static std::shared_ptr<UIImage> named(const std::string& name,
                                        const std::shared_ptr<Bundle>& bundle = nullptr);
  // A system symbol, square at the configuration's point size; none when
  // the name is not a symbol of the current OS version (ProcessInfo).
  static std::shared_ptr<UIImage> systemImage(
      const std::string& name, std::optional<SymbolConfiguration> configuration = std::nullopt);
  // PNG or JPEG bytes; the size is the pixel size their header states. None
  // for other, cut short or zero-sized data.
  static std::shared_ptr<UIImage> fromData(const std::vector<std::uint8_t>& data);

  UIImage(Origin origin, std::string name, CGSize size,
          std::optional<SymbolConfiguration> symbolConfiguration = std::nullopt,
          std::vector<DrawingOperation> drawingOperations = {})
      : origin_(origin),
        name_(std::move(name)),
        size_(size),
        symbolConfiguration_(symbolConfiguration),
        drawingOperations_(std::move(drawingOperations)) {}

  Origin origin() const { return origin_; }
  // The resource or symbol name; empty for decoded and drawn images.
  const std::string& name() const { return name_; }
  CGSize size() const { return size_; }
  const std::optional<SymbolConfiguration>& symbolConfiguration() const {
    return symbolConfiguration_;
  }
  const std::vector<DrawingOperation>& drawingOperations() const { return drawingOperations_; }
  // A copy drawn mirrored left to right (twice: as it was).
  std::shared_ptr<UIImage> withHorizontallyFlippedOrientation() const {
    auto copy = std::make_shared<UIImage>(*this);
    copy->flippedHorizontally_ = !flippedHorizontally_;
    return copy;
  }
  bool isFlippedHorizontally() const { return flippedHorizontally_; }
  RenderingMode renderingMode() const { return renderingMode_; }
  // A copy drawn in `mode`.
  std::shared_ptr<UIImage> withRenderingMode(RenderingMode mode) const {
    auto copy = std::make_shared<UIImage>(*this);
    copy->renderingMode_ = mode;
    return copy;
  }

 private:
  Origin origin_;
  std::string name_;
  CGSize size_;
  std::optional<SymbolConfiguration> symbolConfiguration_;
  std::vector<DrawingOperation> drawingOperations_;
  bool flippedHorizontally_ = false;
  RenderingMode renderingMode_ = RenderingMode::automatic;
};

}  // namespace platform
