// Reads arbitrary bytes as a stored list of crash records. Traps when reading
// is not deterministic or when a readable list does not write and read back
// equal.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.hpp"
#include "OrvuFramework/Telemetry/CrashInfo.hpp"

using orvu::CrashInfo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return 0;
  const auto list = CrashInfo::listFromJson(json);
  require(CrashInfo::listFromJson(json) == list);
  if (!list) return 0;
  nlohmann::json written = nlohmann::json::array();
  for (const auto& record : *list) written.push_back(record.toJson());
  const auto back = CrashInfo::listFromJson(nlohmann::json::parse(written.dump()));
  require(back == list);
  return 0;
}
