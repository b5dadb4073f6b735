/*
 * Builds and parses the byte messages of a test key exchange. A certificate is hashed into request
 * data, the parsed request is echoed into a licence, and a licence can be wrapped into a
 * persistable key and taken out again. Each message opens with its own magic, which its parser
 * checks before anything else. The parsers answer none for malformed bytes but compare nothing
 * across messages, so matching the nonce, content id or certificate hash is left to the caller. No
 * state is kept between calls.
 */
#include "Platform/AVFoundation/FakeKeySystem.hpp"

#include <algorithm>
#include <string_view>

#include "Platform/Foundation/RandomBytes.hpp"
#include "Platform/Foundation/SHA256.hpp"

namespace platform::fakekeysystem {
namespace {

constexpr std::string_view kCertMagic = "TESTCERT1";
constexpr std::string_view kRequestMagic = "SPC1";
constexpr std::string_view kLicenceMagic = "CKC1";
constexpr std::string_view kPersistableMagic = "PKEY1";

bool hasPrefix(const Data& bytes, std::string_view magic) {
  // The size test comes first, as std::equal would otherwise read past the end of short input.
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

void append(Data& out, std::string_view s) {
  out.insert(out.end(), s.begin(), s.end());
}
template <std::size_t N>
void append(Data& out, const std::array<std::uint8_t, N>& a) {
  // No length is written, so whoever reads the bytes back must know N.
  out.insert(out.end(), a.begin(), a.end());
}
void appendU16(Data& out, std::size_t v) {
  // High byte first: 300 is written as 01 2c. Bits above the sixteenth are lost, which is why
  // makeRequestData turns away longer ids.
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
}

// A bounds-checked reader over bytes.
struct Reader {
  // A reference, so the bytes must outlive the reader.
  const Data& bytes;
  std::size_t pos = 0;
  // Once false it stays false: later reads give zeros or empty text, so a parser can read all its
  // fields and check once at the end.
  bool ok = true;
  bool take(std::size_t n) {
    // Comparing with what is left avoids an overflow in pos + n. The subtraction cannot wrap, as
    // pos starts behind a magic already found and moves only after a successful take.
    if (!ok || bytes.size() - pos < n) return ok = false;
    return true;
  }
  template <std::size_t N>
  std::array<std::uint8_t, N> array() {
    std::array<std::uint8_t, N> a{};
    if (take(N)) std::copy_n(bytes.begin() + pos, N, a.begin()), pos += N;
    return a;
  }
  std::string text(std::size_t n) {
    if (!take(n)) return {};
    std::string s(bytes.begin() + pos, bytes.begin() + pos + n);
    pos += n;
    return s;
  }
  std::size_t u16() {
    if (!take(2)) return 0;
    std::size_t v = (std::size_t(bytes[pos]) << 8) | bytes[pos + 1];
    pos += 2;
    return v;
  }
  // Also fails when bytes are left over, so a message must have exactly the length its fields add
  // up to.
  bool atEnd() const { return ok && pos == bytes.size(); }
};

}  // namespace

Data makeCertificate() {
  std::array<std::uint8_t, 32> body{};
  fillRandomBytes(body.data(), body.size());
  return makeCertificate(body);
}

Data makeCertificate(const std::array<std::uint8_t, 32>& body) {
  Data out;
  out.reserve(kCertMagic.size() + body.size());
  append(out, kCertMagic);
  append(out, body);
  return out;
}

bool isCertificate(const Data& bytes) {
  // The length must be exact, 9 + 32 = 41 bytes; the body may hold anything.
  return bytes.size() == kCertMagic.size() + 32 && hasPrefix(bytes, kCertMagic);
}

std::array<std::uint8_t, 32> certificateHash(const Data& certificate) {
  // The digest covers the magic as well as the body, and the input is not checked to be a
  // certificate.
  return SHA256::digest(
      std::string_view(reinterpret_cast<const char*>(certificate.data()), certificate.size()));
}

std::optional<Data> makeRequestData(const Data& certificate, const std::string& contentId,
                                    const Nonce& nonce) {
  if (!isCertificate(certificate) || contentId.empty() || contentId.size() > 0xffff)
    return std::nullopt;
  // With the id "abc" the result has 4 + 32 + 2 + 3 + 16 = 57 bytes.
  Data out;
  append(out, kRequestMagic);
  append(out, certificateHash(certificate));
  appendU16(out, contentId.size());
  append(out, contentId);
  append(out, nonce);
  return out;
}

std::optional<RequestData> parseRequestData(const Data& bytes) {
  if (!hasPrefix(bytes, kRequestMagic)) return std::nullopt;
  Reader r{bytes, kRequestMagic.size()};
  RequestData out;
  out.certificateHash = r.array<32>();
  // If the length itself is cut short, u16 gives 0 and text then fails too, as the reader has
  // already stopped.
  out.contentId = r.text(r.u16());
  out.nonce = r.array<16>();
  if (!r.atEnd() || out.contentId.empty()) return std::nullopt;
  return out;
}

Data makeLicence(const RequestData& answering, const ContentKey& key, std::uint8_t flags) {
  Data out;
  append(out, kLicenceMagic);
  appendU16(out, answering.contentId.size());
  append(out, answering.contentId);
  // Copying the request's nonce is what lets the receiver tie this licence to the request it sent.
  append(out, answering.nonce);
  append(out, key);
  out.push_back(flags);
  return out;
}

std::optional<Licence> parseLicence(const Data& bytes) {
  if (!hasPrefix(bytes, kLicenceMagic)) return std::nullopt;
  Reader r{bytes, kLicenceMagic.size()};
  Licence out;
  out.contentId = r.text(r.u16());
  out.nonce = r.array<16>();
  out.contentKey = r.array<16>();
  // Read as an array of one, so the flag byte gets the same bounds check as the other fields.
  // Unknown bits are passed on as they are.
  auto flags = r.array<1>();
  out.flags = flags[0];
  if (!r.atEnd() || out.contentId.empty()) return std::nullopt;
  return out;
}

Data wrapPersistableKey(const Data& licence) {
  Data out;
  append(out, kPersistableMagic);
  // The licence is copied without a check; a malformed one is noticed only when it is unwrapped.
  out.insert(out.end(), licence.begin(), licence.end());
  return out;
}

std::optional<Data> unwrapPersistableKey(const Data& bytes) {
  if (!hasPrefix(bytes, kPersistableMagic)) return std::nullopt;
  Data inner(bytes.begin() + kPersistableMagic.size(), bytes.end());
  // The parse serves as a check only: the caller gets the raw licence bytes and parses them again
  // for the key.
  if (!parseLicence(inner)) return std::nullopt;
  return inner;
}

Nonce randomNonce() {
  Nonce n{};
  fillRandomBytes(n.data(), n.size());
  return n;
}

}  // namespace platform::fakekeysystem
