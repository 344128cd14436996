#pragma once

#include "Uplinks/Conversion/BodyNode.h"

#include <QRegularExpression>

#include <string>
#include <string_view>

namespace scrivo {

// The links that a paragraph may hold alone to become an embed, by the host
// of the site they point to.
namespace EmbedHosts {
inline constexpr std::string_view vimeo = "vimeo.com";
inline constexpr std::string_view youtube = "youtube.com";
inline constexpr std::string_view twitter = "twitter.com";
inline constexpr std::string_view spotify = "spotify.com";
inline constexpr std::string_view soundcloud = "soundcloud.com";
} // namespace EmbedHosts

// The five link patterns, compiled once for the process and only read after.
// "^" and "$" stand for the ends of the whole text, "." for any character
// but a line break, and a word character is a letter, mark, decimal digit or
// connector punctuation of any script (PCRE2's own \w misses the marks).
const QRegularExpression &vimeoEmbedRegex();
const QRegularExpression &youtubeEmbedRegex();
const QRegularExpression &twitterEmbedRegex();
const QRegularExpression &spotifyEmbedRegex();
const QRegularExpression &soundcloudEmbedRegex();

namespace EmbedPatterns {

// Links are short; a paragraph longer than this is text, and the patterns
// never run over a long text (their ".*" could take quadratic time).
inline constexpr std::size_t maxLinkBytes = 4096;

// The embed type of a paragraph whose text is `text`, or paragraph. White
// space other than line breaks around the link does not matter.
BodyNodeType detect(std::string_view text);

// The link as `detect` matched it: the text without its surrounding blanks.
std::string recognisedLink(std::string_view text);

} // namespace EmbedPatterns
} // namespace scrivo
