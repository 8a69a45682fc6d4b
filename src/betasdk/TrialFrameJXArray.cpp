/*
 * Keeps a vector of shared object references behind bounds and nil checks, with one counter,
 * mutations_, serving both as the change count and as the mark of mutability. JKArrayCreate takes
 * over a finished member list. After that the changing methods test mutability first, then their
 * arguments, then change the vector and advance the counter last. Reading, comparing and
 * converting walk the members in order.
 */
#include "betasdk/TrialFrameJXArray.h"

#include "betasdk/JXCollectionErrors.h"
#include "platform/foundation/Exception.h"

namespace mv::betasdk {

JXArrayRef JKArrayCreate(std::vector<JXRef> members, bool isMutable, JXArena* arena) {
    members.shrink_to_fit();
    // allocate_shared puts the array object and its reference counts in the arena; the vector's
    // slots still come from the ordinary heap.
    if (arena != nullptr)
        return std::allocate_shared<TrialFrameJXArray>(JXArenaAllocator<TrialFrameJXArray>(*arena),
                                                       TrialFrameJXArray::Token{}, std::move(members), isMutable);
    return std::make_shared<TrialFrameJXArray>(TrialFrameJXArray::Token{}, std::move(members), isMutable);
}

const JXRef& TrialFrameJXArray::objectAtIndex(size_t index) const {
    if (index >= count()) jx_raiseBeyondBounds(className(), "objectAtIndex:", index, count());
    return objects_[index];
}

void TrialFrameJXArray::getObjects(JXRef* buffer, size_t location, size_t length) const {
    const size_t end = location + length;
    // The sum can wrap: location 2 with the largest size_t gives 1, which would pass the bounds
    // check further down. A wrap shows as an end before location.
    if (end < location) jx_raiseBeyondBounds(className(), "getObjects:range:", location, count());
    if (buffer == nullptr && end > 0)
        throw mv::Exception(mv::kRangeException, std::string("*** -[") + className() +
                                                     " getObjects:range:]: pointer to objects array is NULL but "
                                                     "range length is " +
                                                     std::to_string(end));
    if (location > count() || end > count()) jx_raiseBeyondBounds(className(), "getObjects:range:", end, count());
    for (size_t i = 0; i < length; ++i) buffer[i] = objects_[location + i];
}

void TrialFrameJXArray::checkMutable(const char* selector) const {
    // Zero means immutable, so the counter must step over 0 when it wraps, or a mutable array
    // would be refused here.
    if (mutations_ == 0) jx_raiseMutatingImmutable(className(), selector);
}

void TrialFrameJXArray::insertObject(JXRef object, size_t index) {
    checkMutable("insertObject:atIndex:");
    if (!object) jx_raiseInvalidArgument(className(), "insertObject:atIndex:", "attempt to insert nil");
    // An index equal to count() appends, hence the reported bound of count() + 1.
    if (index > count()) jx_raiseBeyondBounds(className(), "insertObject:atIndex:", index, count() + 1);
    // Grows in steps of 16 slots, as the member array is sized exactly when built.
    if (count() + 1 >= objects_.capacity()) objects_.reserve(objects_.capacity() + 16);
    objects_.insert(objects_.begin() + long(index), std::move(object));
    jx_advanceMutations(mutations_);
}

void TrialFrameJXArray::removeObjectAtIndex(size_t index) {
    checkMutable("removeObjectAtIndex:");
    if (index >= count()) jx_raiseBeyondBounds(className(), "removeObjectAtIndex:", index, count());
    objects_.erase(objects_.begin() + long(index));
    jx_advanceMutations(mutations_);
}

void TrialFrameJXArray::replaceObjectAtIndex(size_t index, JXRef object) {
    checkMutable("replaceObjectAtIndex:withObject:");
    if (!object) jx_raiseInvalidArgument(className(), "replaceObjectAtIndex:withObject:", "attempt to insert nil");
    if (index >= count()) jx_raiseBeyondBounds(className(), "replaceObjectAtIndex:withObject:", index, count());
    objects_[index] = std::move(object);
    jx_advanceMutations(mutations_);
}

JXRef TrialFrameJXArray::copy() {
    if (!isMutable()) return shared_from_this();
    // Copies the references, not the members: both arrays share them, and a mutable member stays
    // mutable in the copy.
    return JKArrayCreate(objects_, false);
}

std::string TrialFrameJXArray::description() const {
    std::string out = "(";
    // The separator goes before each member but the first, so an empty array gives ().
    for (size_t i = 0; i < count(); ++i) out += (i ? ", " : "") + objects_[i]->description();
    return out + ")";
}

bool TrialFrameJXArray::isEqual(const JXObject& other) const {
    if (other.kind() != JXKind::Array) return false;
    // The cast relies on the kind test above.
    const auto& a = static_cast<const TrialFrameJXArray&>(other);
    if (a.count() != count()) return false;
    for (size_t i = 0; i < count(); ++i)
        if (!objects_[i]->isEqual(*a.objects_[i])) return false;
    return true;
}

mv::Value TrialFrameJXArray::toValue() const {
    mv::Value::Array out;
    out.reserve(count());
    for (const JXRef& o : objects_) out.push_back(o->toValue());
    return mv::Value(std::move(out));
}

}  // namespace mv::betasdk
