#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// Fixtures next to this header, found from the tests' source folder so the
// tests run from any working directory.
inline std::string goldenFile(const std::string& name) {
  const auto path = std::filesystem::path(ORVU_TESTS_DIR) / "streaming" / "golden" / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}
