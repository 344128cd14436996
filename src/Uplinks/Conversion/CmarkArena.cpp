/*
 * Implements the arena behind cmark's context-free allocator callbacks. Every block carries a
 * header naming its chunk and rounded size. Small blocks are cut in order from 64 KiB chunks or,
 * while parsing, taken back from a per-size free list; large blocks and resized blocks come from
 * malloc with a `fromHeap` header. The thread_local `current` pointer routes the static callbacks
 * to the innermost live arena, and construction and destruction nest it like a stack, so arenas on
 * one thread must be destroyed in reverse order of creation.
 */
#include "Uplinks/Conversion/CmarkArena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace scrivo {

namespace {

// The innermost arena of this thread; each arena restores the one before it when destroyed.
thread_local CmarkArena *current = nullptr;

// Before every block: the chunk it was cut from (or `fromHeap`) and, for a
// block cut from a chunk, its size.
struct Header {
    std::uint32_t chunk;
    std::uint32_t size;
};

// A heap block's size is left 0: realloc and free need none, and resize copies only from chunk
// blocks.
constexpr std::uint32_t fromHeap = std::numeric_limits<std::uint32_t>::max();

Header *headerOf(void *block)
{
    return static_cast<Header *>(block) - 1;
}

void *heapBlock(std::size_t size)
{
    void *bytes = std::malloc(sizeof(Header) + size);
    // cmark has no way back from a missing block.
    if (!bytes)
        std::abort();
    auto *header = static_cast<Header *>(bytes);
    header->chunk = fromHeap;
    header->size = 0;
    return header + 1;
}

} // namespace

CmarkArena::CmarkArena()
    : previous_(current)
{
    current = this;
}

CmarkArena::~CmarkArena()
{
    for (const Chunk &chunk : chunks_)
        std::free(chunk.bytes);
    current = previous_;
}

cmark_mem *CmarkArena::mem()
{
    static cmark_mem arenaMem{&callocate, &reallocate, &deallocate};
    return &arenaMem;
}

void CmarkArena::parsed()
{
    parsing_ = false;
    // What was given back and not taken again is simply left where it is.
    given_.fill(nullptr);
    // Every empty chunk but the last is freed; the last is still being cut.
    for (std::size_t i = 0; i + 1 < chunks_.size(); ++i)
        if (chunks_[i].live == 0 && chunks_[i].bytes) {
            std::free(chunks_[i].bytes);
            chunks_[i].bytes = nullptr;
        }
}

void *CmarkArena::allocate(std::size_t size)
{
    if (size >= largeBlock)
        return heapBlock(size);
    // Zero counts as one, then rounds up to the alignment: with 8-byte alignment, a 13-byte
    // request takes 16 bytes and free-list slot 2.
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + blockAlignment - 1) & ~(blockAlignment - 1);
    void *&given = given_[rounded / blockAlignment];
    if (given) {
        void *block = given;
        // The first word of a given-back block links to the next one of its size.
        given = *static_cast<void **>(block);
        ++chunks_[headerOf(block)->chunk].live;
        return block;
    }
    const std::size_t needed = sizeof(Header) + rounded;
    // The rest of the old chunk, too short for this block, is left unused.
    if (needed > left_) {
        auto *bytes = static_cast<std::byte *>(std::malloc(chunkBytes));
        if (!bytes)
            std::abort();
        chunks_.push_back({bytes, 0});
        next_ = bytes;
        left_ = chunkBytes;
    }
    auto *header = reinterpret_cast<Header *>(next_);
    header->chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
    header->size = static_cast<std::uint32_t>(rounded);
    ++chunks_.back().live;
    next_ += needed;
    left_ -= needed;
    return header + 1;
}

void *CmarkArena::resize(void *block, std::size_t size)
{
    // A null block is a fresh allocation, as with realloc.
    if (!block)
        return heapBlock(size);
    Header *header = headerOf(block);
    if (header->chunk == fromHeap) {
        void *bytes = std::realloc(header, sizeof(Header) + size);
        if (!bytes)
            std::abort();
        return static_cast<Header *>(bytes) + 1;
    }
    // A chunk block cannot grow in place, so it moves to the heap, copying at most its old rounded
    // size.
    void *moved = heapBlock(size);
    std::memcpy(moved, block, std::min<std::size_t>(header->size, size));
    release(block);
    return moved;
}

void CmarkArena::release(void *block)
{
    if (!block)
        return;
    Header *header = headerOf(block);
    if (header->chunk == fromHeap) {
        std::free(header);
        return;
    }
    Chunk &chunk = chunks_[header->chunk];
    --chunk.live;
    if (parsing_) {
        void *&given = given_[header->size / blockAlignment];
        *static_cast<void **>(block) = given;
        given = block;
        return;
    }
    // The chunk being cut stays for the blocks still to come.
    if (chunk.live == 0 && header->chunk + 1 != chunks_.size()) {
        std::free(chunk.bytes);
        chunk.bytes = nullptr;
    }
}

void *CmarkArena::callocate(std::size_t count, std::size_t size)
{
    // An overflowing product aborts rather than wrapping into a small block.
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size)
        std::abort();
    void *block = current->allocate(count * size);
    std::memset(block, 0, count * size);
    return block;
}

void *CmarkArena::reallocate(void *block, std::size_t size)
{
    return current->resize(block, size);
}

void CmarkArena::deallocate(void *block)
{
    current->release(block);
}

} // namespace scrivo
