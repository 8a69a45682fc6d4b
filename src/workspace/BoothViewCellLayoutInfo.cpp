/*
 * Writes a card's record to a keyed archive, reads it back and judges whether the result can be
 * used. encodeWithCoder and initWithCoder share one set of keys, so a key changed in one must
 * change in the other. Reading accepts whatever the archive holds; isUsable is the separate check
 * a caller makes afterwards.
 */
#include "workspace/BoothViewCellLayoutInfo.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/GeometryCoding.h"

#include <cmath>
#include <initializer_list>
#include <mutex>

namespace mv {

namespace {

constexpr float kLargestCoordinate = 100000;
constexpr int kPinCount = 5;
constexpr int kTapeCount = 4;

bool inRange(float v) { return std::isfinite(v) && std::fabs(v) <= kLargestCoordinate; }

bool usableTransform(const CGAffineTransform& t) {
    for (float v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!inRange(v)) return false;
    // A transform that squeezes the card to a line or a point cannot be undone by the next move.
    double determinant = double(t.a) * t.d - double(t.b) * t.c;
    // A lifted card's scale of 1.3 gives 1.3 × 1.3 = 1.69 and passes; a scale of 0.0005 gives
    // 0.00000025 and is refused. The sign is dropped, so a mirrored card passes too.
    return std::fabs(determinant) > 1e-6;
}

}  // namespace

void BoothViewCellLayoutInfo::registerForArchives() {
    static std::once_flag once;
    // Later calls return without registering again, and a call made during the first one waits for
    // it to finish.
    std::call_once(once, [] { registerCodingClass<BoothViewCellLayoutInfo>("BoothViewCellLayoutInfo"); });
}

bool BoothViewCellLayoutInfo::isHolderImageName(const std::string& name) {
    // The whole name must match: "pin5.png" passes, "pin6.png" and "pin05.png" do not. A new
    // picture needs its count raised, or records naming it are refused.
    for (int i = 1; i <= kPinCount; ++i)
        if (name == "pin" + std::to_string(i) + ".png") return true;
    for (int i = 1; i <= kTapeCount; ++i)
        if (name == "tape" + std::to_string(i) + ".png") return true;
    return false;
}

bool BoothViewCellLayoutInfo::isUsable() const {
    const CGRect& f = originalFrame;
    for (float v : {f.origin.x, f.origin.y, f.size.width, f.size.height, holderYOffset, holderViewRotation,
                    cellViewRotation_})
        if (!inRange(v)) return false;
    if (!(f.size.width > 0) || !(f.size.height > 0)) return false;
    return usableTransform(originalTransform) && usableTransform(originalTransformUnscaled) &&
           isHolderImageName(holderImageName);
}

void BoothViewCellLayoutInfo::encodeWithCoder(KeyedArchiver& coder) const {
    encodeCGRect(coder, originalFrame, "originalFrame");
    encodeCGAffineTransform(coder, originalTransform, "originalTransform");
    encodeCGAffineTransform(coder, originalTransformUnscaled, "originalTransformUnscaled");
    coder.encodeFloat(holderYOffset, "holderYOffset");
    coder.encodeInt32(holderType, "holderType");
    coder.encodeFloat(holderViewRotation, "holderViewRotation");
    coder.encodeObject(Value(holderImageName), "holderImageName");
    coder.encodeFloat(cellViewRotation_, "cellViewRotation");
}

void BoothViewCellLayoutInfo::initWithCoder(KeyedUnarchiver& coder) {
    originalFrame = decodeCGRectForKey(coder, "originalFrame");
    originalTransform = decodeCGAffineTransformForKey(coder, "originalTransform");
    originalTransformUnscaled = decodeCGAffineTransformForKey(coder, "originalTransformUnscaled");
    holderYOffset = coder.decodeFloatForKey("holderYOffset");
    holderType = coder.decodeInt32ForKey("holderType");
    holderViewRotation = coder.decodeFloatForKey("holderViewRotation");
    Value name = coder.decodeValueForKey("holderImageName");
    // A name that is not a string becomes empty, which isHolderImageName refuses, so isUsable then
    // rejects the record.
    holderImageName = name.getString() ? *name.getString() : std::string();
    cellViewRotation_ = coder.decodeFloatForKey("cellViewRotation");
}

}  // namespace mv
