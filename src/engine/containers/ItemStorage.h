// The counting and growth rules shared by the engine's double and int collections: items of
// mItemSize values kept row-major in one buffer that grows by doubling and never shrinks.
#pragma once

#include "engine/core/Status.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace mv::engine {

template <class T>
class ItemStorage {
public:
    int mNumItems = 0;
    int mItemSize = 0;
    int mCapacity = 0;
    std::unique_ptr<T[]> mData;

    std::size_t valueCount() const {
        return static_cast<std::size_t>(mNumItems) * static_cast<std::size_t>(mItemSize);
    }

protected:
    ItemStorage() = default;
    ~ItemStorage() = default;

    // Room for numItems items, copied from data; without data the buffer is cleared and the
    // collection starts empty, so the call only reserves room. Raises the allocation failure with
    // every count at 0.
    void initialise(int numItems, int itemSize, const T* data) {
        numItems = std::max(numItems, 0);
        itemSize = std::max(itemSize, 0);
        if (numItems >= 1) {
            const std::size_t count = static_cast<std::size_t>(numItems) * itemSize;
            mData.reset(new T[count]);
            if (data != nullptr) {
                copyValues(mData.get(), data, count);
            } else {
                std::fill_n(mData.get(), count, T{});
            }
        }
        mNumItems = data != nullptr ? numItems : 0;
        mItemSize = itemSize;
        mCapacity = numItems;
    }

    // Re-shapes in place when the buffer is large enough (values stay where they lie), else
    // replaces it with an uninitialised one. On memory failure the collection is left empty.
    int reshape(int numItems, int itemSize) noexcept {
        // Negative counts would let the flat accessors address a buffer that does not exist.
        numItems = std::max(numItems, 0);
        itemSize = std::max(itemSize, 0);
        if (numItems == mNumItems && itemSize == mItemSize) return kStatusOK;
        const long long held = static_cast<long long>(mCapacity) * mItemSize;
        const long long wanted = static_cast<long long>(numItems) * itemSize;
        if (held >= wanted) {
            mCapacity = itemSize == 0 ? 0 : static_cast<int>(held / itemSize);
            mNumItems = numItems;
            mItemSize = itemSize;
            return kStatusOK;
        }
        mData.reset();
        if (numItems >= 1) {
            mData.reset(new (std::nothrow) T[static_cast<std::size_t>(wanted)]);
            if (!mData) {
                mNumItems = mItemSize = mCapacity = 0;
                return kStatusNoMemory;
            }
        }
        mNumItems = numItems;
        mItemSize = itemSize;
        mCapacity = numItems;
        return kStatusOK;
    }

    // Appends one item, doubling the capacity (10 items the first time) when it is full. A failed
    // allocation leaves the collection as it was.
    int append(const T* item) noexcept {
        if (mCapacity == 0 || mNumItems >= mCapacity) {
            const int capacity = mCapacity == 0 ? 10 : 2 * mCapacity;
            std::unique_ptr<T[]> grown(
                new (std::nothrow) T[static_cast<std::size_t>(capacity) * mItemSize]);
            if (!grown) return kStatusNoMemory;
            copyValues(grown.get(), mData.get(), valueCount());
            mData = std::move(grown);
            mCapacity = capacity;
        }
        copyValues(mData.get() + valueCount(), item, static_cast<std::size_t>(mItemSize));
        ++mNumItems;
        return kStatusOK;
    }

    // Exact copy of the items in use; the capacity becomes the item count.
    void assignItems(const ItemStorage& source) {
        std::unique_ptr<T[]> values(new T[source.valueCount()]);
        copyValues(values.get(), source.mData.get(), source.valueCount());
        mData = std::move(values);
        mNumItems = source.mNumItems;
        mItemSize = source.mItemSize;
        mCapacity = source.mNumItems;
    }

    static void copyValues(T* to, const T* from, std::size_t count) {
        if (count != 0) std::memcpy(to, from, count * sizeof(T));
    }
};

}  // namespace mv::engine
