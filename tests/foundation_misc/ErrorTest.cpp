/*
 * Checks the error value type and the process-wide slot for an uncaught-exception handler. The
 * error tests cover constants, generated descriptions, and copies that compare equal until one is
 * changed. The handler test installs two functions in turn, where the second calls the first
 * through a saved pointer, and reads the order of calls from a shared list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Exception.hpp"

using namespace platform;

TEST(Error, DomainsAndCodesKeepThePlatformValues) {
  EXPECT_STREQ(NSURLErrorDomain, "NSURLErrorDomain");
  EXPECT_STREQ(NSCocoaErrorDomain, "NSCocoaErrorDomain");
  std::vector<std::pair<long, long>> codes{
      {NSURLErrorCancelled, -999},
      {NSURLErrorTimedOut, -1001},
      {NSURLErrorUnsupportedURL, -1002},
      {NSURLErrorCannotFindHost, -1003},
      {NSURLErrorCannotConnectToHost, -1004},
      {NSURLErrorNetworkConnectionLost, -1005},
      {NSURLErrorHTTPTooManyRedirects, -1007},
      {NSURLErrorNotConnectedToInternet, -1009},
      {NSURLErrorBadServerResponse, -1011},
      {NSURLErrorDataNotAllowed, -1020},
      {NSURLErrorFileDoesNotExist, -1100},
      {NSURLErrorSecureConnectionFailed, -1200},
      {NSURLErrorServerCertificateUntrusted, -1202},
      {NSFileNoSuchFileError, 4},
      {NSFileReadNoSuchFileError, 260},
      {NSFileWriteFileExistsError, 516},
  };
  // The constants are compared as plain numbers, since callers may store or compare the bare
  // codes.
  for (auto [constant, value] : codes) EXPECT_EQ(constant, value);
}

TEST(Error, DescriptionUserInfoAndUnderlyingError) {
  // Given no description, the error builds one from its domain and code, here -1001.
  Error generic(NSURLErrorDomain, NSURLErrorTimedOut);
  EXPECT_EQ(generic.localizedDescription,
            "The operation couldn\u2019t be completed. (NSURLErrorDomain error -1001.)");

  Error wrapped(NSCocoaErrorDomain, NSFileReadNoSuchFileError, "The file is missing.");
  wrapped.userInfo["NSFilePath"] = "/tmp/none";
  wrapped.localizedFailureReason = "No such file.";
  wrapped.underlyingError = std::make_shared<Error>("NSPOSIXErrorDomain", 2);
  Error copy = wrapped;
  EXPECT_EQ(copy, wrapped);
  EXPECT_EQ(copy.underlyingError->code, 2);
  EXPECT_EQ(copy.userInfo.at("NSFilePath"), "/tmp/none");
  // Points only the copy at another error. The original keeps its own pointer, so its code stays 2
  // while the two no longer compare equal.
  copy.underlyingError = std::make_shared<Error>("NSPOSIXErrorDomain", 3);
  EXPECT_FALSE(copy == wrapped);
  EXPECT_EQ(wrapped.underlyingError->code, 2);
}

namespace {
// A global, because the handlers are plain function pointers and cannot capture a local list.
std::vector<std::string> calls;
void hostHandler(const Exception& e) {
  calls.push_back("host:" + e.name);
}
// Holds the handler that was replaced; reporterHandler needs it to pass the exception on.
UncaughtExceptionHandler previous = nullptr;
void reporterHandler(const Exception& e) {
  calls.push_back("reporter:" + e.reason.value_or("(none)") + ":" +
                  std::to_string(e.callStackSymbols.size()));
  if (previous) previous(e);
}
}  // namespace

TEST(UncaughtExceptionHandler, SlotKeepsThePreviousForChainingAndRestoring) {
  // The test relies on starting with an empty slot.
  EXPECT_EQ(getUncaughtExceptionHandler(), nullptr);
  raiseUncaughtException({"Nothing", std::nullopt, {}});  // no handler: returns
  EXPECT_TRUE(calls.empty());

  EXPECT_EQ(setUncaughtExceptionHandler(hostHandler), nullptr);
  // Saved before anything is raised, otherwise the chain would end at the reporter.
  previous = setUncaughtExceptionHandler(reporterHandler);
  EXPECT_EQ(previous, &hostHandler);
  EXPECT_EQ(getUncaughtExceptionHandler(), &reporterHandler);

  raiseUncaughtException({"NSRangeException", "index 3 beyond bounds", {"0 a", "1 b"}});
  // The reporter notes itself before it calls on, so it comes first; the 2 is its count of stack
  // symbols.
  EXPECT_EQ(calls, (std::vector<std::string>{"reporter:index 3 beyond bounds:2",
                                             "host:NSRangeException"}));

  EXPECT_EQ(setUncaughtExceptionHandler(previous), &reporterHandler);
  calls.clear();
  raiseUncaughtException({"Other", std::nullopt, {}});
  EXPECT_EQ(calls, (std::vector<std::string>{"host:Other"}));
  // Empties the slot, which outlives this test.
  setUncaughtExceptionHandler(nullptr);
}
