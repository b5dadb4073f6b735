/*
 * Keeps the shared list of screens behind one mutex, while each screen guards its own bounds with
 * another. The list starts with one default screen, connect() appends, and disconnectAll() cuts
 * back to length one, so the first entry stays the main screen.
 */
#include "Platform/UIKit/UIScreen.hpp"

#include <mutex>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

struct ScreenList {
  std::mutex mutex;
  std::vector<std::shared_ptr<UIScreen>> screens{std::make_shared<UIScreen>()};
};

ScreenList& screenList() {
  static auto* list = new PerLaunch<ScreenList>;
  return list->get();
}

}  // namespace

std::shared_ptr<UIScreen> UIScreen::main() {
  auto& list = screenList();
  std::lock_guard lock(list.mutex);
  return list.screens.front();
}

std::vector<std::shared_ptr<UIScreen>> UIScreen::screens() {
  auto& list = screenList();
  std::lock_guard lock(list.mutex);
  return list.screens;
}

std::shared_ptr<UIScreen> UIScreen::connect(std::shared_ptr<UIScreen> mirroring) {
  auto screen = std::make_shared<UIScreen>();
  // Set before the screen joins the list, because mirroredScreen() reads this link without a lock.
  screen->mirrored_ = mirroring;
  auto& list = screenList();
  std::lock_guard lock(list.mutex);
  list.screens.push_back(screen);
  return screen;
}

void UIScreen::disconnectAll() {
  auto& list = screenList();
  std::lock_guard lock(list.mutex);
  // Screens a caller still holds live on, but screens() no longer lists them.
  list.screens.resize(1);
}

CGRect UIScreen::bounds() const {
  std::lock_guard lock(mutex_);
  return bounds_;
}

void UIScreen::setBounds(CGRect bounds) {
  std::lock_guard lock(mutex_);
  bounds_ = bounds;
}

}  // namespace platform
