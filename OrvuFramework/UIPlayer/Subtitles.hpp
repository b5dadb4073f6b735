#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"

namespace orvu {

// The cues of a caption file (numbered blocks, or blocks without a number
// line), keyed by cue number, for the caption search. Playback does not use it.
// Threading: a value; build it on any thread, then hand it over.
class Subtitles {
 public:
  enum class Encoding { utf8, utf16 };

  // One cue; the parser fills every field, other producers may leave some out.
  struct Record {
    std::optional<double> from;  // seconds
    std::optional<double> to;    // seconds
    std::optional<std::string> text;
  };

  // Key text to record, iterated in the order the keys were first stored.
  class Payload {
   public:
    using Entry = std::pair<std::string, Record>;
    // Replaces the record of a key stored before, in its place.
    void insertOrAssign(std::string key, Record record);
    void reserve(std::size_t size);
    const Record* find(const std::string& key) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    // The entries in order, moved out.
    std::vector<Entry> takeEntries() && { return std::move(entries_); }

   private:
    // Open addressing, at most half full: entry index plus 1, or 0 for free.
    std::size_t slotOf(std::string_view key) const;
    void rehash(std::size_t slots);

    std::vector<Entry> entries_;
    std::vector<std::size_t> slots_;
  };

  // Reads the whole file. Throws platform::Error when the file cannot be read
  // or its bytes are not valid in `encoding` (UTF-16 in the order of its byte
  // order mark, big-endian without one).
  Subtitles(const std::filesystem::path& file, Encoding encoding);
  explicit Subtitles(std::optional<Payload> payload) : parsedPayload_(std::move(payload)) {}

  const std::optional<Payload>& parsedPayload() const& { return parsedPayload_; }
  std::optional<Payload> parsedPayload() && { return std::move(parsedPayload_); }

  // UTF-8 text in. Time linear in the size of the text.
  static Payload parsePayload(const std::string& text);
  // One cue block (UTF-8) in; none without exactly two full time stamps or
  // without text after the timing line.
  static std::optional<Record> parseCue(const std::string& block);
  // The payload of the given blocks of (line-end normalised) `text`, keyed in
  // order: a leading number when not below the next free key, else that key.
  static Payload payloadFromBlocks(std::u16string_view text,
                                   const std::vector<CueBlockScanner::Range>& blocks);

 private:
  std::optional<Payload> parsedPayload_;
};

}  // namespace orvu
