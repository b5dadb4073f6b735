/*
 * Keeps the fatal error call out of the header, so its dequeue template needs only a declaration.
 */
#include "OrvuFramework/UIPlayer/Utils/UITableViewExtension.hpp"

#include "OrvuFramework/Core/FatalError.hpp"

namespace orvu {

void failedToDequeue(const std::string& identifier) {
  fatalError("Could not dequeue cell with identifier: " + identifier, __FILE__, __LINE__);
}

}  // namespace orvu
