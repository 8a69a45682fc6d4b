/*
 * Draws paths, rectangles and images with a QPainter, adding the shadows that Qt's painter does
 * not have. The transform, opacity and clip live in the painter, the colours, line width and
 * shadow in a state of its own, and both are saved and restored together. Most shapes go through
 * drawShape, which lays the shadow down first and the shape over it. The second half keeps two
 * stacks: image contexts, which own their picture and painter, and current contexts, which are
 * only pointed to. Beginning an image context adds to both, and ending it takes from both.
 */
#include "platform/graphics/Context.h"

#include "platform/graphics/Blur.h"

#include <QPainterPathStroker>

#include <cmath>
#include <numbers>

namespace mv {
namespace {

QRectF qtRect(CGRect r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height); }

QPainterPath rectPath(CGRect r) {
    QPainterPath p;
    p.addRect(qtRect(r));
    return p;
}

QPainterPath ellipsePath(CGRect r) {
    QPainterPath p;
    p.addEllipse(qtRect(r));
    return p;
}

}  // namespace

CGContext::CGContext(QPainter& painter, CGRect clip, float baseScale) : painter_(painter), baseScale_(baseScale) {
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The clip is kept in the painter's device space, so later changes of the transform leave it
    // where it is.
    state_.clipDevice = painter_.transform().mapRect(qtRect(clip));
}

// The current path is no part of the state: it outlives both saving and restoring.
void CGContext::saveGState() {
    painter_.save();
    saved_.push_back(state_);
}

void CGContext::restoreGState() {
    // A restore without a save is ignored, so that it does not undo a state the painter's owner
    // saved.
    if (saved_.empty()) return;
    painter_.restore();
    state_ = saved_.back();
    saved_.pop_back();
}

void CGContext::translateCTM(float tx, float ty) { painter_.translate(tx, ty); }
void CGContext::scaleCTM(float sx, float sy) { painter_.scale(sx, sy); }
void CGContext::rotateCTM(float angle) { painter_.rotate(double(angle) * 180 / std::numbers::pi); }
// Combining puts `t` ahead of the transform already set: a point goes through `t` first.
void CGContext::concatCTM(const CGAffineTransform& t) { painter_.setTransform(toQTransform(t), true); }
CGAffineTransform CGContext::getCTM() const { return fromQTransform(painter_.transform()); }

// No colour means painting with full transparency, which leaves the picture as it is. A pattern is
// kept for fills, while a stroke takes its mean colour.
void CGContext::setFillColor(const CGColor* color) {
    state_.fill = color ? color->qBrush() : QBrush(Qt::transparent);
}
void CGContext::setStrokeColor(const CGColor* color) { state_.stroke = color ? color->qColor() : QColor(Qt::transparent); }
void CGContext::setFillColor(const QColor& color) { state_.fill = QBrush(color); }
void CGContext::setStrokeColor(const QColor& color) { state_.stroke = color; }
void CGContext::setLineWidth(float width) { state_.lineWidth = width; }
// The opacity replaces the one before rather than multiplying it.
void CGContext::setAlpha(float alpha) { painter_.setOpacity(std::clamp(alpha, 0.0f, 1.0f)); }
void CGContext::setShouldAntialias(bool on) { painter_.setRenderHint(QPainter::Antialiasing, on); }

void CGContext::setShadow(CGSize offset, float blur, const CGColor* color) {
    state_.shadowOffset = offset;
    state_.shadowBlur = blur;
    state_.shadowColor = color ? color->qColor() : QColor(0, 0, 0, 85);
}

// Path points are stored as given and meet the transform only when the path is drawn or clipped
// with, so a transform changed in between moves the whole path.
void CGContext::beginPath() { path_ = QPainterPath(); }
void CGContext::moveToPoint(float x, float y) { path_.moveTo(x, y); }
void CGContext::addLineToPoint(float x, float y) { path_.lineTo(x, y); }

