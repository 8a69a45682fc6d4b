/*
 * Converts between the float rectangles used here and Qt's double-based ones, to measure a path
 * and to build a rectangular one.
 */
#include "platform/graphics/Path.h"

namespace mv {

CGRect CGPath::boundingBox() const {
    const QRectF r = path_.boundingRect();
    return CGRectMake(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}

std::shared_ptr<const CGPath> CGPathCreateWithRect(CGRect rect) {
    QPainterPath path;
    path.addRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
    return std::make_shared<const CGPath>(std::move(path));
}

}  // namespace mv
