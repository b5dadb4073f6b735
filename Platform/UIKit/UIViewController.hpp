#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class UINavigationController;

// A screen's controller, as far as its containment and presentation go: it
// records, it does not render. Presenting and dismissing change the state at
// once; their completions run later on the main queue.
// Threading: main queue only, like the platform's.
class UIViewController : public std::enable_shared_from_this<UIViewController> {
 public:
  UIViewController() = default;
  UIViewController(const UIViewController&) = delete;
  UIViewController& operator=(const UIViewController&) = delete;
  virtual ~UIViewController() = default;

  bool isViewLoaded() const { return viewLoaded_; }
  // Loads the view on first call and then calls viewDidLoad().
  void loadViewIfNeeded();

  // Containment.
  std::shared_ptr<UIViewController> parent() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<UIViewController>>& children() const { return children_; }
  void addChild(const std::shared_ptr<UIViewController>& child);
  void removeFromParent();
  // The nearest navigation controller among this controller and its parents'
  // chain, the controller itself excluded.
  std::shared_ptr<UINavigationController> navigationController() const;

  // Presentation. Presenting while something is presented does nothing (the
  // completion does not run).
  void present(const std::shared_ptr<UIViewController>& controller, bool animated,
               std::function<void()> completion = nullptr);
  // Dismisses what this controller presents, or, when it presents nothing,
  // this controller from its presenter.
  void dismiss(bool animated, std::function<void()> completion = nullptr);
  std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
  std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }

 protected:
  virtual void viewDidLoad() {}

 private:
  bool viewLoaded_ = false;
  std::weak_ptr<UIViewController> parent_;
  std::vector<std::shared_ptr<UIViewController>> children_;
  std::weak_ptr<UIViewController> presenting_;
  std::shared_ptr<UIViewController> presented_;
};

// A controller that holds a stack of child controllers.
class UINavigationController : public UIViewController {
 public:
  void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
};

}  // namespace platform
