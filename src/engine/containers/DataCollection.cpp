/*
 * Gives the double container its deep copies, its description handling and its response to a
 * failed allocation. Copies bring over the values first and then clone the source's description.
 * CopyFrom and SetData change shape through the virtual resize, so a derived class can drop data
 * tied to the old contents, while constructors and operator= bypass any override.
 */
#include "engine/containers/DataCollection.h"

#include "engine/space/ColorSpaceStruct.h"

namespace mv::engine {

cDataCollection::cDataCollection(int numItems, int itemSize, const double* data) {
    initialise(numItems, itemSize, data);
}

cDataCollection::cDataCollection(int numItems, int itemSize) {
    cDataCollection::resize(numItems, itemSize);
}

cDataCollection::cDataCollection(const cDataCollection& other) : ItemStorage<double>() {
    assignItems(other);
    copyDescriptionFrom(other);
}

cDataCollection& cDataCollection::operator=(const cDataCollection& other) {
    if (this != &other) {
        assignItems(other);
        copyDescriptionFrom(other);
    }
    return *this;
}

cDataCollection::~cDataCollection() = default;

int cDataCollection::CopyFrom(const cDataCollection& source) {
    if (this == &source) return kStatusOK;
    const int status = resize(source.mNumItems, source.mItemSize);
    if (status != kStatusOK) return status;
    copyValues(mData.get(), source.mData.get(), source.valueCount());
    copyDescriptionFrom(source);
    return kStatusOK;
}

void DescriptionDeleter::operator()(ColorSpaceStruct* description) const { delete description; }

void cDataCollection::SetDescription(const ColorSpaceStruct& description) {
    // The clone is made before reset deletes the old description, so the argument may be the
    // collection's own.
    mDescription.reset(description.Clone().release());
}

void cDataCollection::copyDescriptionFrom(const cDataCollection& source) {
    if (source.mDescription) SetDescription(*source.mDescription);
}

int cDataCollection::resize(int numItems, int itemSize) {
    // reshape is noexcept and reports a failure as a status after emptying the collection; it
    // becomes an exception here, so a resize that returns gives kStatusOK.
    if (reshape(numItems, itemSize) == kStatusNoMemory) throw std::bad_alloc();
    return kStatusOK;
}

int cDataCollection::addItem(const double* item) { return append(item); }

int cDataCollection::SetData(int numItems, int itemSize, const double* data) {
    if (numItems != mNumItems || itemSize != mItemSize) {
        const int status = resize(numItems, itemSize);
        if (status != kStatusOK) return status;
    }
    copyValues(mData.get(), data, valueCount());
    return kStatusOK;
}

}  // namespace mv::engine
