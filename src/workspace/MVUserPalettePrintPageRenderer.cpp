/*
 * Draws the single page in three parts called by the print system: header, content and footer. The
 * content is laid out in the unscaled 43 by 235 strip, and one translation and scale on the
 * context fit it to the paper, so drawSlot works in strip units throughout. The palette is shared
 * state behind a mutex, and each drawing call that needs it takes its own reference once. All
 * drawing goes to the current graphics context and is skipped when there is none.
 */
#include "workspace/MVUserPalettePrintPageRenderer.h"

#include "colormodel/CLColor.h"
#include "platform/foundation/LocaleFormat.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIColor.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace mv {

namespace {

constexpr const char* kBrandMark = "VELTORA\u00AE";
constexpr const char* kPrintedFrom = "Printed from myVELTORA";

void setFill(CGContext& context, const std::shared_ptr<UIColor>& color) { context.setFillColor(color->CGColorRef().get()); }

// The bundle's footer text; empty when it is missing or cannot be read.
std::string footerText() {
    // Looked up and read again at each call; binary mode keeps the bytes as they are in the
    // bundle.
    std::filesystem::path path = pathForResource("disclaimer2", "txt");
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

MVUserPalettePrintPageRenderer::MVUserPalettePrintPageRenderer(CLUserLibrary::Ref palette) : userPalette_(std::move(palette)) {
    setHeaderHeight(kHeaderHeight);
    setFooterHeight(kFooterHeight);
}

CLUserLibrary::Ref MVUserPalettePrintPageRenderer::userPalette() const {
    // The lock covers the pointer, not the palette's contents. The returned reference keeps the
    // palette alive even if another one is set during drawing.
    std::lock_guard guard(lock_);
    return userPalette_;
}

void MVUserPalettePrintPageRenderer::setUserPalette(CLUserLibrary::Ref palette) {
    std::lock_guard guard(lock_);
    userPalette_ = std::move(palette);
}

float MVUserPalettePrintPageRenderer::scaleFactorForSize(CGSize size) {
    if (size == basicFandeckSize) return 1;
    // The smaller ratio wins so that neither side overflows: for 430 by 470 the ratios are 10 and
    // 2, the factor is 2 and the strip becomes 86 by 470.
    return std::min(size.width / basicFandeckSize.width, size.height / basicFandeckSize.height);
}

CGSize MVUserPalettePrintPageRenderer::sizeForFandeckpageToFitSize(CGSize size) {
    if (size == basicFandeckSize) return basicFandeckSize;
    float scale = scaleFactorForSize(size);
    return CGSizeMake(basicFandeckSize.width * scale, basicFandeckSize.height * scale);
}

void MVUserPalettePrintPageRenderer::drawContentForPageAtIndex(int, CGRect r) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const float scale = scaleFactorForSize(r.size);
    const CGSize fitted = sizeForFandeckpageToFitSize(r.size);
    // Centres the strip in the content area and moves its origin to whole points. In a 430-wide
    // area an 86-wide strip starts 172 from the left edge.
    const CGRect strip = CGRectIntegral(CGRectMake(r.origin.x + (r.size.width - fitted.width) / 2,
                                                   r.origin.y + (r.size.height - fitted.height) / 2, fitted.width, fitted.height));
    // Saved here and restored at the end, so the shift and scale do not leak into whatever is
    // drawn next.
    context->saveGState();
    // Translation comes before scaling because the origin is in page points; the other order would
    // multiply the offset by the scale.
    context->translateCTM(strip.origin.x, strip.origin.y);
    context->scaleCTM(scale, scale);

    // Antialiasing is off for filled rectangles to keep their edges sharp, and back on for text
    // and the rounded outline.
    context->setShouldAntialias(false);
    setFill(*context, UIColor::whiteColor());
    context->fillRect(basicFandeckRect);
    context->setShouldAntialias(true);

    auto markFont = UIFont::boldSystemFontOfSize(4);
    CGSize mark = sizeWithFont(kBrandMark, *markFont);
    setFill(*context, UIColor::blackColor());
    // Centred across the strip and within the 9-point band above the first patch.
    drawInRect(kBrandMark, CGRectMake((basicFandeckSize.width - mark.width) / 2, (basicOffsetFromTop - mark.height) / 2, mark.width, mark.height),
               *markFont);

    if (CLUserLibrary::Ref palette = userPalette()) {
        auto entries = palette->userColors();
        // Entries past the fifth are not printed, and a shorter palette leaves the lower part of
        // the strip white.
        for (size_t slot = 0; slot < entries.size() && slot < size_t(kSlotCount); ++slot) drawSlot(*context, slot, entries[slot]);
    }

    // Half a point on paper whatever the scale.
    context->setStrokeColor(UIColor::lightGrayColor()->CGColorRef().get());
    context->setLineWidth(0.5f / scale);
    context->beginPath();
    context->addRoundedRect(basicFandeckRect, basicOffsetFromTop / 2);
    context->strokePath();
    context->restoreGState();
}

void MVUserPalettePrintPageRenderer::drawSlot(CGContext& context, size_t slot, const std::shared_ptr<CLUserColor>& entry) {
    // A slot is (235 - 28) / 5 = 41.4 high, of which 16 go to the labels. Slot 1 covers 50.4 to
    // 75.8, which CGRectIntegral widens to 50 to 76.
    const CGRect patch = CGRectIntegral(
        CGRectMake(0, basicOffsetFromTop + kSlotHeight * float(slot), basicFandeckSize.width, kSlotHeight - basicSpaceForTextForPatch));
    // Both a missing entry and an entry without a colour end in the empty patch below.
    CLColorRef color = entry ? entry->color() : nullptr;
    context.setShouldAntialias(false);
    if (color) {
        setFill(context, color->sRGBUIColor());
        context.fillRect(patch);
    } else {
        // A colour whose guide is gone: an empty patch with a light outline, so that the slot
        // reads as a colour that could not be shown rather than as black ink.
        setFill(context, UIColor::whiteColor());
        context.fillRect(patch);
        context.setStrokeColor(UIColor::lightGrayColor()->CGColorRef().get());
        context.setLineWidth(0.25f);
        // Inset by half the line width, so the outline lies wholly inside the patch.
        context.strokeRect(CGRectInset(patch, 0.125f, 0.125f));
    }
    context.setShouldAntialias(true);

    auto labelFont = UIFont::boldSystemFontOfSize(2.7f);
    setFill(context, UIColor::blackColor());
    // The first patch ends at 35 after rounding, so its three labels start at 36, 39 and 42.
    CGRect line = CGRectIntegral(CGRectMake(patch.origin.x + 3, patch.origin.y + patch.size.height + 1, patch.size.width - 6,
                                            basicSpaceForTextForPatch - 1));
    drawInRect(kBrandMark, line, *labelFont);
    if (!color) return;
    line = CGRectIntegral(CGRectOffset(line, 0, 3));
    // An empty number leaves its line blank; the name keeps its place on the third line.
    if (!color->veltoraNumber.empty()) drawInRect(color->veltoraNumber, line, *labelFont);
    line = CGRectIntegral(CGRectOffset(line, 0, 3));
    if (!color->veltoraName.empty()) drawInRect(color->veltoraName, line, *labelFont);
}

void MVUserPalettePrintPageRenderer::drawHeaderForPageAtIndex(int, CGRect r) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CLUserLibrary::Ref palette = userPalette();
    // Without a palette or a name the title is left out, but the two lines below keep their
    // offsets.
    std::string name = palette ? palette->name() : std::string();
    if (!name.empty()) {
        setFill(*context, UIColor::blackColor());
        drawInRect(uppercaseString(name), r, *UIFont::boldSystemFontOfSize(11));
    }
    auto small = UIFont::systemFontOfSize(8);
    setFill(*context, UIColor::lightGrayColor());
    drawInRect(kPrintedFrom, CGRectOffset(r, 0, 14), *small);
    drawInRect(shortDateTimeString(Date::now()), CGRectOffset(r, 0, 24), *small);
}

void MVUserPalettePrintPageRenderer::drawFooterForPageAtIndex(int, CGRect r) {
    CGContext* context = UIGraphicsGetCurrentContext();
    std::string text = footerText();
    if (!context || text.empty()) return;
    setFill(*context, UIColor::darkGrayColor());
    // Starts 20 points down to leave a gap under the strip: a footer 76 high leaves 56 for the
    // text.
    drawInRect(text, CGRectMake(r.origin.x, r.origin.y + 20, r.size.width, r.size.height - 20), *UIFont::systemFontOfSize(5));
}

}  // namespace mv
