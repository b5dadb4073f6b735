/*
 * Collects the text in one string that a chain of visitors shares by reference. walkDump() starts
 * the walk at depth 0, and message.traverse() calls back one visit method for each field it
 * reports. Scalar visits format their value and end in line(), packed and repeated scalars go
 * through list(), and messages start another visitor one level deeper between open() and close().
 * Every visit method returns true, and what traverse() returns is not looked at.
 */
#include "tests/support/WalkDump.hpp"

#include <cstdio>

#include "Platform/Protobuf/FieldVisitor.hpp"

namespace testsupport {
namespace {

using platform::protobuf::Bytes;
using platform::protobuf::EnumListView;
using platform::protobuf::Message;
using platform::protobuf::MessageListView;

// Callers pass 9 digits for a float and 17 for a double, enough to tell any two finite values of
// the type apart: 0.1 as a double prints as 0.10000000000000001. The longest such text is well
// under 64 characters.
std::string number(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  return buffer;
}

// The high half of each byte comes first and leading zeros stay, so 0x0a gives "0a" and the length
// is always twice the byte count. Empty input gives empty text.
std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (auto b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Keeps a string on one line of the dump: a newline becomes \x0a, and quotes and backslashes get a
// backslash so the closing quote stays unambiguous. The loop reads unsigned char because a signed
// one would make bytes from 0x80 up negative and send them into the control-character branch; as
// it is, UTF-8 text passes through unchanged.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Keeps only a reference to the output, so the string must outlive the visitor. The depth is fixed
// per visitor; going deeper means making another one.
class DumpVisitor final : public platform::protobuf::FieldVisitor {
 public:
  explicit DumpVisitor(std::string& out, int depth) : out_(out), depth_(depth) {}

  bool visitBool(std::uint32_t n, bool v) override { return line(n, "bool", v ? "true" : "false"); }
  bool visitUInt32(std::uint32_t n, std::uint32_t v) override {
    return line(n, "uint32", std::to_string(v));
  }
  bool visitInt32(std::uint32_t n, std::int32_t v) override {
    return line(n, "int32", std::to_string(v));
  }
  // The flag changes only the label, not how the value is printed.
  bool visitFloat(std::uint32_t n, float v, bool p) override {
    return line(n, p ? "optional float" : "float", number(v, 9));
  }
  bool visitDouble(std::uint32_t n, double v, bool p) override {
    return line(n, p ? "optional double" : "double", number(v, 17));
  }
  bool visitString(std::uint32_t n, std::string_view v) override {
    return line(n, "string", quoted(v));
  }
  bool visitBytes(std::uint32_t n, std::span<const std::uint8_t> v) override {
    return line(n, "bytes", hex(v));
  }
  bool visitEnum(std::uint32_t n, std::int32_t v) override {
    return line(n, "enum", std::to_string(v));
  }
  bool visitMessage(std::uint32_t n, const Message& m) override {
    open(n, "message " + std::string(m.protoFullName()));
    nested(m);
    return close();
  }
  bool visitPackedUInt32(std::uint32_t n, std::span<const std::uint32_t> v) override {
    return list(n, "packed uint32", v.size(), [&](std::size_t i) { return std::to_string(v[i]); });
  }
  bool visitPackedInt32(std::uint32_t n, std::span<const std::int32_t> v) override {
    return list(n, "packed int32", v.size(), [&](std::size_t i) { return std::to_string(v[i]); });
  }
  bool visitPackedFloat(std::uint32_t n, std::span<const float> v) override {
    return list(n, "packed float", v.size(), [&](std::size_t i) { return number(v[i], 9); });
  }
  bool visitPackedDouble(std::uint32_t n, std::span<const double> v) override {
    return list(n, "packed double", v.size(), [&](std::size_t i) { return number(v[i], 17); });
  }
  bool visitPackedEnum(std::uint32_t n, EnumListView v) override {
    return list(n, "packed enum", v.size(), [&](std::size_t i) { return std::to_string(v[i]); });
  }
  bool visitStrings(std::uint32_t n, std::span<const std::string> v) override {
    return list(n, "strings", v.size(), [&](std::size_t i) { return quoted(v[i]); });
  }
  bool visitBytesList(std::uint32_t n, std::span<const Bytes> v) override {
    return list(n, "bytes list", v.size(), [&](std::size_t i) { return hex(v[i]); });
  }
  // Each element gets its own block, numbered from 0 under the same field number. An empty list
  // would write nothing here, whereas list() would write "[]".
  bool visitMessages(std::uint32_t n, MessageListView v) override {
    for (std::size_t i = 0; i < v.size(); ++i) {
      open(n, "message[" + std::to_string(i) + "] " + std::string(v[i].protoFullName()));
      nested(v[i]);
      close();
    }
    return true;
  }
  // These bytes are dumped undecoded as one run of hex, without a field number in front.
  bool visitUnknownFields(std::span<const std::uint8_t> bytes) override {
    indent();
    out_ += "unknown: " + hex(bytes) + "\n";
    return true;
  }

 private:
  void indent() { out_.append(static_cast<std::size_t>(depth_) * 2, ' '); }
  bool line(std::uint32_t n, std::string_view kind, const std::string& value) {
    indent();
    out_ += std::to_string(n) + ": " + std::string(kind) + " " + value + "\n";
    return true;
  }
  // `item` maps an index to its finished text, so one loop serves every element type. The
  // separator goes before each element but the first: 1 and 2 give "[1, 2]".
  template <class F>
  bool list(std::uint32_t n, std::string_view kind, std::size_t size, F item) {
    std::string value = "[";
    for (std::size_t i = 0; i < size; ++i) value += (i ? ", " : "") + item(i);
    return line(n, kind, value + "]");
  }
  void open(std::uint32_t n, const std::string& head) {
    indent();
    out_ += std::to_string(n) + ": " + head + " {\n";
  }
  // The inner visitor appends to the same string, so its lines land between the braces that open()
  // and close() write at this visitor's depth.
  void nested(const Message& m) {
    DumpVisitor inner(out_, depth_ + 1);
    m.traverse(inner);
  }
  bool close() {
    indent();
    out_ += "}\n";
    return true;
  }

  std::string& out_;
  int depth_;
};

}  // namespace

// The top message gets no heading or braces of its own; its fields start at the left margin.
std::string walkDump(const Message& message) {
  std::string out;
  DumpVisitor visitor(out, 0);
  message.traverse(visitor);
  return out;
}

}  // namespace testsupport
