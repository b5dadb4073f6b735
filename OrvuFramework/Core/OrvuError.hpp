#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <variant>

#include "OrvuFramework/Core/OrvuErrorDefined.hpp"
#include "Platform/Foundation/Error.hpp"

namespace orvu {

class AnyError;

// A failure as the host receives it: a message for the viewer, a code, and
// the platform error that caused it when there was one. A plain copyable
// value; the fields are the host's to read and write. Thrown only inside key
// delivery, never across the public surface.
class OrvuError : public std::exception {
 public:
  // The case's localised message (looked up now) and its code.
  OrvuError(OrvuErrorDefined defined);
  // As given; for messages or codes from a server or fixed texts.
  OrvuError(std::string message, std::int64_t code);
  // Keeps `error` as the underlying error. An OrvuError passes its message and
  // code on; any other error is mapped by its code alone, whatever its domain:
  // a code with a case of its own takes that case's message and code, any
  // other code keeps the error's own description and code.
  explicit OrvuError(const AnyError& error);

  // The form the platform gives an error value without a domain of its own:
  // domain "OrvuFramework.OrvuError", code 1, this error's message as its
  // description and its underlying error.
  platform::Error asPlatformError() const;

  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
  std::int64_t code = 0;
  std::shared_ptr<const platform::Error> underlyingError;
};

// Any error value, as `OrvuError(error:)` takes it: a platform error or an
// OrvuError. Converts implicitly from both, so `OrvuError(platformError)`
// reads as the platform's call; `OrvuError{AnyError(orvuError)}` wraps one.
class AnyError {
 public:
  AnyError(const platform::Error& error) : error_(error) {}
  AnyError(const OrvuError& error) : error_(error) {}

  const platform::Error* platformError() const { return std::get_if<platform::Error>(&error_); }
  const OrvuError* orvuError() const { return std::get_if<OrvuError>(&error_); }

 private:
  std::variant<platform::Error, OrvuError> error_;
};

}  // namespace orvu
