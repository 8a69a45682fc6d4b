#pragma once
// A palette printed as one page that looks like a page of a printed guide: a narrow white strip
// with the brand mark on top and the palette's colours below it, each patch with three label
// lines, scaled up to fill the printable area. The header names the palette and when it was
// printed; the footer carries the bundle's print disclaimer ("disclaimer2.txt").
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/print/PrintPageRenderer.h"

#include <memory>
#include <mutex>

namespace mv {

class CGContext;

class MVUserPalettePrintPageRenderer : public UIPrintPageRenderer {
public:
    // The unscaled page, in points.
    static constexpr CGRect basicFandeckRect{{0, 0}, {43, 235}};
    static constexpr CGSize basicFandeckSize{43, 235};
    static constexpr float basicOffsetFromTop = 9;
    static constexpr float basicOffsetFromBottom = 19;
    static constexpr float basicSpaceForTextForPatch = 16;
    static constexpr int kSlotCount = 5;
    static constexpr float kSlotHeight = (235.f - (basicOffsetFromTop + basicOffsetFromBottom)) / kSlotCount;
    static constexpr float kHeaderHeight = 57;
    static constexpr float kFooterHeight = 76;

    explicit MVUserPalettePrintPageRenderer(CLUserLibrary::Ref palette);

    CLUserLibrary::Ref userPalette() const;
    void setUserPalette(CLUserLibrary::Ref palette);

    // 1 for exactly the strip's size, else the largest factor that fits the strip in `size`.
    static float scaleFactorForSize(CGSize size);
    static CGSize sizeForFandeckpageToFitSize(CGSize size);

    int numberOfPages() override { return 1; }
    void drawHeaderForPageAtIndex(int index, CGRect headerRect) override;
    void drawContentForPageAtIndex(int index, CGRect contentRect) override;
    void drawFooterForPageAtIndex(int index, CGRect footerRect) override;

private:
    void drawSlot(CGContext& context, size_t slot, const std::shared_ptr<CLUserColor>& entry);

    mutable std::mutex lock_;
    CLUserLibrary::Ref userPalette_;
};

}  // namespace mv
