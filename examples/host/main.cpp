#include <iostream>

#include "OrvuFramework/OrvuFramework.hpp"

int main() {
  std::cout << "OrvuFramework " << orvu::LibraryInfo::version() << "\n";
  std::cout << "Not available on this platform:\n";
  for (const auto& line : orvu::LibraryInfo::missingOnThisPlatform()) {
    std::cout << "  - " << line << "\n";
  }
  return 0;
}
