#include "Platform/UIKit/UIViewController.hpp"

#include <algorithm>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform {
namespace {

void completeLater(std::function<void()> completion) {
  if (completion) DispatchQueue::main()->async(std::move(completion));
}

}  // namespace

void UIViewController::loadViewIfNeeded() {
  if (viewLoaded_) return;
  viewLoaded_ = true;
  viewDidLoad();
}

void UIViewController::addChild(const std::shared_ptr<UIViewController>& child) {
  if (!child || child.get() == this) return;
  child->removeFromParent();
  child->parent_ = weak_from_this();
  children_.push_back(child);
}

void UIViewController::removeFromParent() {
  auto parent = parent_.lock();
  parent_.reset();
  if (!parent) return;
  std::erase_if(parent->children_, [this](const auto& child) { return child.get() == this; });
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
  for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(ancestor)) {
      return navigation;
    }
  }
  return nullptr;
}

void UIViewController::present(const std::shared_ptr<UIViewController>& controller, bool,
                               std::function<void()> completion) {
  if (!controller || controller.get() == this || presented_ ||
      controller->presentingViewController()) {
    return;
  }
  presented_ = controller;
  controller->presenting_ = weak_from_this();
  controller->loadViewIfNeeded();
  completeLater(std::move(completion));
}

void UIViewController::dismiss(bool, std::function<void()> completion) {
  if (presented_) {
    presented_->presenting_.reset();
    presented_.reset();
  } else if (auto presenter = presenting_.lock()) {
    presenter->presented_.reset();
    presenting_.reset();
  }
  completeLater(std::move(completion));
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller,
                                                bool) {
  addChild(controller);
}

}  // namespace platform
