/*
 * Checks the digest code in two ways: hexDigest against fixed lower-case hex strings, and the raw
 * bytes of digest against OpenSSL as an independent reference.
 */
#include "Platform/Foundation/SHA256.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace platform {
namespace {

TEST(SHA256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SHA256::hexDigest(c.input), c.digest) << c.input.size() << " bytes";
  }
}

// Every length around the padding's block boundaries agrees with OpenSSL's
// digest (the cache's file names must not change with the implementation).
TEST(SHA256, AgreesWithOpenSSLAtEveryLengthUpToThreeBlocks) {
  std::string input;
  // Blocks are 64 bytes and padding takes at least 9, so a further block is needed from lengths
  // 56, 120 and 184; 200 passes all three.
  for (int length = 0; length <= 200; ++length) {
    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(input.data(), input.size(), expected, &size, EVP_sha256(), nullptr), 1);
    auto digest = SHA256::digest(input);
    ASSERT_EQ(size, digest.size());
    EXPECT_EQ(std::string(digest.begin(), digest.end()), std::string(expected, expected + size))
        << length << " bytes";
    // Appended after the check, so the first round hashes no bytes. The cast keeps the low byte:
    // length 37 gives 260, stored as 4.
    input.push_back(static_cast<char>(length * 7 + 1));
  }
}

}  // namespace
}  // namespace platform
