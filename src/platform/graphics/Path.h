#pragma once
// An immutable path, and the path a layer's shadow takes.
#include "platform/graphics/Geometry.h"

#include <QPainterPath>

#include <memory>

namespace mv {

class CALayer;

class CGPath {
public:
    explicit CGPath(QPainterPath path) : path_(std::move(path)) {}
    const QPainterPath& qPath() const { return path_; }
    // The smallest rectangle that holds every point of the path.
    CGRect boundingBox() const;

private:
    QPainterPath path_;
};

// A closed path around the rectangle.
std::shared_ptr<const CGPath> CGPathCreateWithRect(CGRect rect);

// The shape of the layer's shadow, in the layer's coordinates; it casts a shadow also for a layer
// that draws nothing. None: the shadow follows the background or the contents. Kept beside the
// layer (made with make_shared) for as long as it lives, like an associated value; main thread.
std::shared_ptr<const CGPath> shadowPath(const CALayer& layer);
void setShadowPath(CALayer& layer, std::shared_ptr<const CGPath> path);

}  // namespace mv
