#pragma once
// The one renderer of layer trees: the window on screen, snapshots (renderInContext, image
// contexts) and tests all draw through it. It draws what layers show at a given time (their
// presentation), sublayers in zPosition order (stable among equal ones), flattening each layer's
// 3-D transform, with the parent's sublayerTransform, into the projective 2-D map of its plane.
#include "platform/graphics/LayerState.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

namespace mv {

class CALayer;

// From a layer's bounds coordinates to its superlayer's, leaving out the superlayer's
// sublayerTransform (what `frame` measures).
QTransform layerGeometryTransform(const LayerState& layer);
// The same including the superlayer's sublayerTransform, applied about its anchor point.
QTransform layerToSuperlayerTransform(const LayerState& layer, const LayerState* superlayer);

// Lays out and displays what is marked in the tree, then draws `root` and its sublayers at the
// painter's current transform, the root's bounds origin at the painter's origin, as they show at
// `time` (seconds of the process clock).
void renderLayerTree(CALayer& root, QPainter& painter, double time);

// The tree drawn into a new image of the root's bounds at `scale` pixels per point, at the
// current time, over `background` (transparent by default).
QImage renderLayerToImage(CALayer& root, float scale, QColor background = Qt::transparent);

}  // namespace mv
