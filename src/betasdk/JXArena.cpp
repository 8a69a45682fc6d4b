#include "betasdk/JXArena.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace mv::betasdk {

namespace {

// Counted down by every object given back and, once, by the arena for the objects it did not cut
// from the block, so that cutting an object needs no atomic step.
constexpr int64_t kUncut = int64_t(1) << 40;

constexpr size_t roundUp(size_t size) {
    return (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

// Blocks whose objects are all gone wait here for the next document instead of going back to
// malloc: a freed block coalesces into the top of the heap, which glibc then hands back to the
// system, so every large document would fault its memory in again. At most 4 MiB wait.
constexpr size_t kKeptBlocks = 256;

struct KeptBlocks {
    std::mutex mutex;
    std::vector<void*> blocks;
};

KeptBlocks& keptBlocks() {
    static KeptBlocks* kept = new KeptBlocks;  // never destroyed: objects may die after exit starts
    return *kept;
}

void* takeBlock() {
    KeptBlocks& kept = keptBlocks();
    {
        std::lock_guard lock(kept.mutex);
        if (!kept.blocks.empty()) {
            void* block = kept.blocks.back();
            kept.blocks.pop_back();
            return block;
        }
    }
    return std::aligned_alloc(JXArena::kBlockSize, JXArena::kBlockSize);
}

void giveBack(void* block) {
    KeptBlocks& kept = keptBlocks();
    {
        std::lock_guard lock(kept.mutex);
        if (kept.blocks.size() < kKeptBlocks) {
            if (kept.blocks.capacity() == 0) kept.blocks.reserve(kKeptBlocks);
            kept.blocks.push_back(block);
            return;
        }
    }
    std::free(block);
}

}  // namespace

// Blocks are aligned to their size, so an object finds its block from its own address.
struct alignas(std::max_align_t) JXArena::Block {
    std::atomic<int64_t> live{kUncut};
};

JXArena::~JXArena() { retire(); }

void* JXArena::allocate(size_t size) {
    size = roundUp(size);
    if (block_ == nullptr || used_ + size > kBlockSize) {
        retire();
        void* memory = takeBlock();
        if (memory == nullptr) throw std::bad_alloc();
        block_ = new (memory) Block;
        used_ = roundUp(sizeof(Block));
        objects_ = 0;
    }
    void* object = reinterpret_cast<unsigned char*>(block_) + used_;
    used_ += size;
    ++objects_;
    return object;
}

void JXArena::retire() {
    if (block_ == nullptr) return;
    if (block_->live.fetch_sub(kUncut - objects_, std::memory_order_acq_rel) == kUncut - objects_) {
        block_->~Block();
        giveBack(block_);
    }
    block_ = nullptr;
}

void JXArena::release(void* object) {
    auto* block = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kBlockSize - 1));
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        giveBack(block);
    }
}

}  // namespace mv::betasdk
