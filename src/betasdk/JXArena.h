#pragma once
// Memory for the strings and numbers the decoder makes: blocks of 16 KiB cut into objects in
// order and given back whole once every object cut from them is gone (up to 4 MiB of such blocks
// wait for the next document), so that a decoded document costs a few allocations instead of one
// per value. The objects are ordinary shared objects: they may outlive the decoder and die on any
// thread. The price is that one surviving object keeps its whole block.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace mv::betasdk {

class JXArena {
public:
    static constexpr size_t kBlockSize = 16 * 1024;
    // Larger objects are taken from the heap as usual.
    static constexpr size_t kLargest = 1024;

    JXArena() = default;
    ~JXArena();
    JXArena(const JXArena&) = delete;
    JXArena& operator=(const JXArena&) = delete;

    // Room for an object of `size` bytes (at most kLargest), aligned for any object.
    void* allocate(size_t size);
    // Gives back an object's room; the block goes when it was the last object of a full block.
    static void release(void* object);

private:
    struct Block;
    void retire();

    Block* block_ = nullptr;
    size_t used_ = 0;     // bytes of the block handed out, header included
    int64_t objects_ = 0;  // objects cut from the block
};

// The allocator that std::allocate_shared takes, so that an object and its counts share one
// piece of a block.
template <class T>
class JXArenaAllocator {
public:
    using value_type = T;

    explicit JXArenaAllocator(JXArena& arena) : arena_(&arena) {}
    template <class U>
    JXArenaAllocator(const JXArenaAllocator<U>& other) : arena_(other.arena_) {}

    T* allocate(size_t n) {
        const size_t size = n * sizeof(T);
        if (size > JXArena::kLargest || alignof(T) > alignof(std::max_align_t))
            return static_cast<T*>(::operator new(size));
        return static_cast<T*>(arena_->allocate(size));
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) > JXArena::kLargest || alignof(T) > alignof(std::max_align_t)) ::operator delete(p);
        else JXArena::release(p);
    }

    template <class U>
    bool operator==(const JXArenaAllocator<U>& other) const { return arena_ == other.arena_; }

private:
    template <class U>
    friend class JXArenaAllocator;
    JXArena* arena_;
};

}  // namespace mv::betasdk
