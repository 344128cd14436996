/*
 * Checks a document against the bounds in DocumentLimits and words the errors. `checkTree` walks
 * the tree without recursion, `checkSize` compares against the fixed text bound, `checkDocument`
 * against the largest post, and `sizeInBody` counts the JSON-escaped length. `tooDeep` and
 * `tooLong` word the errors differently for opening and saving. The largest post is atomic, so
 * tests can lower and restore it while other threads read it.
 */
#include "Uplinks/Conversion/DocumentLimits.h"

#include "Uplinks/Conversion/BodyNode.h"

#include <QCoreApplication>
#include <QLocale>

#include <atomic>
#include <string>
#include <vector>

namespace scrivo::DocumentLimits {

namespace {

// Starts at maxDocumentBytes; only the testing hooks change it.
std::atomic<std::size_t> largestPostBytes{maxDocumentBytes};

} // namespace

std::size_t largestPost()
{
    return largestPostBytes.load();
}

void setLargestPostForTesting(std::size_t bytes)
{
    largestPostBytes = bytes;
}

void resetLargestPostForTesting()
{
    largestPostBytes = maxDocumentBytes;
}

std::optional<Error> checkTree(const BodyNode &root, Step step)
{
    // The path from the root to the node being looked at: as deep as the
    // tree, however many nodes it holds.
    struct Level {
        const BodyNode *node;
        std::size_t next;
    };
    std::vector<Level> path;
    const BodyNode *node = &root;
    while (true) {
        const std::size_t marks = node->marks ? node->marks->size() : 0;
        // Each mark counts as one more level on top of the node's place in the path: the root with
        // two marks uses 3 levels, a grandchild with two marks 5.
        if (path.size() + 1 + marks > maxDepth || marks > maxOpenFormattingElements)
            return tooDeep(step);
        path.push_back({node, 0});
        node = nullptr;
        // Finds the next node in preorder: the next unvisited child of the deepest level, or else
        // that level is done and popped. An empty path means every node was checked.
        while (!path.empty() && !node) {
            Level &level = path.back();
            const auto *content = level.node->content ? &*level.node->content : nullptr;
            if (content && level.next < content->size())
                node = &(*content)[level.next++];
            else
                path.pop_back();
        }
        if (!node)
            return std::nullopt;
    }
}

std::optional<Error> checkSize(std::size_t bytes, Step step)
{
    if (bytes <= maxTextBytes)
        return std::nullopt;
    return tooLong(step, {bytes});
}

std::size_t sizeInBody(std::string_view json)
{
    std::size_t bytes = json.size();
    for (const char c : json) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            bytes += 1;
        else if (byte < 0x20)
            // \n, \t and the like take two bytes; the rest \u00XX.
            bytes += (c == '\n' || c == '\t' || c == '\r' || c == '\b' || c == '\f') ? 1 : 5;
    }
    return bytes;
}

std::optional<Error> checkDocument(std::size_t bytesInBody, Step step)
{
    if (bytesInBody <= largestPost())
        return std::nullopt;
    return tooLong(step, {bytesInBody});
}

Error tooDeep(Step step)
{
    if (step == Step::opening)
        return ScrivoError{"The post nests too deeply to be opened here."};
    return ScrivoError{"The post nests too deeply to be saved. Remove some of its nesting (quotes, lists, "
                       "formatting) and it is saved again."};
}

namespace {

// Kept apart and untranslated, so `isTooLongToOpen` can recognise the opening message by its
// start.
const char *const tooLongToOpen = "This post is too long to be opened here: ";

// Megabytes (10^6 bytes) with one decimal, rounded up so that a post past
// the bound never reads as the bound itself.
QString megabytes(std::size_t bytes)
{
    // Adding 99,999 before the integer division rounds up to tenths: 1,000,001 bytes gives 11
    // tenths, shown as "1.1".
    const double tenths = double((bytes + 99'999) / 100'000);
    return QLocale::c().toString(tenths / 10, 'f', 1);
}

QString tr(const char *text) { return QCoreApplication::translate("DocumentLimits", text); }

} // namespace

Error tooLong(Step step, PostSize size)
{
    // With `moreThan`, the size is only a lower bound, as when writing stopped early.
    const QString post = size.moreThan ? tr("more than %1 MB").arg(megabytes(size.bytes))
                                       : tr("%1 MB").arg(megabytes(size.bytes));
    const QString largest = megabytes(largestPost());
    if (step == Step::opening)
        return ScrivoError{(QString::fromUtf8(tooLongToOpen) + tr("%1, the largest is %2 MB").arg(post, largest))
                               .toStdString()};
    return ScrivoError{tr("This post is too long to be saved: %1, the largest is %2 MB. Shorten it or split it into "
                          "several posts and it is saved again.")
                           .arg(post, largest)
                           .toStdString()};
}

bool isTooLongToOpen(const Error &error)
{
    const auto *own = std::get_if<ScrivoError>(&error);
    return own && own->msg.starts_with(tooLongToOpen);
}

} // namespace scrivo::DocumentLimits
