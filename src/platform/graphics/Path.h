#pragma once
// An immutable path (the shape of a layer's shadow, for one).
#include "platform/graphics/Geometry.h"

#include <QPainterPath>

#include <memory>

namespace mv {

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

}  // namespace mv
