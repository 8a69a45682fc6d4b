/*
 * Draws a centred row of page dots and turns the end of a touch into a step of one page. Drawing
 * and touch handling both take the dots' places from centerOfDotAtIndex, so a tap is judged
 * against the row as drawn. Both setters clamp the current page, which is 0 when there are no
 * pages; only the touch path sends an event.
 */
#include "platform/ui/controls/PageControl.h"

#include "platform/ui/view/Touch.h"

#include <algorithm>

namespace mv {

UIPageControl::UIPageControl(CGRect frame) : UIControl(frame) {
    setOpaque(false);
    setBackgroundColor(nullptr);
}

void UIPageControl::setNumberOfPages(int count) {
    numberOfPages_ = std::max(0, count);
    currentPage_ = std::clamp(currentPage_, 0, std::max(0, numberOfPages_ - 1));
    setNeedsDisplay();
}

void UIPageControl::setCurrentPage(int page) {
    page = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
    if (page == currentPage_) return;
    currentPage_ = page;
    setNeedsDisplay();
}

void UIPageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    setNeedsDisplay();
}

CGSize UIPageControl::sizeForNumberOfPages(int count) const {
    // Five pages need 4 * 16 + 7 = 71 points. Zero is handled apart, as the formula would give -9.
    return CGSizeMake(count > 0 ? float(count - 1) * kDotSpacing + kDotDiameter : 0, 36);
}

CGSize UIPageControl::sizeThatFits(CGSize) { return sizeForNumberOfPages(numberOfPages_); }

CGPoint UIPageControl::centerOfDotAtIndex(int index) const {
    const CGRect b = bounds();
    const float row = sizeForNumberOfPages(numberOfPages_).width;
    const float first = b.origin.x + (b.size.width - row) / 2 + kDotDiameter / 2;
    return CGPointMake(first + float(index) * kDotSpacing, CGRectGetMidY(b));
}

void UIPageControl::endTrackingWithTouch(UITouch* touch, UIEvent* event) {
    if (!touch || numberOfPages_ == 0) return;
    const CGPoint p = touch->locationInView(this);
    if (!isPointInsideForTracking(p)) return;
    // The tap is compared with the lit dot's centre, not matched to a dot, so one far to the right
    // still moves a single page. A tap exactly on the centre steps back.
    const int page = p.x > centerOfDotAtIndex(currentPage_).x ? currentPage_ + 1 : currentPage_ - 1;
    // Checked before setCurrentPage, whose clamping would hide the overrun and let an event go out
    // without a page change.
    if (page < 0 || page >= numberOfPages_) return;
    setCurrentPage(page);
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}

void UIPageControl::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context || (hidesForSinglePage_ && numberOfPages_ < 2)) return;
    for (int i = 0; i < numberOfPages_; ++i) {
        const CGPoint c = centerOfDotAtIndex(i);
        context->setFillColor(i == currentPage_ ? QColor(255, 255, 255) : QColor(255, 255, 255, 77));
        context->fillEllipseInRect(CGRectMake(c.x - kDotDiameter / 2, c.y - kDotDiameter / 2, kDotDiameter, kDotDiameter));
    }
}

}  // namespace mv
