/*
 * Turns drawing calls into DrawingOperation records, kept in call order while the context is open,
 * and hands a copy of them to each image made. Every drawing call fills in the fields its kind
 * uses and goes through record, which drops the operation once the context is closed. An image
 * must be taken before end, and a process-wide counter follows how many contexts are open.
 */
#include "Platform/UIKit/UIGraphicsImageContext.hpp"

#include <atomic>

namespace platform {
namespace {

std::atomic<int>& openContexts() {
  // Never freed, so contexts destroyed during static destruction can still count down.
  static auto* count = new std::atomic<int>(0);
  return *count;
}

}  // namespace

UIGraphicsImageContext::UIGraphicsImageContext(CGSize size) : size_(size) {
  ++openContexts();
}

UIGraphicsImageContext::~UIGraphicsImageContext() {
  end();
}

void UIGraphicsImageContext::end() {
  // The destructor calls this again after an explicit end, and the count must drop once per
  // context.
  if (!open_) return;
  open_ = false;
  --openContexts();
}

int UIGraphicsImageContext::openCount() {
  return openContexts().load();
}

void UIGraphicsImageContext::record(DrawingOperation operation) {
  if (open_) operations_.push_back(std::move(operation));
}

void UIGraphicsImageContext::strokeRoundedRect(CGRect rect, double cornerRadius, UIColor colour,
                                               double lineWidth) {
  DrawingOperation operation;
  operation.kind = DrawingOperation::Kind::strokeRoundedRect;
  operation.rect = rect;
  operation.cornerRadius = cornerRadius;
  operation.lineWidth = lineWidth;
  operation.colour = colour;
  record(std::move(operation));
}

void UIGraphicsImageContext::drawText(std::string text, CGRect rect, UIFont font, UIColor colour) {
  DrawingOperation operation;
  operation.kind = DrawingOperation::Kind::drawText;
  operation.rect = rect;
  operation.text = std::move(text);
  operation.font = font;
  operation.colour = colour;
  record(std::move(operation));
}

void UIGraphicsImageContext::drawImage(std::shared_ptr<const UIImage> image, CGRect rect) {
  DrawingOperation operation;
  operation.kind = DrawingOperation::Kind::drawImage;
  operation.rect = rect;
  operation.image = std::move(image);
  record(std::move(operation));
}

std::shared_ptr<UIImage> UIGraphicsImageContext::image() const {
  if (!open_) return nullptr;
  return std::make_shared<UIImage>(UIImage::Origin::drawn, std::string(), size_, std::nullopt,
                                   operations_);
}

}  // namespace platform
