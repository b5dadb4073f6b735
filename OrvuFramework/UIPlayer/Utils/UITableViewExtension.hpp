#pragma once

#include <memory>
#include <string>

#include "OrvuFramework/UIPlayer/Utils/ClassName.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/IndexPath.hpp"
#include "Platform/UIKit/UINib.hpp"
#include "Platform/UIKit/UITableView.hpp"

namespace orvu {

// A cell class's reuse identifier: its name followed by "Identifier".
template <class Cell>
std::string reuseIdentifier() {
  return className<Cell>() + "Identifier";
}

// Registers the nib named after the cell class, from the bundle of that
// class, under the class's reuse identifier.
template <class Cell>
void register_(platform::UITableView& tableView) {
  tableView.registerNib(
      platform::UINib(className<Cell>(), platform::Bundle::forClass(typeid(Cell))),
      reuseIdentifier<Cell>());
}

// Stops the program: the cell class was never registered.
[[noreturn]] void failedToDequeue(const std::string& identifier);

// A cell of class Cell for the row; registering Cell first is the caller's
// duty, and a cell of another class stops the program.
template <class Cell>
std::shared_ptr<Cell> dequeueReusableCell(platform::UITableView& tableView,
                                          platform::IndexPath indexPath) {
  const auto identifier = reuseIdentifier<Cell>();
  auto cell = std::dynamic_pointer_cast<Cell>(tableView.dequeueReusableCell(identifier, indexPath));
  if (!cell) failedToDequeue(identifier);
  return cell;
}

}  // namespace orvu
