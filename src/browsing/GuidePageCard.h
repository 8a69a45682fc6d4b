#pragma once
// The card a guide page is drawn as, by the flow's items and the fan-deck pager alike: a white
// rounded card inset 5 points in its view, with a soft shadow, filled with equal colour bands.
#include "platform/graphics/Context.h"
#include "platform/graphics/UIColor.h"

#include <memory>

#include <vector>

namespace mv {

// Draws the white card inside `bounds` and answers its rectangle.
CGRect drawGuidePageCard(CGContext& context, CGRect bounds);
// The card's rounded outline, for clipping a cover to it.
void addGuidePageCardPath(CGContext& context, CGRect card);
// The rectangles of `count` bands on the card, top to bottom.
std::vector<CGRect> guidePageCardBands(CGRect card, size_t count);
// Fills a band with its colour; a null entry (a spacer) leaves it white.
void fillGuidePageBand(CGContext& context, const std::shared_ptr<UIColor>& color, CGRect band);

}  // namespace mv
