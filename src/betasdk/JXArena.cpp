#include "betasdk/JXArena.h"

#include <cstdlib>

namespace mv::betasdk {

namespace {

// Counted down by every object given back and, once, by the arena for the objects it did not cut
// from the block, so that cutting an object needs no atomic step.
constexpr int64_t kUncut = int64_t(1) << 40;

constexpr size_t roundUp(size_t size) {
    return (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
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
        void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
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
        std::free(block_);
    }
    block_ = nullptr;
}

void JXArena::release(void* object) {
    auto* block = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kBlockSize - 1));
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        std::free(block);
    }
}

}  // namespace mv::betasdk
