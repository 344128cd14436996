#pragma once

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace scrivo {

// The memory of one HTML parse, handed to gumbo as its allocator. The parser
// makes hundreds of thousands of small blocks (a node, a text, a vector of
// one child) for a long post: here they are cut from a few large chunks,
// without the allocator's per-block overhead, and all freed at once with the
// arena instead of by a walk over the tree. A small block the parser gives
// back is not reused: what it frees while parsing is a small share of what
// it keeps. Large blocks (the growing child vectors and text buffers of long
// paragraphs) come from the heap and go back to it when the parser frees
// them, so the waste stays a fraction of the tree. A long text is parsed a
// run of blocks at a time into one arena, reset between runs, so that its
// chunks serve every run. They are mapped from the system rather than taken
// from the heap, and go back to it whole: in the heap they would leave holes
// that the document built beside them splinters. The chunks of a finished
// parse, up to a bound, are kept for the thread's next one rather than
// unmapped: a save follows a save, and a chunk mapped anew costs a page
// fault for every page of it (what the parser's tree takes, some megabytes,
// again at every save), and its unmapping a flush of the address cache.
class HtmlParseArena {
public:
    HtmlParseArena() = default;
    HtmlParseArena(const HtmlParseArena &) = delete;
    HtmlParseArena &operator=(const HtmlParseArena &) = delete;
    ~HtmlParseArena();

    // `options` with this arena as its allocator.
    GumboOptions options(GumboOptions options);

    void *allocate(std::size_t size);
    void deallocate(void *block);
    // Frees every block at once; the chunks stay for the next parse.
    void reset();

private:
    // Blocks of at least this size come from the heap.
    static constexpr std::size_t largeBlock = 2048;
    static constexpr std::size_t firstChunk = 16 * 1024;
    static constexpr std::size_t largestChunk = 1024 * 1024;

    // Bytes of chunks a thread keeps between parses: what a text parsed a
    // run at a time takes.
    static constexpr std::size_t keptChunkBytes = 4 * 1024 * 1024;

    struct Chunk {
        std::byte *bytes;
        std::size_t size;
    };
    // The thread's chunks kept from finished parses, the smallest last.
    static std::vector<Chunk> &spareChunks();
    std::vector<Chunk> chunks_;
    // The chunks in use since the last reset, the last of them being cut.
    std::size_t inUse_ = 0;
    std::byte *next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t nextChunkSize_ = firstChunk;
    std::unordered_set<void *> large_;
    // Bounds of the large blocks' addresses, while there are any.
    std::uintptr_t lowestLarge_ = 0;
    std::uintptr_t highestLarge_ = 0;
};

} // namespace scrivo
