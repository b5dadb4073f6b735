/*
 * Turns bytes into Base64 text and back through two constant lookups: the alphabet for encoding,
 * and a 256-entry table built from it at compile time for decoding. Both directions pass a group
 * through one 24-bit value, three bytes on one side and four 6-bit digits on the other. Decoding
 * settles the padding once, from the end of the text, and returns no partial result.
 */
#include "Platform/Foundation/Base64.hpp"

#include <array>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks are negative, so a single d < 0 test rejects a misplaced '=' as well as an unknown
// character.
constexpr int kPad = -2;
constexpr int kUnknown = -1;

constexpr std::array<int, 256> makeTable() {
  std::array<int, 256> table{};
  for (auto& v : table) v = kUnknown;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  table['='] = kPad;
  return table;
}
constexpr auto kTable = makeTable();

}  // namespace

std::string Base64::encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One or two bytes are left. A lone 0x4D gives v = 0x4D0000, digits 19 and 16, hence "TQ==".
  if (rest > 0) {
    std::uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> Base64::decode(std::string_view text, Options options) {
  std::string kept;
  if (options == Options::ignoreUnknownCharacters) {
    kept.reserve(text.size());
    for (char c : text) {
      if (kTable[static_cast<unsigned char>(c)] != kUnknown) kept += c;
    }
    text = kept;
  }
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      int d = kTable[static_cast<unsigned char>(text[i + k])];
      bool padSlot = last && k >= 4 - padding;
      // A padding slot must hold '=' and adds zero bits, so "TQ==" gives v = 0x4D0000 and one byte
      // out.
      if (padSlot ? d != kPad : d < 0) return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(padSlot ? 0 : d);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (!(last && padding == 2)) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (!(last && padding >= 1)) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace platform
