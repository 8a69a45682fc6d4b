/*
 * Draws a rounded track, a fill whose width is the track's times the progress, and an outline over
 * both; a changed progress asks for a redraw.
 */
#include "platform/ui/controls/ProgressView.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {
constexpr float kBarHeight = 9;
}  // namespace

UIProgressView::UIProgressView(UIProgressViewStyle style) : UIView(CGRectMake(0, 0, 150, kBarHeight)), style_(style) {
    setOpaque(false);
}

UIProgressView::UIProgressView(CGRect frame) : UIView(frame) { setOpaque(false); }

void UIProgressView::setProgress(float progress) {
    // NaN is caught first because clamp would let it through, and as NaN never equals itself the
    // check below would never stop a redraw.
    progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0f, 1.0f);
    if (progress == progress_) return;
    progress_ = progress;
    setNeedsDisplay();
}

CGSize UIProgressView::sizeThatFits(CGSize) { return {bounds().size.width, kBarHeight}; }

void UIProgressView::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGRect track = CGRectInset(bounds(), 0.5f, 0.5f);
    float radius = track.size.height / 2;
    context->setFillColor(style_ == UIProgressViewStyle::Bar ? QColor(200, 200, 200) : QColor(Qt::white));
    context->addRoundedRect(track, radius);
    context->fillPath();
    CGRect done = track;
    // With bounds 150 wide the track is 149 after the inset, so a progress of 0.5 fills 74.5
    // points.
    done.size.width *= progress_;
    context->setFillColor(QColor(40, 110, 220));
    context->addRoundedRect(done, radius);
    context->fillPath();
    context->setStrokeColor(QColor(110, 110, 110));
    context->addRoundedRect(track, radius);
    context->strokePath();
}

}  // namespace mv
