#include "Uplinks/Conversion/DocumentLimits.h"

#include "Uplinks/Conversion/BodyNode.h"

#include <vector>

namespace scrivo::DocumentLimits {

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
        if (path.size() + 1 + marks > maxDepth || marks > maxOpenFormattingElements)
            return tooDeep(step);
        path.push_back({node, 0});
        node = nullptr;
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
    return tooLong(step);
}

Error tooDeep(Step step)
{
    if (step == Step::opening)
        return ScrivoError{"The post nests too deeply to be opened here."};
    return ScrivoError{"The post nests too deeply to be saved. Remove some of its nesting (quotes, lists, "
                       "formatting) and it is saved again."};
}

Error tooLong(Step step)
{
    if (step == Step::opening)
        return ScrivoError{"The post is too long to be opened here."};
    return ScrivoError{"The post is too long to be saved. Shorten it or split it into several posts and it is "
                       "saved again."};
}

} // namespace scrivo::DocumentLimits
