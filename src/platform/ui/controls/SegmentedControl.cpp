/*
 * Shows a list of titles as equal shares of the control's width and keeps one selected index, or
 * none. A touch is remembered in touched_ when it begins and counts only if it ends on the same
 * segment, with segmentAtPoint deciding both times. The new index is stored before value-changed
 * goes out, so a handler can read it from the control. Inserting and removing segments shift the
 * index so that the selection stays with its title.
 */
#include "platform/ui/controls/SegmentedControl.h"

#include "platform/graphics/Font.h"
#include "platform/ui/view/Touch.h"

#include <algorithm>

namespace mv {

namespace {
constexpr float kHeight = 30;
constexpr float kPadding = 12;  // beside each title when sized to fit
}  // namespace

UISegmentedControl::UISegmentedControl(std::vector<std::string> items, CGRect frame)
    : UIControl(frame), titles_(std::move(items)), tint_(UIColor::colorWithRed(0.35f, 0.45f, 0.6f, 1)) {
    setOpaque(false);
    // Runs after titles_ is filled, because the fitted width depends on the titles.
    if (frame.size == CGSizeZero) sizeToFit();
}

std::string UISegmentedControl::titleForSegmentAtIndex(int index) const {
    return index >= 0 && index < numberOfSegments() ? titles_[size_t(index)] : std::string();
}

void UISegmentedControl::setTitle(std::string title, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    titles_[size_t(index)] = std::move(title);
    setNeedsDisplay();
}

void UISegmentedControl::insertSegmentWithTitle(std::string title, int index) {
    // An index outside the row is pulled to the nearest end: a negative one inserts first, one
    // past the last appends.
    index = std::clamp(index, 0, numberOfSegments());
    titles_.insert(titles_.begin() + index, std::move(title));
    // With segment 1 selected, an insertion at 0 or 1 moves the selection to 2, the same title as
    // before. No selection is -1, below any clamped index, and stays as it is.
    if (selected_ >= index) ++selected_;
    setNeedsDisplay();
}

void UISegmentedControl::removeSegmentAtIndex(int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    titles_.erase(titles_.begin() + index);
    // Removing the selected segment leaves none selected; its neighbour does not inherit the
    // selection. A selection further right moves down by one with its title.
    if (selected_ == index) selected_ = UISegmentedControlNoSegment;
    else if (selected_ > index) --selected_;
    setNeedsDisplay();
}

void UISegmentedControl::setSelectedSegmentIndex(int index) {
    if (index < 0 || index >= numberOfSegments()) index = UISegmentedControlNoSegment;
    if (selected_ == index) return;
    selected_ = index;
    setNeedsDisplay();
}

void UISegmentedControl::setTintColor(std::shared_ptr<UIColor> tint) {
    tint_ = std::move(tint);
    setNeedsDisplay();
}

int UISegmentedControl::segmentAtPoint(CGPoint point) const {
    CGRect b = bounds();
    if (titles_.empty() || !CGRectContainsPoint(b, point)) return UISegmentedControlNoSegment;
    // In a control 300 wide with three segments each takes 100 points, so x = 250 gives 2.5, cut
    // to segment 2. The clamp below keeps a quotient rounded up at the right edge from naming a
    // segment past the last.
    int index = int((point.x - b.origin.x) / (b.size.width / float(titles_.size())));
    return std::clamp(index, 0, numberOfSegments() - 1);
}

CGSize UISegmentedControl::sizeThatFits(CGSize) {
    // Equal segments, each as wide as the widest title.
    auto font = UIFont::boldSystemFontOfSize(13);
    float widest = 0;
    for (auto& t : titles_) widest = std::max(widest, sizeWithFont(t, *font).width);
    // Two titles, the wider one 40 points, give 2 * (40 + 24) = 128 points.
    return {float(titles_.size()) * (widest + 2 * kPadding), kHeight};
}

bool UISegmentedControl::beginTrackingWithTouch(UITouch& touch, UIEvent*) {
    touched_ = segmentAtPoint(touch.locationInView(this));
    // A touch that hits no segment is refused here.
    return touched_ != UISegmentedControlNoSegment;
}

void UISegmentedControl::endTrackingWithTouch(UITouch* touch, UIEvent* event) {
    int index = touch ? segmentAtPoint(touch->locationInView(this)) : UISegmentedControlNoSegment;
    bool same = index == touched_;
    // Cleared before any return below, so a finished touch leaves no segment marked as pressed.
    // The comparison with the starting segment is taken first for that reason.
    touched_ = UISegmentedControlNoSegment;
    if (!same || index == UISegmentedControlNoSegment) return;
    // A momentary control reports every touched segment and shows none selected afterwards.
    if (index == selected_ && !momentary_) return;
    // On a momentary control the index may already be the selected one; the setter then does
    // nothing, but the event is still sent.
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}

void UISegmentedControl::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context || titles_.empty()) return;
    CGRect b = CGRectInset(bounds(), 0.5f, 0.5f);
    float width = b.size.width / float(titles_.size());
    auto font = UIFont::boldSystemFontOfSize(13);
    QColor tint = tint_ ? tint_->qColor() : QColor(Qt::gray);
    context->saveGState();
    context->addRoundedRect(b, 5);
    // The segments are filled as plain rectangles; the clip cuts the outer ones to the rounded
    // corners.
    context->clip();
    for (int i = 0; i < numberOfSegments(); ++i) {
        CGRect segment = CGRectMake(b.origin.x + width * float(i), b.origin.y, width, b.size.height);
        // The pressed segment is lit as well as the selected one, so both can show during a touch.
        // A momentary control lights only the pressed one.
        bool lit = (i == selected_ && !momentary_) || (i == touched_ && isHighlighted());
        context->setFillColor(lit ? tint : QColor(Qt::white));
        context->fillRect(segment);
        CGRect text = segment;
        text.origin.y += (text.size.height - font->lineHeight()) / 2;
        context->setFillColor(lit ? QColor(Qt::white) : tint);
        drawInRect(titles_[size_t(i)], text, *font, UILineBreakMode::TailTruncation, UITextAlignment::Center);
    }
    // Drops the clip before the outline, which would otherwise lose the half of its stroke outside
    // the path.
    context->restoreGState();
    context->setStrokeColor(tint);
    context->addRoundedRect(b, 5);
    context->strokePath();
    // Starts at 1 because the dividers lie between segments; the outline already draws the outer
    // edges.
    for (int i = 1; i < numberOfSegments(); ++i) {
        float x = b.origin.x + width * float(i);
        context->beginPath();
        context->moveToPoint(x, b.origin.y);
        context->addLineToPoint(x, b.origin.y + b.size.height);
        context->strokePath();
    }
}

}  // namespace mv
