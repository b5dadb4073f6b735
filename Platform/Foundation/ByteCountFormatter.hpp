#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A short readable size for a byte count, in decimal units as file sizes
// are shown: "0 bytes", "1 byte", "999 bytes", "2 KB", "1.5 MB", "150 MB",
// "1.55 GB". Kilobytes have no decimals, megabytes at most one, larger
// units at most two; trailing zeros are dropped. A negative count keeps
// its sign. Independent of the process locale. Safe on any thread.
class ByteCountFormatter {
 public:
  enum class CountStyle { file };

  static std::string string(std::int64_t byteCount, CountStyle countStyle);
};

}  // namespace platform
