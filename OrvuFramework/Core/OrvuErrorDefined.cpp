#include "OrvuFramework/Core/OrvuErrorDefined.hpp"

#include <unicode/ustring.h>

#include <array>
#include <climits>
#include <utility>

#include "Platform/Foundation/LocalizedStrings.hpp"

namespace orvu {

namespace {

struct CatalogueRow {
  OrvuErrorDefined::Case which;
  std::int64_t code;
  std::string_view key;
  std::string_view message;
};

constexpr std::array<CatalogueRow, OrvuErrorDefined::caseCount> kCatalogue{{
#define ORVU_ERROR_CASE(name, code, key, message) \
  {OrvuErrorDefined::name, code, sizeof(key) > 1 ? std::string_view(key) : #name, message},
#include "OrvuFramework/Core/OrvuErrorDefined.def"
#undef ORVU_ERROR_CASE
}};

constexpr bool rowsInCaseOrder() {
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    if (kCatalogue[i].which != i) return false;
  }
  return true;
}
static_assert(rowsInCaseOrder(), "the catalogue has one row per case, in case order");

template <std::size_t... I>
constexpr std::array<OrvuErrorDefined, sizeof...(I)> casesInOrder(std::index_sequence<I...>) {
  return {OrvuErrorDefined(kCatalogue[I].which)...};
}
constexpr auto kAllCases = casesInOrder(std::make_index_sequence<OrvuErrorDefined::caseCount>());

bool isValidUtf8(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  return status == U_ZERO_ERROR || status == U_BUFFER_OVERFLOW_ERROR ||
         status == U_STRING_NOT_TERMINATED_WARNING;
}

// The host application's localised string for `key`, else `defaultMessage`.
// An entry that is not valid UTF-8 cannot be shown or sent, so it counts as
// no entry.
std::string hostLocalizedString(std::string_view key, std::string_view defaultMessage) {
  auto entry = platform::LocalizedStrings::lookup(std::string(key));
  if (entry && isValidUtf8(*entry)) return std::move(*entry);
  return std::string(defaultMessage);
}

const CatalogueRow& row(OrvuErrorDefined error) {
  return kCatalogue[static_cast<OrvuErrorDefined::Case>(error)];
}

}  // namespace

std::span<const OrvuErrorDefined> OrvuErrorDefined::allCases() {
  return kAllCases;
}

std::int64_t OrvuErrorDefined::code() const {
  return row(*this).code;
}

std::string_view OrvuErrorDefined::localizationKey() const {
  return row(*this).key;
}

std::string_view OrvuErrorDefined::defaultMessage() const {
  return row(*this).message;
}

std::string OrvuErrorDefined::errorDescription() const {
  const CatalogueRow& r = row(*this);
  return hostLocalizedString(r.key, r.message);
}

}  // namespace orvu
