/*
 * Builds the rows of the caption sheet from media-selection options, plus one shared row for
 * captions off. make() reads language, name, title and identifier from the option once and stores
 * them in constant members, so only the selected flag changes later. The helpers turn missing or
 * unsuitable metadata into an absent value instead of failing.
 */
#include "OrvuFramework/UIPlayer/ClosedCaptionOptionType.hpp"

#include <string_view>

#include "Platform/AVFoundation/AVMediaSelectionOption.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/LocalizedStrings.hpp"

namespace orvu {
namespace {

// The first non-empty run between hyphens; the whole tag when it has none.
std::string primaryLanguage(const std::string& tag) {
  // "en-US" gives "en", and so does "-en", because the empty piece before the hyphen is skipped.
  // "--" has no non-empty piece and comes back whole.
  std::string_view rest(tag);
  while (!rest.empty()) {
    auto hyphen = rest.find('-');
    auto piece = rest.substr(0, hyphen);
    if (!piece.empty()) return std::string(piece);
    if (hyphen == std::string_view::npos) break;
    rest.remove_prefix(hyphen + 1);
  }
  return tag;
}

std::optional<std::string> titleOf(const platform::AVMediaSelectionOption& option) {
  auto value = option.value("title");
  if (!value) return std::nullopt;
  return value->string();
}

// The first characteristic, when the value is a non-empty list of texts only.
std::optional<std::string> identifierOf(const platform::AVMediaSelectionOption& option) {
  auto value = option.value("taggedMediaCharacteristics");
  const auto* list = value ? value->array() : nullptr;
  if (!list || list->empty()) return std::nullopt;
  // A single item that is not a text rejects the whole list, even when the first item is one.
  for (const auto& item : *list) {
    if (!item.stringPointer()) return std::nullopt;
  }
  return list->front().string();
}

}  // namespace

ClosedCaptionOptionType::ClosedCaptionOptionType(
    std::string languageCode, std::string languageName, std::optional<std::string> title,
    std::optional<std::string> identifier,
    std::shared_ptr<platform::AVMediaSelectionOption> legibleMediaOption)
    : languageCode_(std::move(languageCode)),
      languageName_(std::move(languageName)),
      title_(std::move(title)),
      identifier_(std::move(identifier)),
      legibleMediaOption_(std::move(legibleMediaOption)) {}

std::shared_ptr<ClosedCaptionOptionType> ClosedCaptionOptionType::make(
    std::shared_ptr<platform::AVMediaSelectionOption> legibleMediaOption) {
  if (!legibleMediaOption) return nullptr;
  // A reference into the option, not a copy; it is valid while the option lives.
  const auto& tag = legibleMediaOption->extendedLanguageTag();
  if (!tag) return nullptr;
  const auto& option = *legibleMediaOption;
  // The constructor is private, so make_shared can't reach it. Arguments are evaluated in no fixed
  // order, so the pointer may be moved before the others are read. That does no harm: `tag` and
  // `option` refer to the object itself, which the constructor's parameter then keeps alive.
  return std::shared_ptr<ClosedCaptionOptionType>(
      new ClosedCaptionOptionType(primaryLanguage(*tag), option.displayName(), titleOf(option),
                                  identifierOf(option), std::move(legibleMediaOption)));
}

std::shared_ptr<ClosedCaptionOptionType> ClosedCaptionOptionType::off() {
  // Held by a plain pointer that is not deleted, so no destructor runs at exit while another
  // thread may still use the row.
  static auto* instance = new platform::PerLaunch<std::shared_ptr<ClosedCaptionOptionType>>([] {
    // Each caller gets this same object, so setIsSelected on it shows wherever the off row is in
    // use. The null option tells it from the rows of make(), which have one.
    return std::shared_ptr<ClosedCaptionOptionType>(new ClosedCaptionOptionType(
        "", platform::localizedString("Off"), std::nullopt, std::nullopt, nullptr));
  });
  return instance->get();
}

}  // namespace orvu
