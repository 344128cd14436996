/*
 * Keeps what this program knows of a new post's unanswered creates, and turns that record to and
 * from the journal's one text. `sending` adds each title, and each non-empty digest, once.
 * `toText` writes JSON only while a create is unanswered. `fromText` reads that JSON back, or
 * takes any text that is not a JSON object as a plain send time.
 */
#include "Shared/EditorPage/Draft/SentCreates.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace scrivo {

namespace {

void addOnce(std::vector<std::string> &list, const std::string &value)
{
    if (std::ranges::find(list, value) == list.end())
        list.push_back(value);
}

} // namespace

void SentCreates::sending(const std::string &title, const std::string &digest)
{
    addOnce(titles, title);
    // An empty digest (nothing was converted) would match no post, so it is not kept.
    if (!digest.empty())
        addOnce(texts, digest);
}

std::string SentCreates::toText() const
{
    // The empty text reads back through `fromText` as no create sent.
    if (!unanswered())
        return {};
    nlohmann::json text = {{"sentAt", sentAt}, {"titles", titles}, {"texts", texts}};
    if (listedBefore)
        text["listedBefore"] = *listedBefore;
    return text.dump();
}

SentCreates SentCreates::fromText(const std::string &text)
{
    SentCreates creates;
    if (text.empty())
        return creates;
    // Parsing without exceptions: text that is not JSON, or JSON that is not an object, takes the
    // plain-time branch below.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        creates.sentAt = text;
        return creates;
    }
    // A missing key, or one whose value is not an array, gives an empty list; items that are not
    // strings are skipped.
    auto strings = [&](const char *key) {
        std::vector<std::string> found;
        if (auto it = json.find(key); it != json.end() && it->is_array())
            for (const auto &item : *it)
                if (item.is_string())
                    found.push_back(item.get<std::string>());
        return found;
    };
    if (auto it = json.find("sentAt"); it != json.end() && it->is_string())
        creates.sentAt = it->get<std::string>();
    // A text that says nothing of when still stands for a create sent.
    if (creates.sentAt.empty())
        creates.sentAt = "unknown";
    creates.titles = strings("titles");
    creates.texts = strings("texts");
    // Left as none when the key is absent, so `findCreated` treats older posts as unknown; an
    // array, even an empty one, is kept, with non-integer items dropped.
    if (auto it = json.find("listedBefore"); it != json.end() && it->is_array()) {
        std::vector<std::int64_t> ids;
        for (const auto &item : *it)
            if (item.is_number_integer())
                ids.push_back(item.get<std::int64_t>());
        creates.listedBefore = std::move(ids);
    }
    return creates;
}

} // namespace scrivo
