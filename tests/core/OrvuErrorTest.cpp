/*
 * Pins down the error catalogue: its codes, its localisation keys and the messages shown to users.
 * A catalogue case gives a code and a key, and the key gives either the host's own text or the
 * built-in default. The tests change the shared table of host texts to see both outcomes. The last
 * two follow other errors into an OrvuError: platform errors are mapped by code, and an OrvuError
 * that is wrapped again keeps its message and code.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/OrvuErrorDefined.hpp"
#include "Platform/Foundation/LocalizedStrings.hpp"

using namespace orvu;
using E = OrvuErrorDefined;

namespace {

// Host texts live in a table shared by the process. It is cleared before a test, so the defaults
// apply, and again afterwards, so nothing leaks into tests that use other fixtures.
class ErrorCatalogue : public testing::Test {
 protected:
  void SetUp() override { platform::LocalizedStrings::clear(); }
  void TearDown() override { platform::LocalizedStrings::clear(); }
};

}  // namespace

TEST_F(ErrorCatalogue, CasesCodesAndFamilies) {
  auto cases = E::allCases();
  ASSERT_EQ(cases.size(), 112u);
  std::set<std::int64_t> codes;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The numeric value of a case is its place in allCases(); the arithmetic on cases further down
    // builds on such consecutive values.
    EXPECT_EQ(static_cast<E::Case>(cases[i]), i);
    codes.insert(cases[i].code());
  }
  EXPECT_EQ(codes.size(), 112u) << "codes are unique";
  // Goes through the hash and the equality of the catalogue type, so two cases that compared equal
  // would lower the count.
  EXPECT_EQ(std::unordered_set<E>(cases.begin(), cases.end()).size(), 112u);

  // Five families; 3504, 3505 and the gaps of each range have no case.
  auto inFamily = [](std::int64_t c) {
    return (c >= 3100 && c <= 3134) || (c >= 3200 && c <= 3218) || (c >= 3300 && c <= 3318) ||
           (c >= 3400 && c <= 3419) || (c >= 3501 && c <= 3521);
  };
  // The five ranges hold 35, 19, 19, 20 and 21 codes, 114 in all. Without 3504 and 3505 that
  // leaves 112, the number of cases, so every other code in the ranges is taken.
  for (auto c : codes) EXPECT_TRUE(inFamily(c)) << c;
  EXPECT_EQ(codes.count(3504) + codes.count(3505), 0u);
  // Each request family but the licence one fills its range completely.
  for (int base : {3200, 3300, 3400}) {
    // The 3400 family ends at 3419, one code later than the families at 3200 and 3300.
    int last = base == 3400 ? 19 : 18;
    for (int i = 0; i <= last; ++i) EXPECT_TRUE(codes.count(base + i)) << base + i;
  }

  // The twelve HTTP-status cases of each request family are declared in
  // status order (400 ... 504) with consecutive codes.
  for (auto [first, base] :
       std::vector<std::pair<E::Case, int>>{{E::metaRequestFailed, 3400},
                                            {E::licenseRequestFailed, 3100},
                                            {E::manifestRequestFailed, 3200},
                                            {E::certificateRequestFailed, 3300}}) {
    for (int i = 0; i < 12; ++i) {
      // Adding to the first case steps through the declarations. For certificates, step 7 gives
      // 3307, the code a status of 500 is mapped to. A case inserted among the twelve would shift
      // the ones after it and fail here.
      EXPECT_EQ(E(static_cast<E::Case>(first + i)).code(), base + i);
    }
  }
  EXPECT_EQ(E(E::licenseRequestGatewayTimeout).code(), 3111);
  EXPECT_EQ(E(E::certificateRequestNSURLErrorConnectionLost).code(), 3314);
  EXPECT_EQ(E(E::connectionOffline).code(), 3113);
  EXPECT_EQ(E(E::connectionLost).code(), 3114);
}

// Several cases may share a key, but then they must share the default text too, because one host
// entry replaces the message for all of them.
TEST_F(ErrorCatalogue, SharedKeysShareOneMessage) {
  std::map<std::string_view, std::string_view> messageOfKey;
  std::map<std::string_view, int> casesOfKey;
  for (E error : E::allCases()) {
    // emplace keeps an existing entry and reports that nothing was added, so the first message
    // seen for a key becomes the one that later cases are compared with.
    auto [it, fresh] = messageOfKey.emplace(error.localizationKey(), error.defaultMessage());
    if (!fresh) {
      EXPECT_EQ(it->second, error.defaultMessage()) << error.localizationKey();
    }
    ++casesOfKey[error.localizationKey()];
    EXPECT_FALSE(error.defaultMessage().empty());
    // With no host texts set, the description falls back to the default.
    EXPECT_EQ(error.errorDescription(), error.defaultMessage());
  }
  // These are the six cases whose codes the test on host entries lists.
  EXPECT_EQ(casesOfKey["licenseRequestFailed"], 6);
  EXPECT_EQ(casesOfKey["licenseRequestNetworkError"], 3);
  EXPECT_EQ(casesOfKey["defaultServerError"], 3);
  EXPECT_EQ(casesOfKey["metaRequestCorruptData"], 3);
  EXPECT_EQ(E(E::missingApplicationCertificate).localizationKey(), "missingApplicationCertificate");
  // The key need not be the name of the case, so it cannot be derived from it.
  EXPECT_EQ(E(E::responseNotSerilized).localizationKey(), "responseParseError");
}

TEST_F(ErrorCatalogue, ExactDefaultMessages) {
  struct Row {
    E::Case error;
    std::int64_t code;
    const char* message;
  };
  const std::vector<Row> rows = {
      {E::missingApplicationCertificate, 3501,
       "Something went wrong while loading the video. Please restart the app or try again after "
       "a few minutes."},
      {E::noCKCReturnedByKSM, 3502,
       "We're having trouble playing the video. Please try again later."},
      {E::downloadIsOnlySupportedWithFPSConfig, 3508,
       "Download isn\u2019t available for this video. Please try watching it online."},
      {E::metaDataFailed, 3509,
       "We couldn't load the video details. Please check your internet and try again."},
      {E::metaDataRequestFailed, 3514,
       "We couldn't load the video details. Please check your internet and try again."},
      {E::connectionOffline, 3113, "Network error. Please check your internet and try again."},
      {E::certificateResponseEmpty, 3318,
       "We couldn\u2019t verify the video. Please try again later."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    OrvuError error(row.error);
    EXPECT_EQ(error.message, row.message);
    EXPECT_EQ(error.code, row.code);
    // An error made from a catalogue case has no cause attached, unlike one made from a platform
    // error.
    EXPECT_EQ(error.underlyingError, nullptr);
  }
}

// One host entry has to change the six cases that share its key and no others. The loop goes
// through the whole catalogue and collects each case whose text is no longer the default, so a
// seventh would show up too.
TEST_F(ErrorCatalogue, HostEntryChangesEveryCaseSharingTheKeyOnEveryUse) {
  const std::set<std::int64_t> sharing{3100, 3101, 3102, 3103, 3104, 3108};
  platform::LocalizedStrings::set("licenseRequestFailed", "Lizenz fehlgeschlagen");
  std::set<std::int64_t> changed;
  for (E error : E::allCases()) {
    if (error.errorDescription() != error.defaultMessage()) {
      changed.insert(error.code());
      EXPECT_EQ(OrvuError(error).message, "Lizenz fehlgeschlagen");
    }
  }
  EXPECT_EQ(changed, sharing);

  // Nothing is cached: removing the entry restores the default at once.
  platform::LocalizedStrings::remove("licenseRequestFailed");
  EXPECT_EQ(OrvuError(E::licenseRequestNotImplemented).message,
            "We couldn\u2019t verify the video. Please try again later.");
}

TEST_F(ErrorCatalogue, MalformedHostEntriesFallBackToTheDefault) {
  // The first value holds bytes that cannot occur in UTF-8, and the second stops in the middle of
  // a three-byte character. Both are refused, and the default is used.
  platform::LocalizedStrings::load({{"fileNotFound", std::string("bad \xff\xfe bytes")},
                                    {"licenseError", std::string("cut \xe2\x80")},
                                    {"unknownError", ""},
                                    {"", "no key"},
                                    {"assetNotLoaded", std::string("nul\0inside", 10)}});
  EXPECT_EQ(OrvuError(E::fileNotFound).message,
            "We couldn\u2019t find the video file. Try downloading it again.");
  EXPECT_EQ(OrvuError(E::licenseError).message,
            "We couldn't start the video. Please try again later or connect to a stable network.");
  // Well-formed entries are the host's choice, even when empty.
  EXPECT_EQ(OrvuError(E::unknownError).message, "");
  // The text is ten bytes long with the zero in the middle, so the length has to be given for the
  // rest to survive.
  EXPECT_EQ(OrvuError(E::assetNotLoaded).message, std::string("nul\0inside", 10));
}

// The code alone decides: -1009 gives 3113 even under another domain. A code without a mapping
// stays as it is and keeps the error's own description. That holds for 3113 too when it comes from
// outside, as it is not looked up as a catalogue code.
TEST_F(ErrorCatalogue, MappingPlatformErrorsByCode) {
  struct Row {
    const char* domain;
    long code;
    std::int64_t expectedCode;
    const char* expectedMessage;  // nullptr: the error's own description
  };
  const char* network = "Network error. Please check your internet and try again.";
  const std::vector<Row> rows = {
      {"NSURLErrorDomain", -999, 3127, "The video load was cancelled. Try again if needed."},
      {"NSURLErrorDomain", -1002, 3123, "This video URL is not supported. Try a different one."},
      {"NSURLErrorDomain", -1003, 3124,
       "We couldn\u2019t connect to the server. Please try again later."},
      {"NSURLErrorDomain", -1005, 3114, network},
      {"NSURLErrorDomain", -1008, 3125,
       "The video is currently unavailable. Please try again later."},
      {"NSURLErrorDomain", -1009, 3113, network},
      {"SomeOtherDomain", -1009, 3113, network},
      {"NSURLErrorDomain", -1102, 3126,
       "We couldn\u2019t access the video file. Try restarting your phone."},
      {"NSURLErrorDomain", -1200, 3128,
       "Secure connection failed. Try connecting to a different network."},
      {"NSURLErrorDomain", -1202, 3129,
       "Secure connection failed. Try connecting to a different network."},
      {"AVFoundationErrorDomain", -11800, 3130, "Something went wrong. Please try again later."},
      {"AVFoundationErrorDomain", -11819, 3131,
       "Media services were reset. Please restart your phone and try again."},
      {"AVFoundationErrorDomain", -11835, 3132,
       "You\u2019re not allowed to play this content. Please contact support if the issue "
       "continues."},
      {"AVFoundationErrorDomain", -11839, 3133,
       "Video can\u2019t be played right now. Please try again in a few minutes."},
      {"AVFoundationErrorDomain", -11848, 3134, "This video can\u2019t be played on your device."},
      {"CoreMediaErrorDomain", -12889, 3122, network},
      {"CoreMediaErrorDomain", -16833, 3122, network},
      {"CoreMediaErrorDomain", -19152, 3122, network},
      // Not mapped here: the request families map their own time-outs.
      {"NSURLErrorDomain", -1001, -1001, nullptr},
      {"NSURLErrorDomain", -1004, -1004, nullptr},
      {"CoreMediaErrorDomain", -42800, -42800, nullptr},
      {"Custom", 0, 0, nullptr},
      {"Custom", 3113, 3113, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.domain << " " << row.code);
    platform::Error given(row.domain, row.code, "own description");
    OrvuError error(given);
    EXPECT_EQ(error.code, row.expectedCode);
    EXPECT_EQ(error.message, row.expectedMessage ? row.expectedMessage : "own description");
    // Checked before it is dereferenced. Mapped or not, the original error stays attached as the
    // cause, so its real domain and code can still be read after a mapping.
    ASSERT_NE(error.underlyingError, nullptr);
    EXPECT_EQ(*error.underlyingError, given);
  }

  // The mapped message is the localised one.
  platform::LocalizedStrings::set("licenseRequestNetworkError", "Offline!");
  // The code -1009 leads to the offline case, whose text is found under this key, so a host entry
  // reaches mapped platform errors as well.
  EXPECT_EQ(OrvuError(platform::Error("NSURLErrorDomain", -1009)).message, "Offline!");
}

// Wrapping adds a layer without changing what the user sees: the message and 418 stay. Underneath
// comes a platform error standing for the wrapped OrvuError, and below that the original cause.
TEST_F(ErrorCatalogue, WrappingAnOrvuErrorKeepsItsMessageAndCode) {
  OrvuError server("Certificate Request Failed", 418);
  server.underlyingError = std::make_shared<const platform::Error>("NSURLErrorDomain", -1011);
  OrvuError wrapped{AnyError(server)};
  EXPECT_EQ(wrapped.message, "Certificate Request Failed");
  EXPECT_EQ(wrapped.code, 418);
  ASSERT_NE(wrapped.underlyingError, nullptr);
  EXPECT_EQ(wrapped.underlyingError->domain, "OrvuFramework.OrvuError");
  // The inner error has the code 1; the 418 is found on the outer error only.
  EXPECT_EQ(wrapped.underlyingError->code, 1);
  EXPECT_EQ(wrapped.underlyingError->localizedDescription, "Certificate Request Failed");
  // Compares pointers, so the cause has to be passed on as the same object and not rebuilt.
  EXPECT_EQ(wrapped.underlyingError->underlyingError, server.underlyingError);
  EXPECT_STREQ(wrapped.what(), "Certificate Request Failed");
}
