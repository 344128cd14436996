/*
 * Maps node and mark kinds to and from their JSON names through two fixed tables, reads a strict
 * signed integer, and moves an image's size and kind attributes between the query of its address
 * and BodyNodeAttrs. imageURLWithQuery and applyImageQuery work as a pair: the first writes the
 * attributes into the query, and the second takes them out again and leaves the rest of the
 * address as written.
 */
#include "Uplinks/Conversion/BodyNode.h"

#include "Uplinks/Transport/UrlQueryParameters.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace scrivo {

namespace {

// toString indexes this table by the enum's value, so its rows must stay in the order of
// BodyNodeType; the reverse lookup does not depend on that order.
constexpr std::array<std::pair<BodyNodeType, std::string_view>, 18> nodeTypeNames{{
    {BodyNodeType::blockquote, "blockquote"},
    {BodyNodeType::bulletList, "bullet_list"},
    {BodyNodeType::button, "button"},
    {BodyNodeType::codeBlock, "code_block"},
    {BodyNodeType::doc, "doc"},
    {BodyNodeType::heading, "heading"},
    {BodyNodeType::hardBreak, "hard_break"},
    {BodyNodeType::horizontalRule, "horizontal_rule"},
    {BodyNodeType::image, "image2"},
    {BodyNodeType::listItem, "list_item"},
    {BodyNodeType::orderedList, "ordered_list"},
    {BodyNodeType::paragraph, "paragraph"},
    {BodyNodeType::text, "text"},
    {BodyNodeType::twitter, "twitter2"},
    {BodyNodeType::youtube, "youtube2"},
    {BodyNodeType::vimeo, "vimeo"},
    {BodyNodeType::spotify, "spotify2"},
    {BodyNodeType::soundcloud, "soundcloud"},
}};

// Kept in the order of MarkType for the same indexed lookup.
constexpr std::array<std::pair<MarkType, std::string_view>, 4> markTypeNames{{
    {MarkType::strong, "strong"},
    {MarkType::em, "em"},
    {MarkType::link, "link"},
    {MarkType::code, "code"},
}};

// A base-10 integer with an optional sign, within the 64-bit range; none for
// anything else (the empty text included).
std::optional<std::int64_t> strictInteger(std::string_view text)
{
    // std::from_chars takes a leading minus but no plus, so a plus is dropped here; "+-3" is
    // refused rather than read as -3.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over, as in "12px", or a value past the 64-bit range gives none.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string_view toString(BodyNodeType type)
{
    return nodeTypeNames[static_cast<std::size_t>(type)].second;
}

std::string_view toString(MarkType type)
{
    return markTypeNames[static_cast<std::size_t>(type)].second;
}

std::optional<BodyNodeType> bodyNodeTypeFromString(std::string_view text)
{
    for (const auto &[type, name] : nodeTypeNames)
        if (name == text)
            return type;
    return std::nullopt;
}

std::optional<MarkType> markTypeFromString(std::string_view text)
{
    for (const auto &[type, name] : markTypeNames)
        if (name == text)
            return type;
    return std::nullopt;
}

namespace {

bool isImageQueryName(const QString &name)
{
    // The query items that applyImageQuery takes into the record; every other name stays in the
    // address.
    return name == u"height" || name == u"width" || name == u"resizeWidth" || name == u"bytes" || name == u"type";
}

} // namespace

std::string BodyNodeAttrs::imageURLWithQuery() const
{
    std::string query;
    // Items are joined with "&" in a fixed order: height, width, resizeWidth, bytes, type.
    const auto add = [&query](std::string_view key, const std::string &value) {
        if (!query.empty())
            query += '&';
        query.append(key).append("=").append(value);
    };
    if (height)
        add("height", std::to_string(*height));
    if (width)
        add("width", std::to_string(*width));
    if (resizeWidth)
        add("resizeWidth", std::to_string(*resizeWidth));
    if (bytes)
        add("bytes", std::to_string(*bytes));
    if (type)
        add("type", *type);

    const std::string base = src.value_or("");
    // find gives npos when there is no "#", and clamping it to the length keeps both substr calls
    // in range. Example: src "a.png#x" with height 10 gives "a.png?height=10#x"; with no
    // attributes and no query of its own, "a.png" gives "a.png?".
    const std::size_t fragment = std::min(base.find('#'), base.size());
    // An address that keeps query items of its own (a badge's style, an
    // image's id) takes the attributes after them.
    const bool ownQuery = base.find('?') < fragment;
    const std::string joined = ownQuery ? (query.empty() ? query : "&" + query) : "?" + query;
    return base.substr(0, fragment) + joined + base.substr(fragment);
}

void BodyNodeAttrs::applyImageQuery(const std::optional<QUrl> &url)
{
    if (!url)
        return;
    const auto items = queryParameters(*url);
    if (!items)
        return;
    const auto integerItem = [&items](const char *key, std::optional<std::int64_t> &field) {
        // When the item is present with a value that is not an integer, the field becomes none;
        // when it is absent, the field keeps what it held.
        const auto found = items->find(key);
        if (found != items->end())
            field = strictInteger(found->second);
    };
    integerItem("height", height);
    integerItem("width", width);
    integerItem("resizeWidth", resizeWidth);
    integerItem("bytes", bytes);
    const auto foundType = items->find("type");
    // Unlike the integers, type is cleared when the query has no such item.
    type = foundType == items->end() ? std::nullopt : std::optional<std::string>(foundType->second);
    // Only the image attributes leave the address: any other item is part of
    // what the address points to, kept as written and in its order.
    QStringList kept;
    for (const QString &item : url->query(QUrl::FullyEncoded).split(u'&')) {
        // Names are compared after percent-decoding, so an encoded image name is still moved; kept
        // items stay in their fully encoded form.
        const QString name = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8());
        if (!isImageQueryName(name))
            kept.push_back(item);
    }
    QUrl stripped = url->adjusted(QUrl::RemoveQuery);
    if (!kept.isEmpty())
        stripped.setQuery(kept.join(u'&'), QUrl::StrictMode);
    src = stripped.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace scrivo
