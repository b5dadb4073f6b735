#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Data.hpp"

// The test key system that stands in for FairPlay Streaming. It is NOT
// secure and protects nothing: every format below is plain, documented bytes,
// so that a test licence service can answer key requests and the content-key
// session can check that each licence answers the request it was given.
// The key session of the stand-in and the loopback licence service of the
// tests both use this header.
//
// Byte formats (u16 is big-endian):
//   certificate  "TESTCERT1" || 32 bytes (any)
//   request data "SPC1" || sha256(certificate) (32) || u16 n || content id (n) || nonce (16)
//   licence      "CKC1" || u16 n || content id (n) || nonce (16) || content key (16) || flags (1)
//   persistable  "PKEY1" || licence
// The licence echoes the content id and the nonce of the request data it
// answers. Licence flags: bit 0 persistence allowed, bit 1 lease expired.
// A persistable key answers any later request for the same content id (the
// nonce is not checked), which is how offline playback works.
namespace platform::fakekeysystem {

using Nonce = std::array<std::uint8_t, 16>;
using ContentKey = std::array<std::uint8_t, 16>;

inline constexpr std::uint8_t kPersistenceAllowed = 1u << 0;
inline constexpr std::uint8_t kLeaseExpired = 1u << 1;

struct RequestData {
  std::array<std::uint8_t, 32> certificateHash{};
  std::string contentId;
  Nonce nonce{};
};

struct Licence {
  std::string contentId;
  Nonce nonce{};
  ContentKey contentKey{};
  std::uint8_t flags = 0;
};

// A certificate with random (or given) body bytes.
Data makeCertificate();
Data makeCertificate(const std::array<std::uint8_t, 32>& body);
bool isCertificate(const Data& bytes);
std::array<std::uint8_t, 32> certificateHash(const Data& certificate);

// None when the certificate is not one, or the content id is empty or longer
// than 65535 bytes.
std::optional<Data> makeRequestData(const Data& certificate, const std::string& contentId,
                                    const Nonce& nonce);
std::optional<RequestData> parseRequestData(const Data& bytes);

Data makeLicence(const RequestData& answering, const ContentKey& key, std::uint8_t flags = 0);
std::optional<Licence> parseLicence(const Data& bytes);

Data wrapPersistableKey(const Data& licence);
// The licence inside a persistable key, or none.
std::optional<Data> unwrapPersistableKey(const Data& bytes);

Nonce randomNonce();

}  // namespace platform::fakekeysystem
