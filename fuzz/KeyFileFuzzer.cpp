// Reads arbitrary bytes as a stored key file, the way a key request reads the
// contents of a key file the library answers it with, and as the key system's
// licence, request data and persistable key. Traps when a request is left
// unanswered, when a key is given for another content id, or when what the
// readers accept does not write back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "FuzzSupport.hpp"
#include "Platform/AVFoundation/AVContentKeyRequest.hpp"
#include "Platform/AVFoundation/FakeKeySystem.hpp"

namespace fks = platform::fakekeysystem;
using platform::AVContentKeyRequest;
using platform::Data;

namespace {

constexpr const char* kKeyUri = "skd://key-1";
constexpr const char* kKeyId = "key-1";

struct Answer {
  bool given = false;
  std::optional<fks::ContentKey> key;
};

template <typename Request>
std::shared_ptr<Request> makeRequest(Answer& answer) {
  return std::make_shared<Request>(
      std::weak_ptr<platform::AVContentKeySession>(), std::string(kKeyUri), std::nullopt, false,
      [&answer](std::optional<fks::ContentKey> key, std::optional<platform::Error> error) {
        require(!answer.given);
        require(key.has_value() != error.has_value());
        answer.given = true;
        answer.key = key;
      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Data bytes(data, data + size);

  const auto licence = fks::parseLicence(bytes);
  if (licence) {
    require(!licence->contentId.empty());
    fks::RequestData answered;
    answered.contentId = licence->contentId;
    answered.nonce = licence->nonce;
    require(fks::makeLicence(answered, licence->contentKey, licence->flags) == bytes);
  }
  if (const auto request = fks::parseRequestData(bytes)) {
    require(!request->contentId.empty());
    require(bytes.size() == 4 + 32 + 2 + request->contentId.size() + 16);
  }
  const auto inner = fks::unwrapPersistableKey(bytes);
  if (inner) {
    require(fks::parseLicence(*inner));
    require(fks::wrapPersistableKey(*inner) == bytes);
  }

  // A key file answers a request of its key URI: only a persistable key for
  // that content id gives a key; anything else fails the request.
  Answer answer;
  auto request = makeRequest<AVContentKeyRequest>(answer);
  request->processContentKeyResponse(platform::AVContentKeyResponse(bytes));
  require(answer.given);
  require(request->outcome() != AVContentKeyRequest::Outcome::unanswered);
  if (answer.key) {
    require(inner);
    const auto stored = fks::parseLicence(*inner);
    require(stored->contentId == kKeyId || stored->contentId == kKeyUri);
    require(stored->contentKey == *answer.key);
  }

  // The same bytes as a licence to keep: never a persistable key, as no
  // request data was made for this request.
  Answer unused;
  auto persistable = makeRequest<platform::AVPersistableContentKeyRequest>(unused);
  platform::Error error;
  require(!persistable->persistableContentKey(bytes, {}, &error));
  require(!unused.given);
  return 0;
}
