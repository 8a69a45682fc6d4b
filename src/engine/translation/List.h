// The engine's growable list of pointers; it does not own its elements. The array always keeps at
// least one free entry: it doubles (10 entries the first time) when only one is left.
#pragma once

#include "engine/core/EngineAssert.h"

#include <algorithm>
#include <memory>
#include <new>

namespace mv::engine {

template <class T>
class cList {
public:
    void Add(T* element) {
        if (mCapacity == 0 || mNumElements == mCapacity - 1) {
            const int capacity = mCapacity == 0 ? kFirstAllocation : mCapacity * 2;
            std::unique_ptr<T*[]> grown(new (std::nothrow) T*[capacity]);
            if (!grown) ENGINE_ASSERT(false, "listcpp", 41);
            std::copy_n(mElements.get(), mNumElements, grown.get());
            mElements = std::move(grown);
            mCapacity = capacity;
        }
        mElements[mNumElements++] = element;
    }

    T* GetItem(int itemNum) const {
        ENGINE_ASSERT((itemNum < mNumElements) && (itemNum > -1), "listcpp", 58);
        return mElements[itemNum];
    }

    // Removes the element and moves the later ones down by one.
    T* RemoveItem(int itemNum) {
        ENGINE_ASSERT((itemNum < mNumElements) && (itemNum > -1), "listcpp", 71);
        T* element = mElements[itemNum];
        std::copy(mElements.get() + itemNum + 1, mElements.get() + mNumElements, mElements.get() + itemNum);
        --mNumElements;
        return element;
    }

    int GetNumberOfItems() const { return mNumElements; }
    int capacity() const { return mCapacity; }

private:
    static constexpr int kFirstAllocation = 10;
    std::unique_ptr<T*[]> mElements;
    int mNumElements = 0;
    int mCapacity = 0;
};

}  // namespace mv::engine
