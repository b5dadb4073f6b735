/*
 * Plays the app's side of media loading for tests: one delegate serves resources from memory, the
 * other answers content key requests like a licence service. A key request goes from the session
 * to answer(), which asks for request data; its completion calls respond(), which turns that data
 * into a licence, or into a persistable key first, and finishes the request. Callbacks run on the
 * queue given to the session while the test reads the records from its own thread, so the records
 * are guarded by one mutex.
 */
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAssetResourceLoader.hpp"
#include "Platform/AVFoundation/AVContentKeySession.hpp"
#include "Platform/AVFoundation/FakeKeySystem.hpp"
#include "Platform/Foundation/URL.hpp"

#include "tests/support/VideoService.hpp"

namespace mediatest {

using platform::Data;

// A resource-loader delegate that serves resources from memory by URL text.
// Unknown URLs are refused; "hang" URLs are accepted and never finished;
// "fail" URLs are finished with an error.
class MemoryLoader : public platform::AVAssetResourceLoaderDelegate {
 public:
  // Keys are compared with the absolute URL text exactly, query included; two spellings of one
  // address are two entries.
  std::map<std::string, Data> resources;
  std::map<std::string, platform::Error> failures;
  std::vector<std::string> hang;

  void serve(const std::string& url, const std::string& text) {
    resources[url] = platform::dataFromString(text);
  }

