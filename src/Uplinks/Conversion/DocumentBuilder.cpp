#include "Uplinks/Conversion/DocumentBuilder.h"

#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/EmbedPatterns.h"
#include "Uplinks/Conversion/HtmlTree.h"
#include "Uplinks/Transport/UrlQueryParameters.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace scrivo {

namespace {

using namespace HtmlTree;

BodyNode textNode(std::string text)
{
    BodyNode node;
    node.text = std::move(text);
    return node;
}

BodyNodeMark mark(MarkType type)
{
    return BodyNodeMark{type, {}};
}

std::optional<std::int64_t> decimal(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> dataAttribute(const GumboNode *element, const char *name)
{
    if (!gumbo_get_attribute(&element->v.element.attributes, name))
        return std::nullopt;
    return std::string(attribute(element, name));
}

// One HTML element being converted, waiting for its children.
struct Frame {
    const GumboNode *html = nullptr;
    BodyNode node;
    std::vector<BodyNode> children;
    unsigned nextChild = 0;
    // The HTML children taken: all of them, but for a run's body.
    unsigned childCount = 0;
    bool ownNodeIncluded = true;
    bool childrenWrapped = false;
    bool elementsOnly = false;
    bool skipChildren = false;
    std::optional<MarkType> childMark;
    std::string embedLink;
};

void twitterNode(const GumboNode *element, BodyNode &node)
{
    BodyNodeAttrs &a = node.attrs ? *node.attrs : node.attrs.emplace();
    a.url = dataAttribute(element, "data-url");
    EmbedAttrs &e = a.embedData();
    e.fullText = dataAttribute(element, "data-fulltext");
    e.username = dataAttribute(element, "data-username");
    e.name = dataAttribute(element, "data-name");
    e.date = dataAttribute(element, "data-date");
    e.photos = std::vector<TwitterMedia>();
    e.quotedTweet = std::nullopt;
    e.retweetCount = decimal(attribute(element, "data-retweetcount"));
    e.likeCount = decimal(attribute(element, "data-likecount"));
    e.expandedUrl = Empty{};
}

void beginHeading(BodyNode &node, std::int64_t level)
{
    node.type = BodyNodeType::heading;
    node.attrs.emplace().level = level;
    node.content.emplace(1).front().type = BodyNodeType::hardBreak;
}

// Tags gumbo knows come as its enumeration, so only unknown tags (h0, h7,
// x-card) need their name read.
Frame begin(const GumboNode *element)
{
    Frame f;
    f.html = element;
    BodyNode &node = f.node;
    if (hidesContent(element->v.element.tag)) {
        f.ownNodeIncluded = false;
        f.skipChildren = true;
        return f;
    }

    switch (element->v.element.tag) {
    case GUMBO_TAG_BODY:
        node.type = BodyNodeType::doc;
        break;
    case GUMBO_TAG_P: {
        const std::string text = elementText(element, EmbedPatterns::maxLinkBytes + 1);
        node.type = EmbedPatterns::detect(text);
        if (node.type != BodyNodeType::paragraph)
            f.embedLink = EmbedPatterns::recognisedLink(text);
        break;
    }
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_EM:
        f.ownNodeIncluded = false;
        f.childMark = element->v.element.tag == GUMBO_TAG_STRONG ? MarkType::strong : MarkType::em;
        break;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        beginHeading(node, 1 + (element->v.element.tag - GUMBO_TAG_H1));
        break;
    case GUMBO_TAG_A: {
        // An anchor without a target ("<a name=x />", which HTML leaves open
        // over the rest of the text) links nothing: its children stand alone.
        if (!gumbo_get_attribute(&element->v.element.attributes, "href")) {
            f.ownNodeIncluded = false;
            break;
        }
        BodyNodeMark link = mark(MarkType::link);
        link.attrs.emplace().href = std::string(attribute(element, "href"));
        node.marks.emplace().push_back(std::move(link));
        // Blanks at the edges of a link's text are the author's, unless
        // they are the line breaks around the blocks it holds or around
        // its tags.
        node.text = holdsBlockElement(element) ? elementText(element) : linkText(element);
        f.elementsOnly = true;
        break;
    }
    case GUMBO_TAG_UL:
        node.type = BodyNodeType::bulletList;
        node.attrs.emplace().tight = false;
        break;
    case GUMBO_TAG_OL:
        node.type = BodyNodeType::orderedList;
        node.attrs.emplace().order = 1;
        node.attrs->tight = false;
        break;
    case GUMBO_TAG_LI:
        node.type = BodyNodeType::listItem;
        f.childrenWrapped = true;
        break;
    case GUMBO_TAG_HR:
        node.type = BodyNodeType::horizontalRule;
        break;
    case GUMBO_TAG_IMG: {
        node.type = BodyNodeType::image;
        BodyNodeAttrs &a = node.attrs.emplace();
        const std::string_view src = attribute(element, "src");
        a.src = std::string(src);
        a.alt = std::string(attribute(element, "alt"));
        a.applyImageQuery(parseURL(src));
        break;
    }
    case GUMBO_TAG_BUTTON:
        node.type = BodyNodeType::button;
        node.attrs.emplace().url = std::string(attribute(element, "data-button-type"));
        node.attrs->text = elementText(element);
        // The label is already in the attributes; a button keeps no content.
        f.skipChildren = true;
        break;
    case GUMBO_TAG_PRE:
        node.type = BodyNodeType::codeBlock;
        node.attrs.emplace().params = std::string();
        node.content.emplace().push_back(textNode(preformattedText(element)));
        // Nothing inside a code block is markup.
        f.skipChildren = true;
        break;
    case GUMBO_TAG_CODE:
        node.marks.emplace().push_back(mark(MarkType::code));
        node.text = codeText(element);
        f.elementsOnly = true;
        break;
    case GUMBO_TAG_BLOCKQUOTE:
        node.type = BodyNodeType::blockquote;
        break;
    case GUMBO_TAG_BR:
        node.type = BodyNodeType::hardBreak;
        break;
    default: {
        const std::string tag = tagName(element);
        if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '0' && tag[1] <= '9') {
            beginHeading(node, tag[1] - '0');
            break;
        }
        const auto embedded = tag == "embed" ? bodyNodeTypeFromString(attribute(element, "data-type")) : std::nullopt;
        if (embedded) {
            node.type = *embedded;
            if (node.type == BodyNodeType::twitter)
                twitterNode(element, node);
            break;
        }
        // Unknown tags, and embed elements that name no node type, stay text
        // nodes holding their converted children. Nothing is logged: the tags
        // are the author's text.
        break;
    }
    }
    // Sized once: a paragraph of a long text can hold a million nodes. A link
    // or code span takes only its elements, and most have none: its text
    // child would leave an unused place in every one of them.
    if (!f.skipChildren) {
        const GumboVector &children = element->v.element.children;
        f.childCount = children.length;
        std::size_t taken = children.length;
        if (f.elementsOnly) {
            taken = 0;
            for (unsigned i = 0; i < children.length; ++i)
                taken += isElement(static_cast<const GumboNode *>(children.data[i])) ? 1 : 0;
        }
        f.children.reserve(taken);
    }
    return f;
}

// Fills an embed paragraph from its link; a paragraph whose embed data could
// not be fetched stays an ordinary paragraph with its link, so that no text
// is lost and the next save tries again.
void completeEmbed(Frame &f, const DocumentBuilder::EmbedFetcher &fetchEmbed)
{
    BodyNode &node = f.node;
    switch (node.type) {
    case BodyNodeType::vimeo: {
        BodyNodeAttrs &a = node.attrs ? *node.attrs : node.attrs.emplace();
        const std::size_t cut = f.embedLink.find(".com/");
        a.videoId = cut == std::string::npos ? std::string() : f.embedLink.substr(cut + 5);
        break;
    }
    case BodyNodeType::youtube: {
        if (!node.attrs)
            node.attrs.emplace();
        const QUrl url(QString::fromStdString(f.embedLink));
        if (!url.isValid())
            break;
        const auto items = queryParameters(url);
        std::string id;
        if (items) {
            const auto v = items->find("v");
            if (v != items->end())
                id = v->second;
        }
        BodyNode video;
        video.type = BodyNodeType::youtube;
        video.attrs.emplace().videoId = std::move(id);
        node.type = BodyNodeType::paragraph;
        node.content.emplace().push_back(std::move(video));
        f.children.clear();
        break;
    }
    case BodyNodeType::twitter:
    case BodyNodeType::spotify:
    case BodyNodeType::soundcloud: {
        auto fetched = fetchEmbed ? fetchEmbed(node.type, f.embedLink) : std::nullopt;
        if (fetched && fetched->url) {
            node.attrs = std::move(*fetched);
            node.text.reset();
        } else {
            node.type = BodyNodeType::paragraph;
            node.attrs.reset();
        }
        break;
    }
    default:
        break;
    }
}

// Adds the nodes that stand for the finished element to `into`, in order.
void finishElement(Frame &f, const DocumentBuilder::EmbedFetcher &fetchEmbed, std::vector<BodyNode> &into)
{
    if (!f.ownNodeIncluded) {
        if (f.childMark)
            for (BodyNode &child : f.children) {
                if (!child.marks)
                    child.marks.emplace();
                child.marks->push_back(mark(*f.childMark));
            }
        for (BodyNode &child : f.children)
            into.push_back(std::move(child));
        return;
    }
    BodyNode &node = f.node;
    if (!f.embedLink.empty())
        completeEmbed(f, fetchEmbed);

    if (f.childrenWrapped) {
        BodyNode wrapper;
        wrapper.type = BodyNodeType::paragraph;
        wrapper.content = std::move(f.children);
        node.content.emplace().push_back(std::move(wrapper));
    } else {
        auto &content = node.content ? *node.content : node.content.emplace();
        if (content.empty())
            content = std::move(f.children);
        else
            for (BodyNode &child : f.children)
                content.push_back(std::move(child));
    }

    switch (node.type) {
    case BodyNodeType::button:
    case BodyNodeType::image:
    case BodyNodeType::hardBreak:
        node.content.reset();
        break;
    case BodyNodeType::vimeo:
    case BodyNodeType::twitter:
    case BodyNodeType::soundcloud:
        node.content.reset();
        node.text.reset();
        break;
    default:
        break;
    }
    into.push_back(std::move(node));
}

// Cells, rows and the terms and descriptions of a list are words of their
// own even where no blank stands between them in the HTML ("<td>npm</td>
// <td>Reads it</td>"): the text that stands for them is kept apart by one.
bool keepsApart(const GumboNode *element)
{
    switch (element->v.element.tag) {
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_TR: case GUMBO_TAG_CAPTION: case GUMBO_TAG_DT:
    case GUMBO_TAG_DD: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT:
        return true;
    default:
        return false;
    }
}

bool endsInBlank(const BodyNode &node)
{
    return node.type == BodyNodeType::text && node.text && !node.text->empty() && isHtmlSpace(node.text->back()) &&
           !node.marks;
}

BodyNode leafFor(const GumboNode *child)
{
    if (isTextual(child))
        return textNode(textNodeText(child));
    // A comment or another kind of node: a bare text node.
    return BodyNode{};
}

bool isHeadingTag(GumboTag tag)
{
    return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

// Blanks at the edges of a paragraph or a heading, where the page shows
// none: in a heading all of them (Markdown strips them, so none could be
// written back), in a paragraph those that stand for line breaks of written
// HTML ("<p align=center>" on a line of its own). A blank an author typed as
// a reference at a paragraph's edge stays. Whether `leaf`, the text node
// made of `child`, the child just taken of `parent`, is left with nothing.
bool trimmedAway(const Frame &parent, const GumboNode *child, BodyNode &leaf)
{
    const GumboTag tag = parent.html->v.element.tag;
    const bool heading = isHeadingTag(tag);
    if ((tag != GUMBO_TAG_P && !heading) || !isTextual(child) || !leaf.text || leaf.text->empty())
        return false;
    const std::string_view raw = child->v.text.text;
    const auto lineBreakIn = [](std::string_view blanks) {
        return blanks.find_first_of("\n\r") != std::string_view::npos;
    };
    std::string &text = *leaf.text;
    if (parent.nextChild == parent.childCount && text.back() == ' ') {
        const std::size_t last = raw.find_last_not_of(" \t\n\f\r");
        if (heading || lineBreakIn(raw.substr(last == std::string_view::npos ? 0 : last + 1)))
            text.pop_back();
    }
    if (parent.nextChild == 1 && !text.empty() && text.front() == ' ') {
        const std::size_t first = raw.find_first_not_of(" \t\n\f\r");
        if (heading || lineBreakIn(raw.substr(0, first)))
            text.erase(0, 1);
    }
    return text.empty();
}

} // namespace

// The document's own frame, and the walk below it.
struct DocumentBuilder::Walk {
    Frame document;
    std::vector<Frame> stack;
};

DocumentBuilder::DocumentBuilder(EmbedFetcher fetchEmbed)
    : fetchEmbed_(std::move(fetchEmbed)), walk_(std::make_unique<Walk>())
{
    walk_->document.node.type = BodyNodeType::doc;
}

DocumentBuilder::~DocumentBuilder() = default;

void DocumentBuilder::expect(std::size_t children)
{
    walk_->document.children.reserve(children);
}

std::optional<Error> DocumentBuilder::add(const GumboNode *body, std::optional<unsigned> count)
{
    Frame &document = walk_->document;
    const unsigned taken = count.value_or(body->v.element.children.length);
    document.html = body;
    document.nextChild = 0;
    document.childCount = taken;
    // One body's children fill the vector exactly; past what was expected,
    // a document added run by run grows it by an eighth at a time, so that
    // little of it stands empty.
    std::vector<BodyNode> &content = document.children;
    if (content.capacity() < content.size() + taken)
        content.reserve(std::max(content.size() + taken, content.size() + content.size() / 8));

    std::vector<Frame> &stack = walk_->stack;
    const auto top = [&]() -> Frame & { return stack.empty() ? document : stack.back(); };
    while (true) {
        Frame &current = top();
        const GumboVector &children = current.html->v.element.children;
        const GumboNode *next = nullptr;
        while (!current.skipChildren && current.nextChild < current.childCount) {
            const auto *child = static_cast<const GumboNode *>(children.data[current.nextChild++]);
            if (current.elementsOnly && !isElement(child))
                continue;
            if (!isElement(child)) {
                BodyNode leaf = leafFor(child);
                if (!trimmedAway(current, child, leaf))
                    current.children.push_back(std::move(leaf));
                continue;
            }
            next = child;
            break;
        }
        if (next) {
            // Keeps the walk's own stack bounded; the document's depth is
            // checked against DocumentLimits once it is built.
            if (stack.size() + 1 >= DocumentLimits::maxHtmlDepth)
                return DocumentLimits::tooDeep(DocumentLimits::Step::saving);
            stack.push_back(begin(next));
            continue;
        }
        if (stack.empty())
            return std::nullopt;
        auto &into = stack.size() > 1 ? stack[stack.size() - 2].children : document.children;
        if (keepsApart(current.html) && !into.empty() && !endsInBlank(into.back()))
            into.push_back(textNode(" "));
        finishElement(current, fetchEmbed_, into);
        stack.pop_back();
    }
}

BodyNode DocumentBuilder::finish()
{
    walk_->stack.clear();
    std::vector<BodyNode> nodes;
    finishElement(walk_->document, fetchEmbed_, nodes);
    return std::move(nodes.front());
}

std::variant<BodyNode, Error> DocumentBuilder::htmlToBodyNodes(const GumboNode *body, const EmbedFetcher &fetchEmbed)
{
    DocumentBuilder builder(fetchEmbed);
    if (auto refused = builder.add(body))
        return std::move(*refused);
    return builder.finish();
}

} // namespace scrivo
