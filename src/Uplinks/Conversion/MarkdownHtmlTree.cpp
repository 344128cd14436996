#include "Uplinks/Conversion/MarkdownHtmlTree.h"

#include "Uplinks/Conversion/DocumentLimits.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace scrivo {

namespace {

// Well inside HtmlNestingGuard's bounds: a document near them goes through
// the guard itself, which alone decides how such a text fails. The guard's
// sums (elements rebuilt, bytes of HTML) are estimated from above, so a text
// within the estimates is within the guard's bounds too.
constexpr int maxBlockDepth = 200;
constexpr int maxFormattingDepth = 8;
constexpr std::size_t maxRebuiltEstimate = DocumentLimits::maxRebuiltElements;
constexpr std::size_t maxHtmlBytesEstimate = 4 * DocumentLimits::maxTextBytes;
// The longest tag cmark writes around a node, its attributes' values aside.
constexpr std::size_t maxTagBytes = 32;

// The bytes cmark leaves unescaped in a link or image address; "&" and "'"
// it writes as character references, which gumbo reads back.
bool keptInAddress(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::strchr("!#$%&'()*+,-./:;=?@_~", c) != nullptr && c != 0;
}

std::string escapedAddress(const char *url)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char *p = url; p && *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (keptInAddress(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string_view literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? std::string_view(literal) : std::string_view();
}

// Bytes of characters gumbo may read differently from how they are written:
// carriage returns, control characters, and the lead bytes of C1 controls,
// noncharacters and characters past the first plane.
// By table: every byte of every text passes through it.
bool mayChangeWhenRead(unsigned char c)
{
    static constexpr auto changing = [] {
        std::array<bool, 256> table{};
        for (unsigned b = 0; b < 256; ++b)
            table[b] = (b < 0x20 && b != '\t' && b != '\n' && b != '\f') || b == 0x7f || b == 0xc2 || b == 0xef || b >= 0xf0;
        return table;
    }();
    return changing[c];
}

// Characters gumbo reads as U+FFFD, as its input decoder lists them.
bool readAsReplacement(char32_t c)
{
    return (c >= 0x1 && c <= 0x8) || c == 0xb || (c >= 0xe && c <= 0x1f) || (c >= 0x7f && c <= 0x9f) ||
           (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe;
}

// The characters of `text` as gumbo reads them in HTML: a carriage return,
// alone or before a line feed, as a line feed, and control characters and
// noncharacters as U+FFFD. False, with `out` incomplete, for a text that is
// not well-formed UTF-8.
bool appendAsRead(std::string &out, std::string_view text, bool &afterCarriageReturn)
{
    if (text.empty())
        return true;
    const bool plain = !(afterCarriageReturn && text[0] == '\n') &&
                       std::none_of(text.begin(), text.end(),
                                    [](char c) { return mayChangeWhenRead(static_cast<unsigned char>(c)); });
    if (plain) {
        out += text;
        afterCarriageReturn = false;
        return true;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                           : lead >= 0xf0 && lead < 0xf5                      ? 4
                                                                              : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t c = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3f);
        }
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (overlong || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        const bool lineFeedAfterReturn = c == '\n' && afterCarriageReturn;
        afterCarriageReturn = c == '\r';
        if (c == '\r')
            out += '\n';
        else if (readAsReplacement(c))
            out += "\xef\xbf\xbd";
        else if (!lineFeedAfterReturn)
            out.append(text.substr(i, length));
        i += length;
    }
    return true;
}

// The length of a written HTML comment that gumbo ends where cmark does, at
// its one "-->", followed by at most a line feed; 0 for any other HTML.
std::size_t plainCommentLength(std::string_view html)
{
    constexpr std::string_view open = "<!--", close = "-->";
    const std::size_t length = html.size() > 0 && html.back() == '\n' ? html.size() - 1 : html.size();
    if (length < open.size() + close.size() || html.substr(0, open.size()) != open ||
        html.substr(length - close.size(), close.size()) != close)
        return 0;
    const std::string_view inside = html.substr(open.size(), length - open.size() - close.size());
    const bool endsEarly = inside.starts_with(">") || inside.starts_with("->") || inside.ends_with("-") ||
                           inside.find("--") != std::string_view::npos;
    return endsEarly ? 0 : length;
}

// How many tags cmark writes for one event of a node: the guard counts the
// formatting elements open at each of them.
std::size_t tagsWritten(cmark_node_type type, bool entering)
{
    switch (type) {
    case CMARK_NODE_CODE_BLOCK:
        return 4;
    case CMARK_NODE_CODE:
        return 2;
    case CMARK_NODE_IMAGE:
        return entering ? 0 : 1;
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE:
        return 0;
    default:
        return 1;
    }
}

// The bytes cmark writes for a node's text, address, title and code
// language, estimated from above: no byte is escaped into more than six.
// The text is counted byte by byte, as six for every byte that may be
// escaped: a long post of plain prose stays well inside the estimate.
std::size_t writtenTextBytes(cmark_node *node)
{
    // By table, without a branch per byte: every text of a long post is
    // counted twice, once to choose the shortcut and once while it is made.
    static constexpr auto escapable = [] {
        std::array<unsigned char, 256> table{};
        for (const unsigned char c : std::string_view("\"&<>'/"))
            table[c] = 1;
        return table;
    }();
    const std::string_view literal = literalOf(node);
    std::size_t escaped = 0;
    for (const char c : literal)
        escaped += escapable[static_cast<unsigned char>(c)];
    std::size_t bytes = literal.size() + 5 * escaped;
    std::size_t others = 0;
    for (const char *part : {cmark_node_get_url(node), cmark_node_get_title(node), cmark_node_get_fence_info(node)})
        if (part)
            others += std::strlen(part);
    return bytes + 6 * others;
}

bool isContainer(cmark_node_type type)
{
    switch (type) {
    case CMARK_NODE_DOCUMENT: case CMARK_NODE_BLOCK_QUOTE: case CMARK_NODE_LIST: case CMARK_NODE_ITEM:
    case CMARK_NODE_HEADING: case CMARK_NODE_PARAGRAPH: case CMARK_NODE_EMPH: case CMARK_NODE_STRONG:
    case CMARK_NODE_LINK: case CMARK_NODE_IMAGE:
        return true;
    default:
        return false;
    }
}

// A paragraph directly in an item of a tight list has no element of its own.
bool inTightItem(cmark_node *paragraph)
{
    cmark_node *parent = cmark_node_parent(paragraph);
    cmark_node *grandparent = parent ? cmark_node_parent(parent) : nullptr;
    return grandparent && cmark_node_get_type(grandparent) == CMARK_NODE_LIST &&
           cmark_node_get_list_tight(grandparent);
}

} // namespace

// Follows cmark's HTML writer event by event, but adds elements and text to
// the tree where gumbo would put them instead of writing them out.
class MarkdownHtmlTreeMaker {
public:
    using Slot = MarkdownHtmlTree::Slot;

