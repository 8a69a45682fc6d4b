#pragma once
// Where and how one card of the layout board lies: its untransformed frame, the transform it
// rests with (tilt plus every move) and the one it is lifted with while dragged (scaled by 1.3,
// no tilt, plus every move), and the pin or strip of tape that holds it. The layout file keeps
// one such record per palette colour.
#include "platform/foundation/Coding.h"
#include "platform/graphics/AffineTransform.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mv {

class BoothViewCellLayoutInfo : public Coding {
public:
    enum HolderType : int32_t { kHolderPin = 0, kHolderTape = 1 };

    // Makes the class readable from archives; safe to call any number of times.
    static void registerForArchives();

    CGRect originalFrame{};
    CGAffineTransform originalTransform{};
    CGAffineTransform originalTransformUnscaled{};
    float holderYOffset = 0;
    int32_t holderType = kHolderPin;
    float holderViewRotation = 0;
    std::string holderImageName;

    float cellViewRotation() const { return cellViewRotation_; }

    // Whether a record read back can place a card: finite values within ±100,000 points, a frame
    // with an area, invertible transforms and one of the holder pictures. Anything else was not
    // written by the board and would put the card out of reach.
    bool isUsable() const;
    // "pin1.png" to "pin5.png" and "tape1.png" to "tape4.png".
    static bool isHolderImageName(const std::string& name);

    std::string classNameForArchiver() const override { return "BoothViewCellLayoutInfo"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    float cellViewRotation_ = 0;
};

using BoothViewCellLayoutInfoRef = std::shared_ptr<BoothViewCellLayoutInfo>;

}  // namespace mv