void CGContext::addArcToPoint(float x1, float y1, float x2, float y2, float radius) {
    QPointF p0 = path_.currentPosition(), p1(x1, y1), p2(x2, y2);
    QPointF d0 = p0 - p1, d2 = p2 - p1;
    double l0 = std::hypot(d0.x(), d0.y()), l2 = std::hypot(d2.x(), d2.y());
    if (path_.elementCount() == 0) path_.moveTo(p1);
    if (radius <= 0 || l0 == 0 || l2 == 0) {
        path_.lineTo(p1);
        return;
    }
    QPointF u0 = d0 / l0, u2 = d2 / l2;
    double cross = u0.x() * u2.y() - u0.y() * u2.x();
    double cosAngle = std::clamp(u0.x() * u2.x() + u0.y() * u2.y(), -1.0, 1.0);
    double angle = std::acos(cosAngle);  // between the two legs
    // Legs on one line have no corner to round: folded back, the tangent length would grow without
    // bound, and straight on, the bisector would have no length to divide by.
    if (std::fabs(cross) < 1e-9 || angle < 1e-9) {
        path_.lineTo(p1);
        return;
    }
    // The arc touches each leg at radius / tan(half the angle) from the corner, and its centre
    // lies radius / sin(half the angle) along the bisector. Going from (0, 0) to the corner (100,
    // 0) and on to (100, 100) with radius 10, the half angle is 45 degrees: the arc runs from (90,
    // 0) to (100, 10) about (90, 10).
    double tangent = radius / std::tan(angle / 2);
    QPointF t0 = p1 + u0 * tangent, t2 = p1 + u2 * tangent;
    QPointF bisector = u0 + u2;
    bisector /= std::hypot(bisector.x(), bisector.y());
    QPointF centre = p1 + bisector * (radius / std::sin(angle / 2));
    path_.lineTo(t0);
    double start = std::atan2(t0.y() - centre.y(), t0.x() - centre.x());
    double end = std::atan2(t2.y() - centre.y(), t2.x() - centre.x());
    // The arc goes the shorter way round. From 170 to -170 degrees the difference is -340, which
    // the loops bring to 20.
    double sweep = end - start;
    while (sweep > std::numbers::pi) sweep -= 2 * std::numbers::pi;
    while (sweep < -std::numbers::pi) sweep += 2 * std::numbers::pi;
    // Qt's arcTo takes degrees counter-clockwise with y up; ours run with y down.
    QRectF box(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius);
    path_.arcTo(box, -start * 180 / std::numbers::pi, -sweep * 180 / std::numbers::pi);
}

void CGContext::addArc(float x, float y, float radius, float startAngle, float endAngle, bool clockwise) {
    double start = startAngle, end = endAngle;
    // The sweep takes its sign from the direction asked. From 270 to 0 degrees clockwise, -270
    // becomes 90; from 0 to 90 degrees the other way, 90 becomes -270.
    double sweep = end - start;
    // In y-down space "clockwise" on screen is the direction of growing angles.
    if (clockwise) {
        while (sweep < 0) sweep += 2 * std::numbers::pi;
        if (sweep > 2 * std::numbers::pi) sweep = std::fmod(sweep, 2 * std::numbers::pi);
    } else {
        while (sweep > 0) sweep -= 2 * std::numbers::pi;
        if (sweep < -2 * std::numbers::pi) sweep = std::fmod(sweep, 2 * std::numbers::pi);
    }
    QPointF first(x + radius * std::cos(start), y + radius * std::sin(start));
    // An empty path starts at the arc itself, since Qt would otherwise draw a line to it from the
    // origin.
    if (path_.elementCount() == 0) path_.moveTo(first);
    else path_.lineTo(first);
    QRectF box(x - radius, y - radius, 2.0 * radius, 2.0 * radius);
    path_.arcTo(box, -start * 180 / std::numbers::pi, -sweep * 180 / std::numbers::pi);
}