    // Makes the nodes of the blocks added next in `tree`, in a body of its
    // own; between top-level blocks nothing is open but the body.
    void startTree(MarkdownHtmlTree &tree)
    {
        tree_ = &tree;
        open_.clear();
        Slot &body = newSlot(GUMBO_NODE_ELEMENT);
        body.node.v.element.tag = GUMBO_TAG_BODY;
        open_.push_back({&body});
    }

    // Reads the blocks added next without making their nodes, to learn
    // whether the document takes the shortcut: every decision is the one
    // the maker takes while it builds.
    void startChecking()
    {
        checking_ = true;
        open_.assign(1, {&scratch_});
    }

    bool add(cmark_node *node, bool entering);

    // Every event of `block` and its descendants.
    bool addBlock(cmark_node *block)
    {
        const std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(block), &cmark_iter_free);
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE)
            if (!add(cmark_iter_get_node(iter.get()), event == CMARK_EVENT_ENTER))
                return false;
        return true;
    }

private:
    Slot &newSlot(GumboNodeType type)
    {
        Slot &slot = checking_ ? (scratch_ = Slot{}) : tree_->slots_.emplace_back();
        slot.node.type = type;
        return slot;
    }

    // The children are only counted here; complete() stores them.
    Slot &child(GumboNodeType type)
    {
        Open &parent = open_.back();
        Slot &slot = newSlot(type);
        GumboVector &children = parent.slot->node.v.element.children;
        slot.node.parent = &parent.slot->node;
        slot.node.index_within_parent = children.length++;
        parent.endsInText = type == GUMBO_NODE_TEXT;
        if (type == GUMBO_NODE_TEXT && !checking_) {
            // Only the newest text node ever grows, so each one's text
            // follows the one before in the shared buffer.
            tree_->texts_ += '\0';
            slot.textAt = tree_->texts_.size();
        }
        return slot;
    }

    Slot &element(GumboTag tag)
    {
        Slot &slot = child(GUMBO_NODE_ELEMENT);
        slot.node.v.element.tag = tag;
        slot.node.v.element.tag_namespace = GUMBO_NAMESPACE_HTML;
        tagWritten();
        inBody_ = true;
        return slot;
    }

    void openElement(GumboTag tag) { open_.push_back({&element(tag)}); }

    void close()
    {
        open_.pop_back();
        tagWritten();
    }

    void attribute(Slot &slot, const char *name, std::string value)
    {
        if (checking_)
            return;
        GumboAttribute &a = tree_->attributes_.emplace_back();
        a.attr_namespace = GUMBO_ATTR_NAMESPACE_NONE;
        a.name = name;
        a.value = tree_->values_.emplace_back(std::move(value)).c_str();
        GumboVector &attributes = slot.node.v.element.attributes;
        if (!attributes.data) {
            attributes.data = tree_->attributeLists_.emplace_back().data();
            attributes.capacity = std::tuple_size_v<std::array<void *, 2>>;
        }
        attributes.data[attributes.length++] = &a;
    }

    void tagWritten()
    {
        written_ = true;
        last_ = '>';
        afterCarriageReturn_ = false;
    }

    // Text cmark would write escaped; gumbo joins it to text just before.
    void text(std::string_view literal)
    {
        if (literal.empty())
            return;
        if (!open_.back().endsInText)
            child(GUMBO_NODE_TEXT);
        std::string &texts = checking_ ? scratchText_ : tree_->texts_;
        if (!appendAsRead(texts, literal, afterCarriageReturn_))
            unreadable_ = true;
        if (checking_)
            scratchText_.clear();
        written_ = true;
        // Escaping never writes a line feed, the one ending cr() looks for.
        last_ = literal.back();
    }

    // cmark's line break before a block, when the output does not end in one.
    void cr()
    {
        if (written_ && last_ != '\n')
            text("\n");
    }

    // An open element; text written next joins its last child when that is
    // a text.
    struct Open {
        Slot *slot;
        bool endsInText = false;
    };

    MarkdownHtmlTree *tree_ = nullptr;
    // While checking, every node is made in one place and every text
    // dropped once read.
    bool checking_ = false;
    Slot scratch_;
    std::string scratchText_;
    std::vector<Open> open_;
    bool written_ = false;
    char last_ = 0;
    bool afterCarriageReturn_ = false;
    // Gumbo opens the body at the first element.
    bool inBody_ = false;
    // A text gumbo would decode on its own terms; left to it.
    bool unreadable_ = false;

    cmark_node *plain_ = nullptr;
    std::string alt_;
    int depth_ = 0;
    int formatting_ = 0;
    std::size_t rebuilt_ = 0;
    std::size_t htmlBytes_ = 0;
};

