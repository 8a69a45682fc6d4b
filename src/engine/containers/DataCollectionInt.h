// The int twin of cDataCollection, with the same counting rules and no description: index lists
// such as the permutation of a row sort.
#pragma once

#include "engine/containers/ItemStorage.h"
#include "engine/core/EngineAssert.h"

namespace mv::engine {

class cDataCollectionInt : public ItemStorage<int> {
public:
    // Room for numItems items copied from data; with null data the buffer is cleared and the
    // collection starts empty.
    cDataCollectionInt(int numItems, int itemSize, const int* data) {
        initialise(numItems, itemSize, data);
    }
    cDataCollectionInt() = default;
    cDataCollectionInt(const cDataCollectionInt& other) : ItemStorage<int>() { assignItems(other); }
    cDataCollectionInt& operator=(const cDataCollectionInt& other) {
        if (this != &other) assignItems(other);
        return *this;
    }
    ~cDataCollectionInt() = default;

    // 0, or 2 when memory runs out (the collection is then empty).
    int resize(int numItems, int itemSize) { return reshape(numItems, itemSize); }
    // 0, or 2 when the buffer cannot grow (the collection is then unchanged).
    int addItem(const int* item) { return append(item); }

    int* GetItem(int itemNum) {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0), "dataColectionInt", 52);
        return mData.get() + static_cast<std::size_t>(itemNum) * mItemSize;
    }
    int GetItem(int itemNum, int elementNumber) const {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0), "dataColectionInt", 56);
        // The item check alone would let an element number read into another item or past the end.
        ENGINE_ASSERT((elementNumber < mItemSize) && (elementNumber >= 0), "dataColectionInt", 56);
        return mData[static_cast<std::size_t>(itemNum) * mItemSize + elementNumber];
    }
    void SetItem(int itemNum, int elementNumber, int value) {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0), "dataColectionInt", 60);
        ENGINE_ASSERT((elementNumber < mItemSize) && (elementNumber >= 0), "dataColectionInt", 60);
        mData[static_cast<std::size_t>(itemNum) * mItemSize + elementNumber] = value;
    }
    int& operator[](int position) {
        ENGINE_ASSERT((position < mNumItems*mItemSize) && (position >= 0), "dataColectionInt", 98);
        return mData[static_cast<std::size_t>(position)];
    }
};

}  // namespace mv::engine
