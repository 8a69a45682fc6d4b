/*
 * Keeps a colour as 16 floats and derives a platform colour and a PDF swatch from them on request.
 * Both factories end in the private constructor, which settles the channel count and leaves unused
 * channels at 0. The colour-space signature then decides whether cgColor makes anything; uiColor
 * wraps that result and the swatch is painted with it. The colour and the document are kept in
 * members without a lock, so callers must not make first requests from two threads at once.
 */
#include "colormodel/profile/CLColorRep.h"

#include "platform/graphics/PDFContext.h"

#include <algorithm>

namespace mv {

uint32_t NumberOfSamplesForColorSpace(int32_t colorSpace) {
    const uint32_t channels = IccChannelCount(uint32_t(colorSpace));
    if (channels == 0 && colorSpace == kCLColorSpaceLCh) return 3;
    return channels;
}

// The count is capped at the 16 values of the array, and the copy also stops at the end of the
// input. A CMYK colour given three values has four channels, the last reading 0; given six values,
// it ignores the last two.
CLColorRep::CLColorRep(std::span<const float> coordinates, int32_t colorSpace, std::shared_ptr<CLProfile> profile,
                       uint32_t numberOfSamples)
    : colorSpace_(colorSpace), profile_(std::move(profile)),
      numberOfSamples_(std::min<uint32_t>(numberOfSamples, uint32_t(coordinates_.size()))) {
    std::copy_n(coordinates.begin(), std::min<size_t>(numberOfSamples_, coordinates.size()), coordinates_.begin());
}

std::shared_ptr<CLColorRep> CLColorRep::initWithCoordinates(std::span<const float> coordinates,
                                                            std::shared_ptr<CLProfile> profile) {
    if (!profile) return std::shared_ptr<CLColorRep>(new CLColorRep(coordinates, 0, nullptr, 0));
    // Both values are taken before the profile is moved, since arguments may be evaluated in any
    // order.
    const auto space = int32_t(profile->colorSpace());
    const uint32_t samples = profile->numberOfSamples();
    return std::shared_ptr<CLColorRep>(new CLColorRep(coordinates, space, std::move(profile), samples));
}

std::shared_ptr<CLColorRep> CLColorRep::initWithCoordinates(std::span<const float> coordinates, int32_t colorSpace) {
    return std::shared_ptr<CLColorRep>(
        new CLColorRep(coordinates, colorSpace, nullptr, NumberOfSamplesForColorSpace(colorSpace)));
}

std::shared_ptr<const CGColor> CLColorRep::cgColor() {
    if (cgColor_) return cgColor_;
    float components[5];
    bool cmyk;
    switch (uint32_t(colorSpace_)) {
    case IccSignature("CMYK"): cmyk = true; break;
    case IccSignature("RGB "): cmyk = false; break;
    default: return nullptr;
    }
    // The alpha goes straight after the channels: index 3 for RGB and index 4 for CMYK, which
    // fills all five components.
    const size_t n = cmyk ? 4 : 3;
    std::copy_n(coordinates_.begin(), n, components);
    components[n] = 1.0f;
    std::shared_ptr<const CGColorSpace> space;
    // A profile gives the values its own ICC-based space; without one they are taken as plain
    // device values.
    if (profile_)
        space = profile_->cgColorSpace();
    else
        space = cmyk ? CGColorSpace::deviceCMYK() : CGColorSpace::deviceRGB();
    if (!space) return nullptr;
    cgColor_ = CGColor::create(std::move(space), components);
    return cgColor_;
}

std::shared_ptr<UIColor> CLColorRep::uiColor() { return UIColor::colorWithCGColor(cgColor()); }

std::shared_ptr<const CGPDFDocument> CLColorRep::pdfDocumentWithNumber(const std::optional<std::string>& number) {
    if (pdfDocument_) return pdfDocument_;
    CGPDFContext context(CGRectMake(0, 0, 205, 300));
    context.beginPage();
    const float white[] = {1, 1, 1, 1}, black[] = {0, 0, 0, 1};
    context.setFillColor(*CGColor::create(CGColorSpace::deviceRGB(), white));
    // This white band spans 190 to 300 and the colour area below spans 0 to 200. The colour is
    // painted second, so it covers the ten shared units and no gap shows between them.
    context.fillRect(CGRectMake(0, 190, 205, 110));
    // Without a platform colour the colour area stays white.
    if (const auto colour = uiColor()) context.setFillColor(*colour->CGColorRef());
    context.fillRect(CGRectMake(0, 0, 205, 200));
    context.setFillColor(*CGColor::create(CGColorSpace::deviceRGB(), black));
    context.drawText(QString::fromUtf8("VELTORA\u00AE"), CGRectMake(12, 208, 172, 25), 21, true);
    if (number) context.drawText(QString::fromStdString(*number), CGRectMake(12, 230, 172, 20), 28, true);
    const auto bytes = context.close();
    pdfDocument_ = CGPDFDocument::createWithData(bytes);
    return pdfDocument_;
}

}  // namespace mv