  // The lookups have an order: a URL in hang stays pending even if it also has a failure or a
  // resource, and a failure wins over a resource.
  bool shouldWaitForLoadingOfRequestedResource(
      platform::AVAssetResourceLoader&,
      std::shared_ptr<platform::AVAssetResourceLoadingRequest> request) override {
    std::string url = request->request().url.absoluteString();
    // True without finishLoading leaves the request open, which is how a test keeps a segment
    // loading for good.
    if (std::find(hang.begin(), hang.end(), url) != hang.end()) return true;
    if (auto f = failures.find(url); f != failures.end()) {
      request->finishLoading(f->second);
      return true;
    }
    auto found = resources.find(url);
    if (found == resources.end()) return false;
    request->dataRequest()->respond(found->second);
    request->finishLoading();
    return true;
  }
};

// A content-key delegate that plays the licence service of the test key
// system: it makes request data for the key id (the identifier's host) and
// answers with a licence for it. Make it with std::make_shared: its request-data
// completions keep it alive.
class KeyDelegate : public platform::AVContentKeySessionDelegate,
                    public std::enable_shared_from_this<KeyDelegate> {
 public:
  enum class Mode { answer, staleLicence, error, ignore, persistable };
  // Read without the mutex, also in the completion, so set it before the first key request is
  // made.
  Mode mode = Mode::answer;
  // Passed on to makeLicence. The value is copied when a request is answered, so a later change
  // affects only later licences.
  std::uint8_t licenceFlags = 0;
  bool retry = false;
  Data certificate = platform::fakekeysystem::makeCertificate();

  // Public so that a test can hold it while it reads the lists below. It is not recursive: don't
  // call idle() with it held.
  std::mutex mutex;
  // Identifiers in order of arrival, recorded before mode is looked at, so ignored and failed
  // requests are included. The follow-up persistable request is not added again.
  std::vector<std::string> provided;
  std::vector<platform::Error> failures;
  std::vector<Data> persistableKeys;
  std::optional<platform::Error> persistableError;
  int retriesAsked = 0;

  // True when no request-data completion is running or waiting to run.
  bool idle() {
    std::lock_guard lock(mutex);
    // Also true before the first request has arrived, so wait for a request or its effect as well,
    // not for this alone.
    return inFlight_ == 0;
  }

  void didProvideContentKeyRequest(
      platform::AVContentKeySession&,
      std::shared_ptr<platform::AVContentKeyRequest> request) override {
    {
      // The lock ends with this block because answer() takes the same mutex, and locking it twice
      // on one thread would deadlock.
      std::lock_guard lock(mutex);
      provided.push_back(request->identifier().value_or(""));
    }
    if (mode == Mode::ignore) return;
    if (mode == Mode::error) {
      request->processContentKeyResponseError(platform::Error("Lib.Error", 3102, "Token expired"));
      return;
    }
    if (mode == Mode::persistable) {
      // A successful call answers nothing yet: the session comes back with a persistable request
      // through didProvidePersistableContentKeyRequest, and that one is answered.
      if (auto e = request->respondByRequestingPersistableContentKeyRequest()) {
        std::lock_guard lock(mutex);
        persistableError = e;
      }
      return;
    }
    answer(request, false);
  }

  void didProvidePersistableContentKeyRequest(
      platform::AVContentKeySession&,
      std::shared_ptr<platform::AVPersistableContentKeyRequest> request) override {
    answer(request, true);
  }

  bool shouldRetryContentKeyRequest(platform::AVContentKeySession&,
                                    std::shared_ptr<platform::AVContentKeyRequest>,
                                    platform::AVContentKeyRequestRetryReason) override {
    std::lock_guard lock(mutex);
    ++retriesAsked;
    // The old value is saved before the reset, so the first call returns true if retry was set and
    // the next one false. The lease flag is cleared in either case; other flags stay.
    bool again = retry;
    retry = false;  // one retry, then the licence is a fresh one
    licenceFlags &= ~platform::fakekeysystem::kLeaseExpired;
    return again;
  }

  void contentKeyRequestDidFail(platform::AVContentKeySession&,
                                std::shared_ptr<platform::AVContentKeyRequest>,
                                const platform::Error& error) override {
    std::lock_guard lock(mutex);
    failures.push_back(error);
  }

  static platform::fakekeysystem::ContentKey keyFor(const std::string& contentId) {
    return testsupport::VideoService::keyFor(contentId);
  }

 private:
  void answer(const std::shared_ptr<platform::AVContentKeyRequest>& request, bool persist) {
    std::string keyId = platform::URL::string(*request->identifier())->host().value_or("");
    std::uint8_t flags;
    {
      std::lock_guard lock(mutex);
      flags = licenceFlags;
      // Counted before the request data is asked for, so idle() cannot report true between the
      // call and its completion.
      ++inFlight_;
    }
    request->makeStreamingContentKeyRequestData(
        certificate, platform::dataFromString(keyId), {},
        [self = shared_from_this(), request, persist, flags](std::optional<Data> spc,
                                                             std::optional<platform::Error> error) {
          // respond() locks the mutex itself, so it has to run before the lock below. The count
          // drops last, which means that once idle() is true the keys and errors of that request
          // are recorded.
          self->respond(request, persist, flags, std::move(spc), std::move(error));
          std::lock_guard lock(self->mutex);
          --self->inFlight_;
        });
  }

  void respond(const std::shared_ptr<platform::AVContentKeyRequest>& request, bool persist,
               std::uint8_t flags, std::optional<Data> spc, std::optional<platform::Error> error) {
    // Relies on the completion giving an error whenever it gives no data.
    if (!spc) return request->processContentKeyResponseError(*error);
    auto parsed = platform::fakekeysystem::parseRequestData(*spc);
    // Flipping all eight bits is certain to change the byte, whatever it was.
    if (mode == Mode::staleLicence) parsed->nonce[0] ^= 0xff;  // answers another request
    Data licence = platform::fakekeysystem::makeLicence(*parsed, keyFor(parsed->contentId), flags);
    if (persist) {
      platform::Error e;
      // The cast is unchecked. It holds because persist is true only when the request came in
      // through didProvidePersistableContentKeyRequest.
      auto key = std::static_pointer_cast<platform::AVPersistableContentKeyRequest>(request)
                     ->persistableContentKey(licence, {}, &e);
      if (!key) {
        {
          // Released before the request is failed, as contentKeyRequestDidFail needs this mutex
          // too.
          std::lock_guard lock(mutex);
          persistableError = e;
        }
        return request->processContentKeyResponseError(e);
      }
      {
        std::lock_guard lock(mutex);
        persistableKeys.push_back(*key);
      }
      // The response then carries the persistable key in place of the licence it was made from.
      licence = *key;
    }
    request->processContentKeyResponse(platform::AVContentKeyResponse(licence));
  }

  int inFlight_ = 0;  // guarded by mutex
};

// AES-128-CBC with PKCS#7 padding, as a test service encrypts segments.
inline Data encryptSegment(const Data& plain, const std::array<std::uint8_t, 16>& key,
                           const std::array<std::uint8_t, 16>& iv) {
  // Padding adds 1 to 16 bytes: 14 bytes of text become 16, and 32 become 48, since a full last
  // block gets a whole block of padding.
  return testsupport::encryptAes128Cbc(plain, key, iv);
}

}  // namespace mediatest
