#pragma once

#include <cmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scrivo {

// The memory of one Markdown parse, handed to cmark as its allocator. cmark
// makes a node, and often a text, for every block and every span: for a long
// post hundreds of thousands of small blocks, which the heap interleaves with
// the document built beside them and then has to sort out again block by
// block. Here they are cut in order from chunks of the heap. While the text
// is parsed, a block given back (a delimiter, a text node merged into
// another) serves the next block of its size, as the heap would; once the
// tree is made, a chunk goes back to the heap as soon as the last block cut
// from it is freed: the tree is freed a run of top-level blocks at a time, in
// the order it was made, so the chunks empty in turn and the memory the runs
// no longer need serves the document. What cmark grows as it goes (the text
// of a block being read, rendered HTML) comes from the heap block by block.
//
// cmark's allocator takes no context, so the arena serves the thread that
// made it, until it is destroyed; every tree made with `mem()` must be freed
// before that, and so must the text cmark_render_html gives for such a tree
// (with `mem()->free`, which is where cmark took it from).
class CmarkArena {
public:
    CmarkArena();
    CmarkArena(const CmarkArena &) = delete;
    CmarkArena &operator=(const CmarkArena &) = delete;
    ~CmarkArena();

    // The allocator for cmark, serving the arena of the calling thread.
    static cmark_mem *mem();

    // The tree is made: from now on a chunk goes back to the heap once
    // every block cut from it is freed.
    void parsed();

private:
    // Larger blocks come from the heap each.
    static constexpr std::size_t largeBlock = 4096;
    static constexpr std::size_t chunkBytes = 64 * 1024;
    static constexpr std::size_t blockAlignment = alignof(void *);

    struct Chunk {
        std::byte *bytes;
        std::size_t live;
    };

    void *allocate(std::size_t size);
    void *resize(void *block, std::size_t size);
    void release(void *block);

    static void *callocate(std::size_t count, std::size_t size);
    static void *reallocate(void *block, std::size_t size);
    static void deallocate(void *block);

    std::vector<Chunk> chunks_;
    std::byte *next_ = nullptr;
    std::size_t left_ = 0;
    // While parsing, the blocks given back, by size.
    bool parsing_ = true;
    std::array<void *, largeBlock / blockAlignment> given_{};
    CmarkArena *previous_ = nullptr;
};

} // namespace scrivo
