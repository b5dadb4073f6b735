#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIImage.hpp"

namespace platform {

// An image drawing context of a fixed size. It records what is drawn and
// makes a drawn image of it; it closes at end() or, at the latest, when it
// goes out of scope, so no path leaves one open. Drawing into a closed
// context does nothing.
// Threading: one thread at a time per context; openCount() from any thread.
class UIGraphicsImageContext {
 public:
  explicit UIGraphicsImageContext(CGSize size);
  ~UIGraphicsImageContext();
  UIGraphicsImageContext(const UIGraphicsImageContext&) = delete;
  UIGraphicsImageContext& operator=(const UIGraphicsImageContext&) = delete;

  void strokeRoundedRect(CGRect rect, double cornerRadius, UIColor colour, double lineWidth);
  void drawText(std::string text, CGRect rect, UIFont font, UIColor colour);
  void drawImage(std::shared_ptr<const UIImage> image, CGRect rect);

  // What was drawn so far, as an image of the context's size; none once
  // closed.
  std::shared_ptr<UIImage> image() const;
  void end();
  bool isOpen() const { return open_; }

  // The contexts open in the process.
  static int openCount();

 private:
  void record(DrawingOperation operation);

  CGSize size_;
  bool open_ = true;
  std::vector<DrawingOperation> operations_;
};

}  // namespace platform
