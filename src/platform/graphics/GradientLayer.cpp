/*
 * Paints the layer's bounds with a linear gradient built anew from the stored colours, stops and
 * end points at each draw. The setters for these mark the layer for display.
 */
#include "platform/graphics/GradientLayer.h"

#include <QLinearGradient>

namespace mv {

// The end points scale with the bounds, so a resize needs a redraw.
CAGradientLayer::CAGradientLayer() { setNeedsDisplayOnBoundsChange(true); }

void CAGradientLayer::setColors(std::vector<std::shared_ptr<const CGColor>> colors) {
    colors_ = std::move(colors);
    setNeedsDisplay();
}

void CAGradientLayer::setLocations(std::vector<float> locations) {
    locations_ = std::move(locations);
    setNeedsDisplay();
}

void CAGradientLayer::setStartPoint(CGPoint p) {
    startPoint_ = p;
    setNeedsDisplay();
}

void CAGradientLayer::setEndPoint(CGPoint p) {
    endPoint_ = p;
    setNeedsDisplay();
}

void CAGradientLayer::drawInContext(CGContext& context) {
    if (colors_.empty()) return;
    CGRect b = bounds();
    auto at = [&](CGPoint unit) {
        return QPointF(b.origin.x + unit.x * b.size.width, b.origin.y + unit.y * b.size.height);
    };
    QLinearGradient gradient(at(startPoint_), at(endPoint_));
    const size_t n = colors_.size();
    for (size_t i = 0; i < n; ++i) {
        // Locations count only when there is one per colour; otherwise three colours fall at 0,
        // 0.5 and 1. A single colour takes 0, avoiding a division by zero.
        double stop = locations_.size() == n ? double(locations_[i]) : (n == 1 ? 0.0 : double(i) / double(n - 1));
        gradient.setColorAt(std::clamp(stop, 0.0, 1.0), colors_[i] ? colors_[i]->qColor() : QColor(Qt::transparent));
    }
    context.painter().fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), gradient);
}

}  // namespace mv
