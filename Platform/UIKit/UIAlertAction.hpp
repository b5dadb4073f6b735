#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A button of an alert. The handler runs once the alert that shows it has
// been dismissed after a tap.
class UIAlertAction {
 public:
  // The platform's raw values.
  enum class Style { defaultStyle = 0, cancel = 1, destructive = 2 };
  using Handler = std::function<void(const UIAlertAction&)>;

  UIAlertAction(std::optional<std::string> title, Style style, Handler handler = nullptr)
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

  const std::optional<std::string>& title() const { return title_; }
  Style style() const { return style_; }
  const Handler& handler() const { return handler_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

 private:
  std::optional<std::string> title_;
  Style style_;
  Handler handler_;
  bool enabled_ = true;
};

}  // namespace platform
