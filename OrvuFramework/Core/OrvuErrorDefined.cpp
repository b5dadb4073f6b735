/*
 * Expands the .def list into a compile-time table indexed by case value, and answers every
 * catalogue query from it. Compile-time checks tie row positions to case values, so a lookup is
 * plain indexing. Only the description goes further: it asks the host's localised strings first
 * and falls back to the table's text.
 */
#include "OrvuFramework/Core/OrvuErrorDefined.hpp"

#include <array>
#include <utility>

#include "Platform/Foundation/LocalizedStrings.hpp"
#include "Platform/Foundation/Utf8.hpp"

namespace orvu {

namespace {

struct CatalogueRow {
  OrvuErrorDefined::Case which;
  std::int64_t code;
  std::string_view key;
  std::string_view message;
};

// A row with an empty key literal uses its case name as key. Surplus rows do not compile, and
// missing ones leave zeroed rows at the end, which the order check below rejects.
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

// The pack expansion builds all elements at once because OrvuErrorDefined has no default
// constructor to fill an array with first.
template <std::size_t... I>
constexpr std::array<OrvuErrorDefined, sizeof...(I)> casesInOrder(std::index_sequence<I...>) {
  return {OrvuErrorDefined(kCatalogue[I].which)...};
}
constexpr auto kAllCases = casesInOrder(std::make_index_sequence<OrvuErrorDefined::caseCount>());

// The host application's localised string for `key`, else `defaultMessage`.
// An entry that is not valid UTF-8 cannot be shown or sent, so it counts as
// no entry.
std::string hostLocalizedString(std::string_view key, std::string_view defaultMessage) {
  auto entry = platform::LocalizedStrings::lookup(std::string(key));
  if (entry && platform::isValidUtf8(*entry)) return std::move(*entry);
  return std::string(defaultMessage);
}

// Indexes without a bounds check, so the value must be a declared case. The table has static
// storage, so the reference stays valid.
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
