/*
 * Hashes a post's title, subtitle and document with SHA-256 into a hex digest, so that text this
 * program sent can be recognised in a post the service holds. `holdsOneOf` compares one post's
 * digest against a list of such digests.
 */
#include "Shared/EditorPage/Draft/SentDigest.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace scrivo {

std::string sentDigest(std::string_view title, std::string_view subtitle, std::string_view documentJson)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each part with its length first, so that no two triples run together.
    const auto add = [&hash](std::string_view part) {
        // Title "ab" with subtitle "c" hashes "2:ab1:c", while "a" with "bc" hashes "1:a2:bc", so
        // the two differ.
        const std::string length = std::to_string(part.size()) + ':';
        hash.addData(QByteArrayView(length.data(), qsizetype(length.size())));
        hash.addData(QByteArrayView(part.data(), qsizetype(part.size())));
    };
    add(title);
    add(subtitle);
    // Parsing and dumping again drops spacing differences, and nlohmann's default object sorts its
    // keys, so the same document in either form gives one digest.
    const auto document = nlohmann::json::parse(documentJson, nullptr, false);
    if (document.is_discarded())
        add(documentJson);
    else
        add(document.dump());
    return hash.result().toHex().toStdString();
}

std::string sentDigest(const PlumewayDraftDetails &details)
{
    return sentDigest(details.draftTitle, details.draftSubtitle, details.draftBody);
}

bool holdsOneOf(const PlumewayDraftDetails &details, const std::vector<std::string> &digests)
{
    // An empty list never matches.
    if (digests.empty())
        return false;
    return std::ranges::find(digests, sentDigest(details)) != digests.end();
}

} // namespace scrivo
