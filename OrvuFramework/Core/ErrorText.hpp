/*
 * Renders errors as debug text made of domain, code and quoted description. The template serves
 * error values that carry those three fields, while the file error overload supplies the domain
 * itself and takes the text from `message`.
 */
#pragma once

#include <string>
#include <string_view>

#include "Platform/Foundation/FileError.hpp"

namespace orvu {

// The platform's debug form of a text: quoted, with quotes, backslashes and
// control characters escaped.
inline std::string debugQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Domain X, code 5 and the description no give: Error Domain=X Code=5 "no".
template <class ErrorValue>
std::string debugForm(const ErrorValue& error) {
  return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " " +
         debugQuoted(error.localizedDescription);
}

// Being no template, this overload wins for a FileError.
inline std::string debugForm(const platform::FileError& error) {
  return "Error Domain=NSCocoaErrorDomain Code=" + std::to_string(error.code) + " " +
         debugQuoted(error.message);
}

}  // namespace orvu
