#include "Uplinks/Conversion/HtmlParseArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace scrivo {

namespace {

// Every structure gumbo allocates holds at most pointers and sizes.
constexpr std::size_t blockAlignment = alignof(void *);

void *allocateIn(void *arena, std::size_t size)
{
    return static_cast<HtmlParseArena *>(arena)->allocate(size);
}

void deallocateIn(void *arena, void *block)
{
    static_cast<HtmlParseArena *>(arena)->deallocate(block);
}

} // namespace

std::vector<HtmlParseArena::Chunk> &HtmlParseArena::spareChunks()
{
    struct Spare {
        std::vector<Chunk> chunks;
        ~Spare()
        {
            for (const Chunk &chunk : chunks)
                munmap(chunk.bytes, chunk.size);
        }
    };
    thread_local Spare spare;
    return spare.chunks;
}

HtmlParseArena::~HtmlParseArena()
{
    for (void *block : large_)
        std::free(block);
    std::vector<Chunk> &spare = spareChunks();
    std::size_t kept = 0;
    for (const Chunk &chunk : spare)
        kept += chunk.size;
    // The largest first, so that the next parse takes them in the order
    // this one made them.
    for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk) {
        if (kept + chunk->size <= keptChunkBytes) {
            kept += chunk->size;
            spare.push_back(*chunk);
        } else {
            munmap(chunk->bytes, chunk->size);
        }
    }
}

void HtmlParseArena::reset()
{
    for (void *block : large_)
        std::free(block);
    large_.clear();
    inUse_ = 0;
    next_ = nullptr;
    left_ = 0;
}

GumboOptions HtmlParseArena::options(GumboOptions options)
{
    options.allocator = &allocateIn;
    options.deallocator = &deallocateIn;
    options.userdata = this;
    return options;
}

void *HtmlParseArena::allocate(std::size_t size)
{
    if (size >= largeBlock) {
        void *block = std::malloc(size);
        // The parser has no way back from a missing block.
        if (!block)
            std::abort();
        large_.insert(block);
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        lowestLarge_ = large_.size() == 1 ? address : std::min(lowestLarge_, address);
        highestLarge_ = large_.size() == 1 ? address : std::max(highestLarge_, address);
        return block;
    }
    size = (std::max<std::size_t>(size, 1) + blockAlignment - 1) & ~(blockAlignment - 1);
    if (size > left_) {
        std::vector<Chunk> &spare = spareChunks();
        if (inUse_ == chunks_.size() && !spare.empty()) {
            chunks_.push_back(spare.back());
            spare.pop_back();
            nextChunkSize_ = std::min(2 * chunks_.back().size, largestChunk);
        } else if (inUse_ == chunks_.size()) {
            void *bytes = mmap(nullptr, nextChunkSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            // The parser has no way back from a missing block.
            if (bytes == MAP_FAILED)
                std::abort();
            chunks_.push_back({static_cast<std::byte *>(bytes), nextChunkSize_});
            nextChunkSize_ = std::min(2 * nextChunkSize_, largestChunk);
        }
        const Chunk &chunk = chunks_[inUse_++];
        next_ = chunk.bytes;
        left_ = chunk.size;
    }
    void *block = next_;
    next_ += size;
    left_ -= size;
    return block;
}

void HtmlParseArena::deallocate(void *block)
{
    // The parser gives back small blocks by the hundred thousand: most are
    // told apart from the large ones by their address alone.
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (!block || large_.empty() || address < lowestLarge_ || address > highestLarge_)
        return;
    const auto found = large_.find(block);
    if (found == large_.end())
        return;
    large_.erase(found);
    std::free(block);
}

} // namespace scrivo
