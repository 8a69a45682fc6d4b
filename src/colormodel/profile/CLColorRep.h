#pragma once
// One representation of a colour: up to 16 channel values with what they mean, either an ICC
// colour-space signature alone or the profile that defines them. Values are on the colour
// module's scale, 0 to 1 per channel; Lab is encoded as L*/100, (a* + 128)/255, (b* + 128)/255.
#include "colormodel/profile/CLProfile.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/graphics/UIColor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mv {

// The system's own signature for LCh values.
inline constexpr int32_t kCLColorSpaceLCh = int32_t(IccSignature("lch "));

// Channels of a colour-space signature: the library's table, and 3 for 'lch '.
uint32_t NumberOfSamplesForColorSpace(int32_t colorSpace);

class CLColorRep {
public:
    // numberOfSamples and colorSpace come from the profile; no profile gives 0 channels and
    // colour space 0. Channels beyond the values given read 0.
    static std::shared_ptr<CLColorRep> initWithCoordinates(std::span<const float> coordinates,
                                                           std::shared_ptr<CLProfile> profile);
    static std::shared_ptr<CLColorRep> initWithCoordinates(std::span<const float> coordinates, int32_t colorSpace);

    CLColorRep(const CLColorRep&) = delete;
    CLColorRep& operator=(const CLColorRep&) = delete;

    // The 16 values, valid while the representation lives.
    const float* coordinates() const { return coordinates_.data(); }
    int32_t colorSpace() const { return colorSpace_; }
    const std::shared_ptr<CLProfile>& profile() const { return profile_; }
    uint32_t numberOfSamples() const { return numberOfSamples_; }

    // The platform colour of an 'RGB ' or 'CMYK' representation, made once; none otherwise.
    std::shared_ptr<const CGColor> cgColor();
    std::shared_ptr<UIColor> uiColor();
    // A one-page swatch with the brand line and the number; made once, later numbers ignored.
    std::shared_ptr<const CGPDFDocument> pdfDocumentWithNumber(const std::optional<std::string>& number);

private:
    CLColorRep(std::span<const float> coordinates, int32_t colorSpace, std::shared_ptr<CLProfile> profile,
               uint32_t numberOfSamples);

    std::array<float, 16> coordinates_{};
    int32_t colorSpace_;
    std::shared_ptr<CLProfile> profile_;
    uint32_t numberOfSamples_;
    std::shared_ptr<const CGColor> cgColor_;
    std::shared_ptr<const CGPDFDocument> pdfDocument_;
};

}  // namespace mv
