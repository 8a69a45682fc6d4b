#pragma once
// Blurred shadows (three box passes approximate a gaussian).
#include <QImage>

namespace mv {

// The shadow of `shape`: an image of `shape`'s alpha tinted with `color` and blurred by `radius`
// pixels, with room around it for the blur. `origin` receives where its top-left corner goes in
// the coordinates `shape` was drawn in.
QImage shadowImage(const QImage& shape, const QColor& color, float radius, QPoint& origin);

}  // namespace mv
