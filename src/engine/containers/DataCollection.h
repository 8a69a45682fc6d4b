// The engine's general container: an ordered list of items, each a vector of mItemSize doubles,
// kept row-major in one buffer (value j of item i at i * mItemSize + j).
#pragma once

#include "engine/containers/ItemStorage.h"
#include "engine/core/EngineAssert.h"

namespace mv::engine {

class ColorSpaceStruct;

// Deletes a collection's description where its class is complete (the description's own
// matrices are collections).
struct DescriptionDeleter {
    void operator()(ColorSpaceStruct* description) const;
};

class cDataCollection : public ItemStorage<double> {
public:
    // The colour space of the items, owned; null when none. Copies clone it.
    std::unique_ptr<ColorSpaceStruct, DescriptionDeleter> mDescription;

    // Room for numItems items copied from data; with null data the buffer is cleared and the
    // collection starts empty.
    cDataCollection(int numItems, int itemSize, const double* data);
    // numItems items whose values are not initialised.
    cDataCollection(int numItems, int itemSize);
    cDataCollection() = default;
    cDataCollection(const cDataCollection& other);
    cDataCollection& operator=(const cDataCollection& other);
    virtual ~cDataCollection();

    // Re-shapes through the virtual resize, then copies the source's values.
    int CopyFrom(const cDataCollection& source);
    // Keeps the buffer when it is large enough (values stay in place), else replaces it with an
    // uninitialised one. Raises the allocation failure, leaving the collection empty.
    virtual int resize(int numItems, int itemSize);
    // 0, or 2 when the buffer cannot grow (the collection is then unchanged).
    int addItem(const double* item);
    int SetData(int numItems, int itemSize, const double* data);
    // Attaches a clone of the description, replacing the collection's own.
    void SetDescription(const ColorSpaceStruct& description);

    double* GetItem(int itemNum) {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0), "dataColection", 68);
        return mData.get() + static_cast<std::size_t>(itemNum) * mItemSize;
    }
    const double* GetItem(int itemNum) const {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0), "dataColection", 68);
        return mData.get() + static_cast<std::size_t>(itemNum) * mItemSize;
    }
    double GetItem(int itemNum, int elementNumber) const {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0) && (elementNumber < mItemSize) && (elementNumber >= 0),
                      "dataColection", 72);
        return mData[flat(itemNum, elementNumber)];
    }
    void CopyFromItem(int itemNum, double* destination) const {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0), "dataColection", 86);
        copyValues(destination, mData.get() + flat(itemNum, 0), static_cast<std::size_t>(mItemSize));
    }
    void SetItem(int itemNum, int elementNumber, double value) {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0) && (elementNumber < mItemSize) && (elementNumber >= 0),
                      "dataColection", 96);
        mData[flat(itemNum, elementNumber)] = value;
    }
    void SetItem(int itemNum, const double* item) {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0), "dataColection", 100);
        copyValues(mData.get() + flat(itemNum, 0), item, static_cast<std::size_t>(mItemSize));
    }
    double& operator()(int itemNum, int elementNumber) {
        ENGINE_ASSERT((itemNum < mNumItems) && (itemNum >=0) && (elementNumber < mItemSize) && (elementNumber >= 0),
                      "dataColection", 201);
        return mData[flat(itemNum, elementNumber)];
    }
    double& operator[](int position) {
        ENGINE_ASSERT((position < mNumItems*mItemSize) && (position >= 0), "dataColection", 197);
        return mData[static_cast<std::size_t>(position)];
    }
    double operator[](int position) const {
        ENGINE_ASSERT(position < mNumItems*mItemSize, "dataColection", 205);
        // A negative position would read before the buffer.
        ENGINE_ASSERT(position >= 0, "dataColection", 205);
        return mData[static_cast<std::size_t>(position)];
    }

protected:
    // A clone of the source's description replaces the own one; without one the own one stays.
    void copyDescriptionFrom(const cDataCollection& source);

    std::size_t flat(int itemNum, int elementNumber) const {
        return static_cast<std::size_t>(itemNum) * mItemSize + elementNumber;
    }
};

}  // namespace mv::engine
