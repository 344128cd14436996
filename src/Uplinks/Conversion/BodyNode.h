#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class QUrl;

namespace scrivo {

// A value held on the heap but copied like a plain member. Keeps the large
// attribute record out of every node that has none, so a long document stays
// small in memory, while `BodyNode` remains a value type.
template <class T>
class Boxed {
public:
    Boxed() = default;
    Boxed(std::nullopt_t) {}
    Boxed(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed &other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
    Boxed(Boxed &&) noexcept = default;
    Boxed &operator=(const Boxed &other)
    {
        if (this != &other)
            ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
        return *this;
    }
    Boxed &operator=(Boxed &&) noexcept = default;
    Boxed &operator=(T value)
    {
        ptr_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    Boxed &operator=(std::nullopt_t)
    {
        ptr_.reset();
        return *this;
    }

    bool has_value() const { return ptr_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T &operator*() { return *ptr_; }
    const T &operator*() const { return *ptr_; }
    T *operator->() { return ptr_.get(); }
    const T *operator->() const { return ptr_.get(); }
    T &emplace() { return *(ptr_ = std::make_unique<T>()); }
    void reset() { ptr_.reset(); }

    // Taken from, and compared with, a std::optional like one.
    template <class U>
        requires std::same_as<std::remove_cvref_t<U>, std::optional<T>>
    Boxed &operator=(U &&value)
    {
        if (value)
            ptr_ = std::make_unique<T>(*std::forward<U>(value));
        else
            ptr_.reset();
        return *this;
    }
    template <class U>
    T value_or(U &&fallback) const
    {
        return ptr_ ? *ptr_ : static_cast<T>(std::forward<U>(fallback));
    }
    std::optional<T> optional() const { return ptr_ ? std::optional<T>(*ptr_) : std::nullopt; }
    friend bool operator==(const Boxed &a, const Boxed &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    template <class U>
        requires std::same_as<U, T>
    friend bool operator==(const Boxed &a, const std::optional<U> &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const Boxed &a, const T &b) { return a.has_value() && *a == b; }

private:
    std::unique_ptr<T> ptr_;
};

// Present for a member "expanded_url" that held any value but null; written
// back as an empty object.
struct Empty {};

// The quoted post inside a social-post embed.
struct QuotedTweet {
    std::optional<std::string> fullText; // "full_text"
    std::optional<std::string> username;
    std::optional<std::string> name;
};

// One photo of a social-post embed.
struct TwitterMedia {
    std::optional<std::string> imgUrl;  // "img_url"
    std::optional<std::string> linkUrl; // "link_url"
};

// What only embeds (social posts, audio and video players, link cards)
// carry; all optional.
struct EmbedAttrs {
    std::optional<std::string> fullText; // "full_text"
    std::optional<std::string> username;
    std::optional<std::string> name;
    std::optional<std::string> date;
    std::optional<std::vector<TwitterMedia>> photos;
    std::optional<QuotedTweet> quotedTweet; // "quoted_tweet"
    std::optional<std::int64_t> retweetCount; // "retweet_count"
    std::optional<std::int64_t> likeCount;    // "like_count"
    std::optional<Empty> expandedUrl;         // "expanded_url"
    std::optional<std::string> image;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;
    std::optional<std::string> thumbnailUrl; // "thumbnail_url"
    std::optional<std::string> authorName;   // "author_name"
    std::optional<std::string> auhorUrl;     // "author_url"
};

// An optional text kept on the heap: a node or mark uses one or two of the
// record's texts, and a long post has tens of thousands of link marks.
using OptionalText = Boxed<std::string>;

// The attributes of every kind of node and mark; all optional.
struct BodyNodeAttrs {
    OptionalText href;
    OptionalText title;
    std::optional<std::int64_t> level;
    std::optional<std::int64_t> order;
    std::optional<bool> tight;
    OptionalText src;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> resizeWidth;
    std::optional<std::int64_t> bytes;
    OptionalText alt;
    OptionalText type;
    OptionalText url;
    OptionalText text;
    OptionalText attrClass; // "class"
    OptionalText params;
    OptionalText videoId;
    // Held apart, so that the attributes of every link, list and heading of
    // a long post stay small.
    Boxed<EmbedAttrs> embed;

    // The embed attributes, made when there are none yet.
    EmbedAttrs &embedData() { return embed ? *embed : embed.emplace(); }

    // `src`, "?" and the image attributes as query items, for an image's
    // Markdown URL. The query goes in front of a fragment that `src` carries,
    // so that reading it back gives the same `src`.
    std::string imageURLWithQuery() const;

    // Moves the image attributes from the query of `url` into the record and
    // sets `src` to the URL without its query. Nothing changes when `url` is
    // none or has no query.
    void applyImageQuery(const std::optional<QUrl> &url);
};

struct BodyNodeMark {
    enum class MarkType { strong, em, link, code };

    MarkType type;
    Boxed<BodyNodeAttrs> attrs;
};

struct BodyNode {
    enum class BodyNodeType {
        blockquote,
        bulletList,
        button,
        codeBlock,
        doc,
        heading,
        hardBreak,
        horizontalRule,
        image,
        listItem,
        orderedList,
        paragraph,
        text,
        twitter,
        youtube,
        vimeo,
        spotify,
        soundcloud,
    };

    BodyNodeType type = BodyNodeType::text;
    std::optional<std::vector<BodyNode>> content;
    std::optional<std::string> text;
    // On the heap: most nodes of a long post carry no mark.
    Boxed<std::vector<BodyNodeMark>> marks;
    Boxed<BodyNodeAttrs> attrs;
};

using BodyNodeType = BodyNode::BodyNodeType;
using MarkType = BodyNodeMark::MarkType;

// The JSON strings of the two kinds; the reverse gives none for any string not
// in the table, letter case included.
std::string_view toString(BodyNodeType type);
std::string_view toString(MarkType type);
std::optional<BodyNodeType> bodyNodeTypeFromString(std::string_view text);
std::optional<MarkType> markTypeFromString(std::string_view text);

} // namespace scrivo
