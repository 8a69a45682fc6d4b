#include "platform/graphics/LayerRenderer.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/Blur.h"
#include "platform/graphics/ClearedImage.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Layer.h"
#include "platform/graphics/Path.h"

#include <QPainterPath>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace mv {

namespace {

CATransform3D anchorOffset(const LayerState& s, float sign) {
    return CATransform3DMakeTranslation(sign * (s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width),
                                        sign * (s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height), 0);
}

CATransform3D ownTransform(const LayerState& s) {
    CATransform3D t = CATransform3DConcat(anchorOffset(s, -1), s.transform);
    return CATransform3DConcat(t, CATransform3DMakeTranslation(s.position.x, s.position.y, 0));
}

QRectF boundsRect(const LayerState& s) {
    return QRectF(s.bounds.origin.x, s.bounds.origin.y, s.bounds.size.width, s.bounds.size.height);
}

QPainterPath boundsShape(const LayerState& s) {
    QPainterPath path;
    float r = std::min({s.cornerRadius, s.bounds.size.width / 2, s.bounds.size.height / 2});
    if (r > 0) path.addRoundedRect(boundsRect(s), r, r);
    else path.addRect(boundsRect(s));
    return path;
}

// Whether every corner of the bounds lies in front of the eye (a positive w).
bool inFront(const QTransform& t, const QRectF& r) {
    for (QPointF c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        if (t.m13() * c.x() + t.m23() * c.y() + t.m33() <= 1e-6) return false;
    return true;
}

QRectF contentsRect(const LayerState& s, CAContentsGravity gravity, const CGImage& image, float scale) {
    QRectF b = boundsRect(s);
    QSizeF natural(double(image.width()) / scale, double(image.height()) / scale);
    switch (gravity) {
    case CAContentsGravity::Resize: return b;
    case CAContentsGravity::ResizeAspect:
    case CAContentsGravity::ResizeAspectFill: {
        double fx = b.width() / natural.width(), fy = b.height() / natural.height();
        double f = gravity == CAContentsGravity::ResizeAspect ? std::min(fx, fy) : std::max(fx, fy);
        QSizeF size = natural * f;
        return QRectF(b.center().x() - size.width() / 2, b.center().y() - size.height() / 2, size.width(), size.height());
    }
    case CAContentsGravity::Center:
        return QRectF(b.center().x() - natural.width() / 2, b.center().y() - natural.height() / 2, natural.width(),
                      natural.height());
    case CAContentsGravity::Top:
        return QRectF(b.center().x() - natural.width() / 2, b.top(), natural.width(), natural.height());
    case CAContentsGravity::Bottom:
        return QRectF(b.center().x() - natural.width() / 2, b.bottom() - natural.height(), natural.width(),
                      natural.height());
    case CAContentsGravity::Left:
        return QRectF(b.left(), b.center().y() - natural.height() / 2, natural.width(), natural.height());
    case CAContentsGravity::Right:
        return QRectF(b.right() - natural.width(), b.center().y() - natural.height() / 2, natural.width(),
                      natural.height());
    case CAContentsGravity::TopLeft: return QRectF(b.topLeft(), natural);
    }
    return b;
}

// Where the layers are laid. They are placed, and their pictures sized, in the device's own
// pixels: under the painter's own transform Qt lays the device's pixel ratio (two pixels a unit on
// a 200 % desktop), and a picture sized from that transform alone would be made at half the
// pixels the screen shows and scaled up.
struct Canvas {
    QPainter& painter;
    QTransform fromPixels;  // from the device's pixels to the painter's own units
    QRect pixels;           // the device's extent, in its pixels

    // The painter draws in the pixels that `toPixels` maps onto.
    void place(const QTransform& toPixels) { painter.setTransform(toPixels * fromPixels); }
    // A picture laid pixel for pixel from `corner` (a point in the device's pixels).
    void lay(QPointF corner, const QImage& image) {
        painter.save();
        place(QTransform());
        painter.setOpacity(1);
        painter.drawImage(corner, image);
        painter.restore();
    }
};

void drawShadow(Canvas& canvas, const LayerState& s, const QTransform& toDevice, float opacity,
                const CALayer& layer) {
    const CGPath* path = s.shadowPath.get();
    QColor color = s.shadowColor ? s.shadowColor->qColor() : QColor(Qt::black);
    color.setAlphaF(float(color.alphaF()) * s.shadowOpacity * opacity);
    const QRectF area = path ? path->qPath().boundingRect() : boundsRect(s);
    QRect device = toDevice.mapRect(area).toAlignedRect();
    if (device.isEmpty() || device.width() > 4096 || device.height() > 4096) return;
    QImage shape(device.size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-device.topLeft());
        p.setTransform(toDevice, true);
        if (path) p.fillPath(path->qPath(), Qt::black);
        else if (s.backgroundColor) p.fillPath(boundsShape(s), Qt::black);
        else if (s.contents)
            p.drawImage(contentsRect(s, layer.contentsGravity(), *s.contents, layer.contentsPixelsPerPoint()),
                        s.contents->qImage());
    }
    // Offsets and blur are in the superlayer's points; measure them by the device scale.
    double scale = std::sqrt(std::fabs(toDevice.determinant()));
    QPoint origin;
    QImage shadow = shadowImage(shape, color, float(s.shadowRadius * scale), origin);
    canvas.lay(QPointF(device.left() + origin.x() + s.shadowOffset.width * scale,
                       device.top() + origin.y() + s.shadowOffset.height * scale),
               shadow);
}

// A layer no one can see, with all below it, draws its picture when it shows: a card's dimming
// layer, clear until the card is touched, would otherwise draw a card-sized picture for nothing.
// Masks too, so that every drawRect runs here before the tree is laid over (composeAway). Each
// draws for the device's pixel ratio.
void displayTree(CALayer& layer, float pixelRatio) {
    if ((layer.isHidden() || layer.opacity() <= 0) && !layer.hasAnimations()) return;
    layer.displayIfNeeded(pixelRatio);
    if (CALayer* mask = layer.mask().get()) {
        mask->layoutIfNeeded();
        displayTree(*mask, pixelRatio);
    }
    for (auto& child : layer.sublayers()) displayTree(*child, pixelRatio);
}

// Qt's raster engine splits every fill and picture taller than about a hundred rows over its
// thread pool and waits for the pieces, unless it already runs on one of the pool's threads. Where
// waking an idle core costs a tenth of a millisecond (a virtual machine that halts idle cores), the
// main screen's first frame paid some hundred such waits. The layers are laid over on one of the
// pool's threads instead, drawn whole there, with this thread waiting once; it draws nothing in
// the meantime, so the tree is not touched by two threads at once.
void composeAway(const std::function<void()>& compose) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr || pool->contains(QThread::currentThread())) return compose();
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::unique_lock waiting(lock);
    pool->start([&] {
        std::lock_guard held(lock);
        try {
            compose();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        ended.notify_one();
    });
    ended.wait(waiting, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

void renderLayer(CALayer& layer, const LayerState& s, Canvas& canvas, const QTransform& toDevice, float opacity,
                 double time, bool applyMask = true);

// A masked layer is drawn on its own picture, which keeps only as much of each pixel as the mask
// layer's own drawing covers, and that picture is laid over the rest.
void renderMaskedLayer(CALayer& layer, const LayerState& s, Canvas& canvas, const QTransform& toDevice, float opacity,
                       double time) {
    const QRect area = toDevice.mapRect(boundsRect(s)).toAlignedRect().intersected(canvas.pixels);
    if (area.isEmpty()) return;
    const QTransform toArea = toDevice * QTransform::fromTranslate(-area.x(), -area.y());
    auto offscreen = [&](const std::function<void(Canvas&)>& draw) {
        QImage image = clearedImage(area.width(), area.height());
        if (image.isNull()) return image;
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        Canvas picture{p, QTransform(), image.rect()};
        draw(picture);
        return image;
    };
    QImage content = offscreen([&](Canvas& c) { renderLayer(layer, s, c, toArea, opacity, time, false); });
    CALayer& mask = *layer.mask();
    const LayerState ms = mask.presentation(time);
    const QImage alpha = offscreen([&](Canvas& c) {
        if (!ms.hidden) renderLayer(mask, ms, c, layerToSuperlayerTransform(ms, &s) * toArea, 1, time);
    });
    QPainter keep(&content);
    keep.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    keep.drawImage(0, 0, alpha);
    keep.end();
    canvas.lay(area.topLeft(), content);
}

void renderLayer(CALayer& layer, const LayerState& s, Canvas& canvas, const QTransform& toDevice, float opacity,
                 double time, bool applyMask) {
    if (applyMask && layer.mask()) {
        if (opacity * s.opacity > 0 && inFront(toDevice, boundsRect(s)))
            renderMaskedLayer(layer, s, canvas, toDevice, opacity, time);
        return;
    }
    QPainter& painter = canvas.painter;
    opacity *= s.opacity;
    if (opacity <= 0 || !inFront(toDevice, boundsRect(s))) return;
    const QRectF deviceBounds = toDevice.mapRect(boundsRect(s));
    const bool clips = layer.masksToBounds();
    if (clips && !deviceBounds.intersects(QRectF(canvas.pixels))) return;

    canvas.place(toDevice);
    painter.setOpacity(opacity);
    if (s.shadowOpacity > 0) {
        if (s.shadowPath || s.backgroundColor || s.contents)
            drawShadow(canvas, s, toDevice, opacity, layer);
    }
    canvas.place(toDevice);
    painter.setOpacity(opacity);
    QPainterPath shape;
    const bool rounded = s.cornerRadius > 0;
    if (rounded || clips) shape = boundsShape(s);
    if (s.backgroundColor) {
        if (rounded) painter.fillPath(shape, s.backgroundColor->qBrush());
        else painter.fillRect(boundsRect(s), s.backgroundColor->qBrush());
    }
    if (s.contents) {
        painter.save();
        if (clips && rounded) painter.setClipPath(shape, Qt::IntersectClip);
        painter.drawImage(contentsRect(s, layer.contentsGravity(), *s.contents, layer.contentsPixelsPerPoint()),
                          s.contents->qImage());
        painter.restore();
    }

    if (!layer.sublayers().empty()) {
        painter.save();
        if (clips) {
            if (rounded) painter.setClipPath(shape, Qt::IntersectClip);
            else painter.setClipRect(boundsRect(s), Qt::IntersectClip);
        }
        struct Child {
            CALayer* layer;
            LayerState state;
        };
        std::vector<Child> children;
        children.reserve(layer.sublayers().size());
        for (auto& sub : layer.sublayers()) {
            LayerState cs = sub->presentation(time);
            if (!cs.hidden) children.push_back({sub.get(), std::move(cs)});
        }
        std::stable_sort(children.begin(), children.end(),
                         [](const Child& a, const Child& b) { return a.state.zPosition < b.state.zPosition; });
        for (auto& child : children)
            renderLayer(*child.layer, child.state, canvas, layerToSuperlayerTransform(child.state, &s) * toDevice,
                        opacity, time);
        painter.restore();
    }

    if (s.borderWidth > 0 && s.borderColor) {
        canvas.place(toDevice);
        painter.setOpacity(opacity);
        QRectF inner = boundsRect(s).adjusted(s.borderWidth / 2, s.borderWidth / 2, -s.borderWidth / 2, -s.borderWidth / 2);
        QPainterPath border;
        float r = std::max(0.0f, std::min({s.cornerRadius, s.bounds.size.width / 2, s.bounds.size.height / 2}) -
                                     s.borderWidth / 2);
        if (r > 0) border.addRoundedRect(inner, r, r);
        else border.addRect(inner);
        painter.strokePath(border, QPen(s.borderColor->qColor(), s.borderWidth));
    }
}

}  // namespace

QTransform layerGeometryTransform(const LayerState& layer) { return flattenedTransform(ownTransform(layer)); }

QTransform layerToSuperlayerTransform(const LayerState& layer, const LayerState* superlayer) {
    if (superlayer == nullptr || CATransform3DIsIdentity(superlayer->sublayerTransform))
        return flattenedTransform(ownTransform(layer));
    CATransform3D t = CATransform3DConcat(ownTransform(layer), anchorOffset(*superlayer, -1));
    t = CATransform3DConcat(t, superlayer->sublayerTransform);
    return flattenedTransform(CATransform3DConcat(t, anchorOffset(*superlayer, 1)));
}

void renderLayerTree(CALayer& root, QPainter& painter, double time) {
    const QTransform under = transformUnderPainter(painter);
    root.layoutIfNeeded();
    displayTree(root, float(std::sqrt(std::fabs(under.determinant()))));
    LayerState s = root.presentation(time);
    if (s.hidden) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QTransform base = QTransform::fromTranslate(-s.bounds.origin.x, -s.bounds.origin.y) * painter.deviceTransform();
    Canvas canvas{painter, under.inverted(), under.mapRect(QRectF(painter.window())).toAlignedRect()};
    composeAway([&] { renderLayer(root, s, canvas, base, float(painter.opacity()), time); });
    painter.restore();
}

QImage renderLayerToImage(CALayer& root, float scale, QColor background) {
    root.layoutIfNeeded();
    CGRect b = root.bounds();
    QImage image(std::max(1, int(std::lround(b.size.width * scale))), std::max(1, int(std::lround(b.size.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    setPointResolution(image);
    QPainter painter(&image);
    painter.scale(scale, scale);
    renderLayerTree(root, painter, Clock::current().now().secondsSinceReferenceDate);
    return image;
}

}  // namespace mv
