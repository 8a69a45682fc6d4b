#pragma once
// The drawing context that views, layers and image contexts draw with: a QPainter with the
// current path, colours, line width and shadow. Coordinates are in points with the origin at the
// top left (y down), as views draw; a flip (translate + scale(1, -1)) gives the y-up form.
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <memory>
#include <vector>

namespace mv {

class CGContext {
public:
    // Draws with `painter` (kept by the caller); `clip` is the drawable area in the painter's
    // current user space, answered by clipBoundingBox until a clip narrows it. `baseScale` is
    // the pixels per point of the target, which shadow offsets and blurs are measured in.
    CGContext(QPainter& painter, CGRect clip, float baseScale = 1);
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    QPainter& painter() { return painter_; }
    // Pixels per point of the target.
    float baseScale() const { return baseScale_; }

    void saveGState();
    void restoreGState();
    void translateCTM(float tx, float ty);
    void scaleCTM(float sx, float sy);
    void rotateCTM(float angle);
    void concatCTM(const CGAffineTransform& t);
    CGAffineTransform getCTM() const;

    void setFillColor(const CGColor* color);
    void setStrokeColor(const CGColor* color);
    void setFillColor(const QColor& color);
    void setStrokeColor(const QColor& color);
    // The plain colour that fills (and draws text): the pattern's mean for a pattern.
    QColor fillColor() const { return state_.fill.style() == Qt::SolidPattern ? state_.fill.color() : QColor(Qt::black); }
    void setLineWidth(float width);
    void setAlpha(float alpha);
    void setShouldAntialias(bool on);
    // A shadow under everything drawn until the state is restored; a zero offset and blur with
    // no colour turns it off. The colour defaults to black at a third opacity.
    void setShadow(CGSize offset, float blur, const CGColor* color = nullptr);

    // Paths: the current path is consumed by fill, stroke and clip.
    void beginPath();
    void moveToPoint(float x, float y);
    void addLineToPoint(float x, float y);
    // A line towards (x1, y1), then an arc of `radius` tangent to it and to the line on to (x2, y2).
    void addArcToPoint(float x1, float y1, float x2, float y2, float radius);
    // An arc of the circle at (x, y) from startAngle to endAngle (radians, y down), joined to the
    // current point by a line; `clockwise` as on screen with y down.
    void addArc(float x, float y, float radius, float startAngle, float endAngle, bool clockwise);
    void addRect(CGRect rect);
    void addEllipseInRect(CGRect rect);
    // Corners of the radius, both ways.
    void addRoundedRect(CGRect rect, float radius);
    void addPath(const QPainterPath& path);
    void closePath();
    bool isPathEmpty() const { return path_.isEmpty(); }
    CGPoint currentPoint() const;
    const QPainterPath& path() const { return path_; }
    void fillPath();
    void eoFillPath();
    void strokePath();
    // Fills the current path and then strokes it, consuming it once.
    void fillAndStrokePath();
    void clip();

    void fillRect(CGRect rect);
    void strokeRect(CGRect rect);
    void clearRect(CGRect rect);
    void fillEllipseInRect(CGRect rect);
    void strokeEllipseInRect(CGRect rect);
    void clipToRect(CGRect rect);
    CGRect clipBoundingBox() const;

    // Draws the image scaled into the rectangle, upright in this context's y-down space.
    void drawImage(CGRect rect, const CGImage& image);
    // Draws it as y-up drawing code expects: the image's bottom row at the rectangle's origin
    // (upside down unless the context was flipped first).
    void drawImageBottomUp(CGRect rect, const CGImage& image);

private:
    struct State {
        QBrush fill{Qt::black};
        QColor stroke{Qt::black};
        float lineWidth = 1;
        CGSize shadowOffset{};
        float shadowBlur = 0;
        QColor shadowColor;
        QRectF clipDevice;  // the clip in device pixels
    };
    bool castsShadow() const;
    void drawShape(const QPainterPath& shape, bool fill, bool stroke);
    void drawShadow(const QPainterPath& shape, const std::function<void(QPainter&)>& draw);

    QPainter& painter_;
    float baseScale_;
    QPainterPath path_;
    State state_;
    std::vector<State> saved_;
};

// Image contexts: a stack of contexts drawing into new images. UIGraphicsGetCurrentContext also
// answers the context a view is drawing into while its drawRect runs.
void UIGraphicsBeginImageContext(CGSize size);
// A scale of 0 means the screen's scale.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, float scale);
// The picture drawn: the context draws nothing more once it is taken.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();
CGContext* UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContext& context);
void UIGraphicsPopContext();

// The screen's scale (2); image contexts with scale 0 use it.
float mainScreenScale();

// What Qt lays under a painter's own transform: a view, if one is set, and the device's pixel ratio
// (two pixels a unit on a 200 % desktop). The painter's deviceTransform() is its own transform
// followed by this one; pictures drawn for the device are sized by that, in the device's pixels.
QTransform transformUnderPainter(QPainter& painter);

// Images drawn by this layer carry 72 dots per inch, so a font of n points is n units high.
void setPointResolution(QImage& image);

}  // namespace mv
