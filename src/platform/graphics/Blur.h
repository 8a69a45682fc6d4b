#pragma once
// Gaussian-like blur of an image (three box passes), for shadows.
#include <QImage>

namespace mv {

// Blurs a premultiplied ARGB image in place; `radius` in pixels.
void blurImage(QImage& image, float radius);

// The shadow of `shape`: an image of `shape`'s alpha tinted with `color` and blurred by `radius`
// pixels, with room around it for the blur. `origin` receives where its top-left corner goes in
// the coordinates `shape` was drawn in.
QImage shadowImage(const QImage& shape, const QColor& color, float radius, QPoint& origin);

}  // namespace mv