bool MarkdownHtmlTreeMaker::add(cmark_node *node, bool entering)
{
    const cmark_node_type type = cmark_node_get_type(node);
    if (type == CMARK_NODE_CUSTOM_BLOCK || type == CMARK_NODE_CUSTOM_INLINE)
        return false;

    // What the guard would count in the HTML, over-estimated.
    if (isContainer(type))
        depth_ += entering ? 1 : -1;
    const bool formatting = type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG || type == CMARK_NODE_LINK;
    if (formatting)
        formatting_ += entering ? 1 : -1;
    // Each tag adds the formatting elements open at it: those around it,
    // and for the tags of a formatting element or of code, itself.
    const std::size_t tags = tagsWritten(type, entering);
    const bool formatsItself = formatting || type == CMARK_NODE_CODE || type == CMARK_NODE_CODE_BLOCK;
    rebuilt_ += tags * (static_cast<std::size_t>(formatting_) + (formatsItself ? 1 : 0));
    htmlBytes_ += maxTagBytes * tags + 2 + writtenTextBytes(node);
    if (depth_ > maxBlockDepth || formatting_ > maxFormattingDepth || rebuilt_ > maxRebuiltEstimate ||
        htmlBytes_ > maxHtmlBytesEstimate)
        return false;

    // Inside an image, cmark writes only the text, into the alt attribute.
    if (plain_ == node)
        plain_ = nullptr;
    if (plain_) {
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE)
            alt_ += literalOf(node);
        else if (type == CMARK_NODE_LINEBREAK || type == CMARK_NODE_SOFTBREAK)
            alt_ += ' ';
        return true;
    }

    switch (type) {
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_LIST: {
        cr();
        if (entering) {
            const bool ordered = type == CMARK_NODE_LIST && cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            openElement(type == CMARK_NODE_BLOCK_QUOTE ? GUMBO_TAG_BLOCKQUOTE
                                                       : ordered ? GUMBO_TAG_OL : GUMBO_TAG_UL);
        } else {
            close();
        }
        text("\n");
        break;
    }
    case CMARK_NODE_ITEM:
        if (entering) {
            cr();
            openElement(GUMBO_TAG_LI);
        } else {
            close();
            text("\n");
        }
        break;
    case CMARK_NODE_HEADING:
        if (entering) {
            cr();
            openElement(static_cast<GumboTag>(GUMBO_TAG_H1 + cmark_node_get_heading_level(node) - 1));
        } else {
            close();
            text("\n");
        }
        break;
    case CMARK_NODE_CODE_BLOCK:
        cr();
        openElement(GUMBO_TAG_PRE);
        openElement(GUMBO_TAG_CODE);
        text(literalOf(node));
        close();
        close();
        text("\n");
        break;
    case CMARK_NODE_THEMATIC_BREAK:
        cr();
        element(GUMBO_TAG_HR);
        text("\n");
        break;
    case CMARK_NODE_PARAGRAPH:
        if (inTightItem(node))
            break;
        if (entering) {
            cr();
            openElement(GUMBO_TAG_P);
        } else {
            close();
            text("\n");
        }
        break;
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE: {
        // A comment is the only written HTML gumbo takes as it stands, and
        // only inside the body: one before the first element goes elsewhere.
        const std::string_view html = literalOf(node);
        const std::size_t comment = plainCommentLength(html);
        if (comment == 0 || !inBody_)
            return false;
        if (type == CMARK_NODE_HTML_BLOCK)
            cr();
        child(GUMBO_NODE_COMMENT);
        tagWritten();
        text(html.substr(comment));
        if (type == CMARK_NODE_HTML_BLOCK)
            cr();
        break;
    }
    case CMARK_NODE_TEXT:
        text(literalOf(node));
        break;
    case CMARK_NODE_LINEBREAK:
        element(GUMBO_TAG_BR);
        text("\n");
        break;
    case CMARK_NODE_SOFTBREAK:
        text("\n");
        break;
    case CMARK_NODE_CODE:
        openElement(GUMBO_TAG_CODE);
        text(literalOf(node));
        close();
        break;
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
        if (entering)
            openElement(type == CMARK_NODE_EMPH ? GUMBO_TAG_EM : GUMBO_TAG_STRONG);
        else
            close();
        break;
    case CMARK_NODE_LINK:
        if (entering) {
            Slot &link = element(GUMBO_TAG_A);
            attribute(link, "href", escapedAddress(cmark_node_get_url(node)));
            open_.push_back({&link});
        } else {
            close();
        }
        break;
    case CMARK_NODE_IMAGE:
        if (entering) {
            plain_ = node;
            alt_.clear();
        } else {
            Slot &image = element(GUMBO_TAG_IMG);
            attribute(image, "src", escapedAddress(cmark_node_get_url(node)));
            std::string alt;
            bool afterCarriageReturn = false;
            if (!appendAsRead(alt, alt_, afterCarriageReturn))
                return false;
            attribute(image, "alt", std::move(alt));
        }
        break;
    default:
        break;
    }
    return !unreadable_;
}

