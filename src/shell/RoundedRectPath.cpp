/*
 * Traces four edges and four corner arcs on the context, which keeps the path for the caller to
 * fill, stroke or clip.
 */
#include "shell/RoundedRectPath.h"

namespace mv {

void ContextAddRoundedRectPath(CGContext& context, float x, float y, float width, float height, int r) {
    // Truncation comes after the sum, so x 1.6 with radius 4 gives 5, and -0.5 gives 0.
    auto t = [](float v) { return float(int(v)); };
    float radius = float(r);
    context.beginPath();
    context.moveToPoint(t(x), t(y + radius));
    context.addArcToPoint(t(x), t(y), t(x + radius), t(y), radius);
    context.addLineToPoint(t(x + width - radius), t(y));
    context.addArcToPoint(t(x + width), t(y), t(x + width), t(y + radius), radius);
    context.addLineToPoint(t(x + width), t(y + height - radius));
    context.addArcToPoint(t(x + width), t(y + height), t(x + width - radius), t(y + height), radius);
    context.addLineToPoint(t(x + radius), t(y + height));
    context.addArcToPoint(t(x), t(y + height), t(x), t(y + height - radius), radius);
    context.addLineToPoint(t(x), t(y + radius));
    context.closePath();
}

}  // namespace mv