void CGContext::addRect(CGRect r) { path_.addRect(qtRect(r)); }
void CGContext::addEllipseInRect(CGRect r) {
    path_.addEllipse(qtRect(r));
}
void CGContext::addRoundedRect(CGRect r, float radius) { path_.addRoundedRect(qtRect(r), radius, radius); }
void CGContext::addPath(const QPainterPath& path) { path_.addPath(path); }
void CGContext::closePath() { path_.closeSubpath(); }

CGPoint CGContext::currentPoint() const {
    QPointF p = path_.currentPosition();
    return {float(p.x()), float(p.y())};
}

// A shadow with neither blur nor offset would lie right under the shape, so it counts as none.
bool CGContext::castsShadow() const {
    return state_.shadowColor.alpha() != 0 && (state_.shadowBlur > 0 || state_.shadowOffset != CGSizeZero);
}

// Runs `draw` into a transparent layer at the target's own resolution, makes the shadow from that
// layer and paints it where the shape will come. The caller draws the shape itself afterwards.
void CGContext::drawShadow(const QPainterPath& shape, const std::function<void(QPainter&)>& draw) {
    if (!castsShadow()) return;
    const QTransform toDevice = painter_.deviceTransform();
    QRect device = toDevice.map(shape).boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    // Past this size the shadow is left out and the shape still drawn. It bounds the layer, which
    // at 8192 pixels each way takes 256 MB.
    if (device.isEmpty() || device.width() > 8192 || device.height() > 8192) return;
    QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHints(painter_.renderHints());
        // Points go through the device transform first and then this shift, so the box's top left
        // corner lands on the layer's first pixel.
        p.translate(-device.topLeft());
        p.setTransform(toDevice, true);
        draw(p);
    }
    // Blur and offset are in the base space's units, so many device pixels each.
    const QTransform under = transformUnderPainter(painter_);
    // The root of the determinant is the scale along one side: doubling both ways gives 4, so 2.
    // With a base scale of 1, an offset of 3 then moves the shadow 6 pixels.
    const float scale = baseScale_ * float(std::sqrt(std::fabs(under.determinant())));
    QPoint origin;
    QImage shadow = shadowImage(layer, state_.shadowColor, state_.shadowBlur * scale, origin);
    painter_.save();
    // The inverse cancels what Qt applies beneath the painter's transform, so the position below
    // is in device pixels.
    painter_.setTransform(under.inverted());
    painter_.drawImage(QPointF(device.left() + origin.x() + state_.shadowOffset.width * scale,
                               device.top() + origin.y() + state_.shadowOffset.height * scale),
                       shadow);
    painter_.restore();
}

// Fill and stroke cast one shadow together, so the stroke's shadow does not fall on the fill. The
// stroke comes second, or the fill would cover its inner half.
void CGContext::drawShape(const QPainterPath& shape, bool fill, bool stroke) {
    QPen pen(state_.stroke, state_.lineWidth);
    auto draw = [&](QPainter& p) {
        if (fill) p.fillPath(shape, state_.fill);
        if (stroke) p.strokePath(shape, pen);
    };
    drawShadow(shape, draw);
    draw(painter_);
}

void CGContext::fillPath() {
    path_.setFillRule(Qt::WindingFill);
    drawShape(path_, true, false);
    beginPath();
}

// Of two circles one inside the other, drawn the same way round, this fills only the ring, where
// fillPath fills the whole.
void CGContext::eoFillPath() {
    path_.setFillRule(Qt::OddEvenFill);
    drawShape(path_, true, false);
    beginPath();
}

void CGContext::strokePath() {
    drawShape(path_, false, true);
    beginPath();
}

void CGContext::fillAndStrokePath() {
    path_.setFillRule(Qt::WindingFill);
    drawShape(path_, true, true);
    beginPath();
}

