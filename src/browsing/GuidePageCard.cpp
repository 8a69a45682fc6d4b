#include "browsing/GuidePageCard.h"

#include "platform/graphics/UIColor.h"

namespace mv {

namespace {
constexpr float kCardInset = 5;
constexpr float kCornerFactor = 0.17f;
}  // namespace

void addGuidePageCardPath(CGContext& context, CGRect card) {
    context.beginPath();
    context.addRoundedRect(card, kCornerFactor * card.size.width);
}

CGRect drawGuidePageCard(CGContext& context, CGRect bounds) {
    const CGRect card = CGRectInset(bounds, kCardInset, kCardInset);
    context.saveGState();
    context.setShadow(CGSizeZero, 6);
    context.setFillColor(UIColor::whiteColor()->CGColorRef().get());
    addGuidePageCardPath(context, card);
    context.fillPath();
    context.restoreGState();
    return card;
}

std::vector<CGRect> guidePageCardBands(CGRect card, size_t count) {
    std::vector<CGRect> bands;
    if (count == 0) return bands;
    // Margins of 7 % of the card's height above and below, gaps of 1 % between the bands.
    const float m = 0.07f * card.size.height, g = 0.01f * card.size.height;
    const float b = (card.size.height - 2 * m - g * float(count - 1)) / float(count);
    for (size_t k = 0; k < count; ++k)
        bands.push_back(CGRectMake(card.origin.x, card.origin.y + m + float(k) * (b + g), card.size.width, b));
    return bands;
}

void fillGuidePageBand(CGContext& context, const std::shared_ptr<UIColor>& color, CGRect band) {
    if (!color) return;
    context.setFillColor(color->CGColorRef().get());
    context.fillRect(band);
}

}  // namespace mv
