/*
 * Draws a wheel of spokes and turns it with a repeating timer. Starting the animation creates the
 * timer, and each tick moves phase_ on by one spoke and asks for a redraw, in which drawRect
 * derives the opacity of each spoke from phase_. The timer pointer doubles as the running flag, so
 * stopping must both invalidate and clear it.
 */
#include "platform/ui/controls/ActivityIndicatorView.h"

#include "platform/foundation/Timer.h"

#include <cmath>
#include <numbers>

namespace mv {

namespace {
constexpr int kSpokes = 12;
constexpr double kStep = 1.0 / kSpokes;  // one turn a second
}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style) : style_(style) {
    setUserInteractionEnabled(false);
    setOpaque(false);
    sizeToFit();
    // Nothing is animating yet, so the view starts hidden, in step with hidesWhenStopped_ being
    // true by default.
    setHidden(true);
}

UIActivityIndicatorView::~UIActivityIndicatorView() {
    if (timer_) timer_->invalidate();
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    sizeToFit();
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!isAnimating()) setHidden(hides);
}

void UIActivityIndicatorView::startAnimating() {
    setHidden(false);
    if (isAnimating()) return;
    // The view owns the timer, so a strong pointer captured here would form a cycle and the view
    // would never be destroyed.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    timer_ = Timer::scheduledTimer(kStep, true, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<UIActivityIndicatorView>(weak.lock())) {
            self->phase_ = (self->phase_ + 1) % kSpokes;
            self->setNeedsDisplay();
        }
    });
}

void UIActivityIndicatorView::stopAnimating() {
    if (timer_) timer_->invalidate();
    // phase_ is left alone, so the next start goes on from the same spoke.
    timer_.reset();
    if (hidesWhenStopped_) setHidden(true);
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) {
    return style_ == UIActivityIndicatorViewStyle::WhiteLarge ? CGSizeMake(37, 37) : CGSizeMake(20, 20);
}

void UIActivityIndicatorView::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGRect b = bounds();
    float radius = std::min(b.size.width, b.size.height) / 2;
    float cx = CGRectGetMidX(b), cy = CGRectGetMidY(b);
    QColor ink = style_ == UIActivityIndicatorViewStyle::Gray ? QColor(90, 90, 90) : QColor(Qt::white);
    context->setLineWidth(radius * 0.2f);
    for (int i = 0; i < kSpokes; ++i) {
        // The brightest spoke at the phase, fading behind it.
        int age = (phase_ - i + kSpokes) % kSpokes;
        // With phase_ 3, spoke 3 has age 0 and alpha 1, spoke 2 has age 1 and about 0.93, and
        // spoke 4, next to be lit, has age 11 and about 0.22.
        ink.setAlphaF(1.0f - float(age) / kSpokes * 0.85f);
        context->setStrokeColor(ink);
        // The quarter turn taken off makes spoke 0 point towards smaller y instead of along the x
        // axis.
        double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        float c = float(std::cos(angle)), s = float(std::sin(angle));
        context->beginPath();
        context->moveToPoint(cx + c * radius * 0.5f, cy + s * radius * 0.5f);
        context->addLineToPoint(cx + c * radius * 0.9f, cy + s * radius * 0.9f);
        context->strokePath();
    }
}

}  // namespace mv