void CGContext::clip() {
    painter_.setClipPath(path_, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // Only the bounding box is tracked: a round clip counts here as the rectangle around it,
    // though the painter clips to the circle.
    state_.clipDevice &= painter_.transform().map(path_).boundingRect();
    beginPath();
}

void CGContext::fillRect(CGRect r) {
    // Without a shadow the painter fills a rectangle itself, several times faster than a path:
    // pictures made of thousands of bands (a guide's index strip) are drawn at start.
    if (!castsShadow()) {
        // A rectangle of negative width or height is turned round to cover the same area.
        painter_.fillRect(qtRect(r).normalized(), state_.fill);
        return;
    }
    drawShape(rectPath(r), true, false);
}

void CGContext::strokeRect(CGRect r) { drawShape(rectPath(r), false, true); }

void CGContext::clearRect(CGRect r) {
    painter_.save();
    // Clear mode erases what is there, where painting a transparent colour normally would change
    // nothing.
    painter_.setCompositionMode(QPainter::CompositionMode_Clear);
    painter_.fillRect(qtRect(r), Qt::transparent);
    painter_.restore();
}

void CGContext::fillEllipseInRect(CGRect r) { drawShape(ellipsePath(r), true, false); }

void CGContext::strokeEllipseInRect(CGRect r) { drawShape(ellipsePath(r), false, true); }

// Unlike clip, this leaves the current path alone.
void CGContext::clipToRect(CGRect r) {
    const QRectF rect = qtRect(r);
    painter_.setClipRect(rect, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    state_.clipDevice &= painter_.transform().mapRect(rect);
}

CGRect CGContext::clipBoundingBox() const {
    // Under a rotation the answer is the upright box around the turned clip, so it can be larger
    // than the clip.
    QRectF user = painter_.transform().inverted().mapRect(state_.clipDevice);
    return CGRectMake(float(user.x()), float(user.y()), float(user.width()), float(user.height()));
}

void CGContext::drawImage(CGRect r, const CGImage& image) {
    QRectF target(r.origin.x, r.origin.y, r.size.width, r.size.height);
    QPainterPath p;
    p.addRect(target);
    // The layer holds the image itself, so its transparent parts cast no shadow.
    drawShadow(p, [&](QPainter& painter) { painter.drawImage(target, image.qImage()); });
    // A picture that lands pixel for pixel is laid down as it is. Through a scale, even one that
    // comes out 1:1, or with smoothing asked for, Qt draws it as a texture, split over its thread
    // pool with a wait for the pieces (see composeAway in LayerRenderer.cpp): a fan's cards were
    // drawn so, one by one.
    const QTransform t = painter_.transform();
    // Rotated, sheared or mirrored pictures go the general way. At scale 2, a picture 100 pixels
    // wide drawn 50 points wide at x = 10 lands on pixel 20 and is laid down directly; at x =
    // 10.25 it would land on 20.5 and is not.
    if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0) {
        const QRectF device = t.mapRect(target);
        const QPointF corner(std::round(device.x()), std::round(device.y()));
        const auto same = [](double a, double b) { return std::fabs(a - b) < 1e-3; };
        if (same(device.x(), corner.x()) && same(device.y(), corner.y()) && same(device.width(), image.width()) &&
            same(device.height(), image.height())) {
            painter_.save();
            // The corner already has the transform in it, so the transform must not apply again.
            painter_.resetTransform();
            painter_.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, false);
            painter_.drawImage(corner, image.qImage());
            painter_.restore();
            return;
        }
    }
    painter_.drawImage(target, image.qImage());
}

void CGContext::drawImageBottomUp(CGRect r, const CGImage& image) {
    painter_.save();
    // The origin moves to the rectangle's lower edge before the flip, so the picture stays within
    // the rectangle. In a context that is already flipped the two flips cancel, and drawImage may
    // again copy pixel for pixel.
    painter_.translate(r.origin.x, r.origin.y + r.size.height);
    painter_.scale(1, -1);
    drawImage(CGRectMake(0, 0, r.size.width, r.size.height), image);
    painter_.restore();
}

