#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scrivo {

// What this program knows of the creates it sent for a new post whose answer
// it never took: when the first went out, every title and text (as digests,
// see SentDigest) a create carried, and which posts the service listed just
// before the first went out. The post such a create made is one the service
// lists now and did not list then, holding one of those texts: no older post
// (a copy the author made, one made on another device) can be taken for it.
// Kept across a restart in the journal entry's create field, as one text.
struct SentCreates {
    // When the first unanswered create went out (UTC, ISO 8601); empty when none did.
    std::string sentAt;
    std::vector<std::string> titles;
    std::vector<std::string> texts;
    // The ids of the posts listed before the first create; none when not
    // known (text left by an earlier version of this program).
    std::optional<std::vector<std::int64_t>> listedBefore;

    bool unanswered() const { return !sentAt.empty(); }
    // A create of `title` with the text `digest` is about to go out.
    void sending(const std::string &title, const std::string &digest);

    // The journal's text of it; an empty text when no create is unanswered.
    std::string toText() const;
    // Read back; a plain time (what earlier versions kept) gives that time,
    // with the titles, texts and listed posts unknown.
    static SentCreates fromText(const std::string &text);

    bool operator==(const SentCreates &) const = default;
};

} // namespace scrivo
