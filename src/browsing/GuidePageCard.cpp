#include "browsing/GuidePageCard.h"

#include "platform/graphics/UIColor.h"

#include <cmath>

namespace mv {

namespace {
constexpr float kCardInset = 5;
constexpr float kCornerFactor = 0.17f;
constexpr float kShadowBlur = 6;
// The card sizes in use at one time: the carousel's, the fan's and the pager's, with room for a
// change of layout.
constexpr size_t kBlankCardsKept = 8;

void drawBlankCard(CGContext& context, CGRect bounds) {
    const CGRect card = CGRectInset(bounds, kCardInset, kCardInset);
    context.saveGState();
    context.setShadow(CGSizeZero, kShadowBlur);
    context.setFillColor(UIColor::whiteColor()->CGColorRef().get());
    addGuidePageCardPath(context, card);
    context.fillPath();
    context.restoreGState();
}

struct BlankCard {
    CGSize size;
    float scale;
    std::shared_ptr<UIImage> image;
};

// The white card with its blurred shadow is the same for every card of one size, and the blur is
// most of the cost of drawing a card: it is drawn once per size and pixel scale, then copied.
const UIImage& blankCardImage(CGSize size, float scale) {
    static std::vector<BlankCard> kept;
    for (auto& card : kept)
        if (card.size == size && card.scale == scale) return *card.image;
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    drawBlankCard(*UIGraphicsGetCurrentContext(), CGRectMake(0, 0, size.width, size.height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (kept.size() == kBlankCardsKept) kept.erase(kept.begin());
    kept.push_back({size, scale, std::move(image)});
    return *kept.back().image;
}

// Whether the kept picture lands pixel for pixel: an upright scale equal to the target's pixel
// scale (so the blur measures the same) and a whole-pixel origin.
bool drawsOnThePixelGrid(CGContext& context, CGPoint origin) {
    const CGAffineTransform t = context.getCTM();
    if (t.b != 0 || t.c != 0 || t.a != t.d || t.a != context.baseScale()) return false;
    const float x = t.a * origin.x + t.tx, y = t.d * origin.y + t.ty;
    return x == std::floor(x) && y == std::floor(y);
}

}  // namespace

void addGuidePageCardPath(CGContext& context, CGRect card) {
    context.beginPath();
    context.addRoundedRect(card, kCornerFactor * card.size.width);
}

CGRect drawGuidePageCard(CGContext& context, CGRect bounds) {
    if (bounds.size.width > 0 && bounds.size.height > 0 && drawsOnThePixelGrid(context, bounds.origin))
        blankCardImage(bounds.size, context.baseScale()).drawAtPoint(bounds.origin);
    else
        drawBlankCard(context, bounds);
    return CGRectInset(bounds, kCardInset, kCardInset);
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