bool MarkdownHtmlTree::suits(cmark_node *document)
{
    MarkdownHtmlTreeMaker maker;
    maker.startChecking();
    if (!maker.add(document, true))
        return false;
    for (cmark_node *block = cmark_node_first_child(document); block; block = cmark_node_next(block))
        if (!maker.addBlock(block))
            return false;
    return maker.add(document, false);
}

MarkdownHtmlTree::Runs::Runs(cmark_node *document)
    : document_(document), maker_(std::make_unique<MarkdownHtmlTreeMaker>())
{
    tree_.reset(new MarkdownHtmlTree());
    maker_->startTree(*tree_);
    ok_ = maker_->add(document, true);
}

MarkdownHtmlTree::Runs::~Runs() = default;

bool MarkdownHtmlTree::Runs::add(cmark_node *block)
{
    ok_ = ok_ && maker_->addBlock(block);
    return ok_;
}

std::size_t MarkdownHtmlTree::Runs::textBytes() const
{
    return tree_->texts_.size();
}

std::unique_ptr<MarkdownHtmlTree> MarkdownHtmlTree::Runs::take()
{
    std::unique_ptr<MarkdownHtmlTree> done = std::move(tree_);
    done->complete();
    tree_.reset(new MarkdownHtmlTree());
    maker_->startTree(*tree_);
    return done;
}

bool MarkdownHtmlTree::Runs::end()
{
    ok_ = ok_ && maker_->add(document_, false);
    return ok_;
}

void MarkdownHtmlTree::complete()
{
    std::size_t childCount = 0;
    for (const Slot &slot : slots_)
        if (slot.node.type == GUMBO_NODE_ELEMENT)
            childCount += slot.node.v.element.children.length;
    children_.resize(childCount);
    texts_ += '\0';
    std::size_t at = 0;
    for (Slot &slot : slots_) {
        if (slot.node.type == GUMBO_NODE_COMMENT) {
            // The builder makes an empty node of a comment whatever it says.
            slot.node.v.text.text = "";
        } else if (slot.node.type == GUMBO_NODE_ELEMENT) {
            GumboVector &children = slot.node.v.element.children;
            children.data = children_.data() + at;
            children.capacity = children.length;
            at += children.length;
        } else {
            slot.node.v.text.text = texts_.c_str() + slot.textAt;
        }
    }
    for (Slot &slot : slots_)
        if (slot.node.parent)
            slot.node.parent->v.element.children.data[slot.node.index_within_parent] = &slot.node;
}

const GumboNode *MarkdownHtmlTree::body() const
{
    return &slots_.front().node;
}

} // namespace scrivo
