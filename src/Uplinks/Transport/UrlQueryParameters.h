#pragma once

#include <QUrl>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// A URL parsed from text as it stands: none for text that is not a valid URL
// (a blank, a stray "%", a character that must be encoded).
std::optional<QUrl> parseURL(std::string_view text);

// The query items of `url` by name: none when the URL has no query part, an
// empty map for a bare "?". An item with "=" sets its name (a later one wins),
// an item without "=" removes it. Names and values are percent-decoded; "+"
// stays "+".
std::optional<std::map<std::string, std::string>> queryParameters(const QUrl &url);

} // namespace scrivo
