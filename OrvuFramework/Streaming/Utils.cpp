#include "OrvuFramework/Streaming/Utils.hpp"

namespace orvu {

Utils::AttributeList Utils::parseAttributeList(std::string_view line, std::string_view tag) {
  AttributeList attributes;
  auto store = [&attributes](std::string_view name, std::string_view value) {
    auto found = attributes.find(name);
    if (found == attributes.end()) {
      attributes.emplace(std::string(name), std::string(value));
    } else {
      found->second.assign(value);
    }
  };
  std::size_t hit = tag.empty() ? std::string_view::npos : line.find(tag);
  if (hit == std::string_view::npos) {
    forEachAttribute(line, store);
    return attributes;
  }
  std::string rest;
  rest.reserve(line.size());
  std::size_t from = 0;
  while (hit != std::string_view::npos) {
    rest.append(line.substr(from, hit - from));
    from = hit + tag.size();
    hit = line.find(tag, from);
  }
  rest.append(line.substr(from));
  forEachAttribute(rest, store);
  return attributes;
}

std::optional<std::string> Utils::relativeUri(std::string_view text,
                                              std::string_view pathExtension) {
  auto found = relativeUriView(text, pathExtension);
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::optional<std::string_view> Utils::relativeUriView(std::string_view text,
                                                       std::string_view pathExtension) {
  const std::size_t at = text.find(pathExtension);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view before = text.substr(0, at);
  const std::string_view after = text.substr(at + pathExtension.size());
  if (!after.empty() && after.front() == '"') {
    const std::size_t quote = before.rfind('"');
    if (quote == std::string_view::npos) return std::nullopt;
    const std::string_view candidate =
        text.substr(quote + 1, at + pathExtension.size() - quote - 1);
    if (candidate.find("://") != std::string_view::npos) return std::nullopt;
    return candidate;
  }
  if (text.find("://") != std::string_view::npos) return std::nullopt;
  return text;
}

}  // namespace orvu