// Qt wants whole dots per metre: 72 / 0.0254 is 2834.6, rounded up.
void setPointResolution(QImage& image) {
    // 72 dots per inch.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
}

float mainScreenScale() { return 2.0f; }

// With the painter's own transform reset, what deviceTransform still reports is the part beneath
// it. The save and restore give the painter its transform back.
QTransform transformUnderPainter(QPainter& painter) {
    painter.save();
    painter.resetTransform();
    const QTransform under = painter.deviceTransform();
    painter.restore();
    return under;
}

// Image contexts.

namespace {

// The order of the members matters: they are destroyed from the last up, so the context goes
// before the painter it refers to, and the painter before the image it draws on.
struct ImageContext {
    QImage image;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<CGContext> context;
    float scale = 1;
};

// Entries are held by pointer because painter and context refer into them: when the vector grows,
// only the pointers move. The stack is one for the whole process and has no lock.
std::vector<std::unique_ptr<ImageContext>>& imageContexts() {
    static std::vector<std::unique_ptr<ImageContext>> stack;
    return stack;
}

// Every current context, image contexts and pushed ones, innermost last.
std::vector<CGContext*>& currentContexts() {
    static std::vector<CGContext*> stack;
    return stack;
}

}  // namespace

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, float scale) {
    if (scale <= 0) scale = mainScreenScale();
    auto entry = std::make_unique<ImageContext>();
    entry->scale = scale;
    // Sizes are rounded to whole pixels: 10.3 points at scale 2 is 20.6, so 21. An empty size
    // still gets one pixel, as a painter cannot begin on a null image.
    int w = std::max(0, int(std::lround(size.width * scale))), h = std::max(0, int(std::lround(size.height * scale)));
    entry->image = QImage(std::max(w, 1), std::max(h, 1),
                          opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    entry->image.fill(opaque ? Qt::black : Qt::transparent);
    setPointResolution(entry->image);
    entry->painter = std::make_unique<QPainter>(&entry->image);
    // The scale has to be set before the context is made, since its constructor maps the clip,
    // given in points, through the painter's transform.
    entry->painter->scale(scale, scale);
    entry->context = std::make_unique<CGContext>(*entry->painter, CGRectMake(0, 0, size.width, size.height), scale);
    currentContexts().push_back(entry->context.get());
    imageContexts().push_back(std::move(entry));
}

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    // The innermost image context is meant, even when another context has been pushed over it.
    if (imageContexts().empty()) return nullptr;
    auto& entry = *imageContexts().back();
    // The picture is handed over rather than copied (a copy is as much fresh memory again, for
    // every picture drawn): drawing ends with it, so that nothing drawn later changes it.
    if (entry.painter->isActive()) entry.painter->end();
    auto cg = CGImage::create(entry.image, CGColorSpace::deviceRGB());
    return UIImage::imageWithCGImage(cg, entry.scale);
}

void UIGraphicsEndImageContext() {
    if (imageContexts().empty()) return;
    auto& stack = currentContexts();
    // The context is removed by its pointer, not as the last one, since a pushed context may lie
    // above it. It must go before the entry is destroyed, or the stack would keep a dangling
    // pointer.
    std::erase(stack, imageContexts().back()->context.get());
    if (imageContexts().back()->painter->isActive()) imageContexts().back()->painter->end();
    imageContexts().pop_back();
}

CGContext* UIGraphicsGetCurrentContext() { return currentContexts().empty() ? nullptr : currentContexts().back(); }
// The context is only borrowed: it has to live until it is popped.
void UIGraphicsPushContext(CGContext& context) { currentContexts().push_back(&context); }
// The last context is removed whichever it is, so each pop must pair with a push.
void UIGraphicsPopContext() {
    if (!currentContexts().empty()) currentContexts().pop_back();
}

}  // namespace mv
