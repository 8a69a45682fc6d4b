/*
 * Lays out a scrolling row of items as a turning carousel or a fan while holding just those near
 * the visible part. A scroll step requests layout and moves the selection to the item nearest the
 * centre. The layout pass compares the range laid out last with the one visible now, turns the
 * difference into steps and asks the data source for the items that enter; items that leave wait
 * in a queue for dequeueReusableItem. Position, depth, turn and alpha are worked out afresh from
 * index and scroll offset. needsFullLayout_ makes the next pass reframe the held items too, inside
 * one animation.
 */
#include "browsing/MVFlowView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

constexpr float kTopStripHeight = 7;
constexpr float kIndexStripHeight = 31;
constexpr float kShadowHeight = 11;
// W x 0.000458: the carousel's depth and turn grow with the view's width.
constexpr float kCarouselFactor = 0.000458f;
constexpr float kPi = 3.14159265358979f;
// The layout pass that follows a reload or a change of layout runs as one short animation.
constexpr double kFullLayoutDuration = 0.1;
// A scroll burst reports its end this long after it began.
constexpr double kScrollBurst = 1.0;

size_t rangeEnd(NSRange r) { return r.location + r.length; }

// Appends nothing when from is not below to; itemStepsForRanges relies on this for empty spans.
void appendSteps(std::vector<MVFlowView::ItemStep>& steps, size_t from, size_t to, MVFlowItemLayoutType type) {
    for (size_t i = from; i < to; ++i) steps.push_back({unsigned(i), type});
}

std::shared_ptr<UILabel> makeLabel(CGRect frame, std::shared_ptr<UIFont> font, float minimumSize) {
    auto label = std::make_shared<UILabel>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(UITextAlignment::Center);
    label->setFont(std::move(font));
    label->setLineBreakMode(UILineBreakMode::TailTruncation);
    label->setMinimumFontSize(minimumSize);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setShadowColor(UIColor::blackColor());
    label->setShadowOffset(CGSizeMake(0, 1));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    return label;
}

// margin names the side that may stretch: a flexible top margin keeps the shadow at the bottom
// edge when the view grows.
std::shared_ptr<UIImageView> makeShadow(CGRect frame, const char* image, unsigned margin) {
    auto view = std::make_shared<UIImageView>(frame);
    view->setImage(UIImage::imageNamed(image));
    view->setContentMode(UIViewContentMode::ScaleToFill);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | margin);
    return view;
}

CATransform3D perspective() {
    CATransform3D t = CATransform3DIdentity;
    // Puts the eye 100 points in front of the row: a layer at depth -100 is divided by 1 + 1 and
    // appears at half size.
    t.m34 = -0.01f;
    return t;
}

}  // namespace

MVFlowScrollView::MVFlowScrollView(CGRect frame, UIScrollViewDelegate* owner) : UIScrollView(frame) {
    setOwnDelegate(owner);
}

MVFlowView::MVFlowView(CGRect frame) : UIView(frame) {
    const float W = frame.size.width, H = frame.size.height;
    setUserInteractionEnabled(true);

    // The 38 is the top strip of 7 plus the index strip of 31, so the scroll view fills the space
    // between them.
    scrollView_ = std::make_shared<MVFlowScrollView>(CGRectMake(0, kTopStripHeight, W, H - 38), this);
    scrollView_->setScrollEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setUserInteractionEnabled(true);
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollView_->setIndicatorStyle(UIScrollViewIndicatorStyle::White);
    addSubview(scrollView_);

    indexView_ = std::make_shared<MVFlowViewIndexView>(CGRectMake(0, H - kIndexStripHeight, W, kIndexStripHeight));
    indexView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    addSubview(indexView_);
    // 42 is the index strip of 31 plus the shadow's own 11, which sets the shadow directly on top
    // of the strip. Like the labels it is added after the scroll view and so draws over the items.
    botShadowView_ = makeShadow(CGRectMake(0, H - 42, W, kShadowHeight), "BotShadow.png", UIViewAutoresizingFlexibleTopMargin);
    addSubview(botShadowView_);
    indexTopView_ = std::make_shared<UIImageView>(CGRectMake(0, 0, W, kTopStripHeight));
    indexTopView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(indexTopView_);
    topShadowView_ = makeShadow(CGRectMake(0, kTopStripHeight, W, kShadowHeight), "TopShadow.png",
                                UIViewAutoresizingFlexibleBottomMargin);
    addSubview(topShadowView_);

    label_ = makeLabel(CGRectMake(0, H - 78, W, 20), UIFont::boldSystemFontOfSize(12), 10);
    addSubview(label_);
    detailLabel_ = makeLabel(CGRectMake(0, H - 63, W, 20), UIFont::systemFontOfSize(10), 8);
    addSubview(detailLabel_);

    scrollView_->layer()->setSublayerTransform(perspective());
    indexView_->setScrollView(scrollView_);
}

MVFlowView::~MVFlowView() {
    RunLoop::main().cancelPreviousPerformRequests(this);
    // The scroll view was given this view as a plain pointer and may be held elsewhere for longer,
    // so the link is cut here.
    scrollView_->detachOwner();
}

std::string MVFlowView::stringFromLayoutType(MVFlowItemLayoutType type) {
    switch (type) {
    case MVFlowItemLayoutType::Normal: return "Normal";
    case MVFlowItemLayoutType::AddItem: return "AddItem";
    case MVFlowItemLayoutType::RemoveItem: return "RemoveItem";
    case MVFlowItemLayoutType::AppearOnRight: return "AppearOnRight";
    case MVFlowItemLayoutType::AppearOnLeft: return "AppearOnLeft";
    }
    return "Unknown";
}

// Geometry.

CGSize MVFlowView::defaultItemSize() const {
    // The carousel sizes items by height and the fan by width: a scroll view 400 high gives
    // carousel items of 70.4 x 320, one 322 wide gives fan cards of 35.2 x 160. Another layout
    // type gets the full scroll view size.
    CGSize s = scrollView_->frame().size;
    float h;
    if (layoutType_ == MVFlowViewLayoutTypeCarousel) h = s.height - 80;
    else if (isFan()) h = (s.width - 2) * 0.5f;
    else return s;
    return CGSizeMake(0.22f * h, h);
}

// One view width plus one pitch for each gap lets the first and the last item both reach the
// centre. With a width of 320, a pitch of 80 and 11 items it is 1120, so the largest offset is
// 800, or 10 pitches.
float MVFlowView::widthOfContent() const {
    // Signed: with no items the content is narrower than the view, never a wrapped count.
    return viewWidth() + float(int64_t(numberOfItems_) - 1) * itemPitch();
}

unsigned MVFlowView::possibleScreenItemCount() const {
    float w = defaultItemSize().width;
    if (w <= 0) return 0;
    // With a view 320 wide and items of 70.4, five fit; the carousel then allows for 7 and the fan
    // for 25. A layout type that is neither gets 0 and shows no items.
    unsigned fit = unsigned(std::ceil(viewWidth() / w));
    if (layoutType_ == MVFlowViewLayoutTypeCarousel) return fit + 2;
    if (isFan()) return fit + 20;
    return 0;
}

NSRange MVFlowView::visibleItemRange() const {
    const float W = viewWidth(), P = itemPitch();
    // With width 320, pitch 80 and offset 800 this gives (800 - 160) / 80 - 1 = 7, so a count of 7
    // covers items 7 to 13.
    int64_t first = int64_t(std::trunc((scrollView_->contentOffset().x - W / 2) / P - 1));
    int64_t count = possibleScreenItemCount();
    // Indices left of item 0 come off the count as well, so the right end stays put: at offset 0
    // in the same example first is -3, and 7 becomes 4 items, 0 to 3.
    if (first < 0) {
        count += first;
        first = 0;
    }
    // Past the last item (one item scrolled far right) the range is empty, never a wrapped count.
    if (first + count > int64_t(numberOfItems_)) count = std::max<int64_t>(0, int64_t(numberOfItems_) - first);
    // An empty range takes the same form as laidOutRange_ after a reload, so two empty ranges
    // compare equal.
    if (count <= 0) return {MVFlowViewNoIndex, 0};
    return {size_t(first), size_t(count)};
}

float MVFlowView::effectiveOffset() const {
    float e = scrollView_->contentOffset().x;
    const float end = widthOfContent() - viewWidth();
    // Beyond either end half of the overshoot counts: an offset of -40 acts as -20, and 840 with
    // an end of 800 acts as 820. Turn and depth thus move more slowly than the row during a
    // bounce.
    if (e < 0) e /= 2;
    if (e > end) e -= (e - end) / 2;
    return e;
}

float MVFlowView::distanceFromCentre(float x) const {
    const float half = viewWidth() / 2;
    // 0 is the centre, 1 the edge of the view, and more than 1 lies outside it.
    return std::fabs(x - effectiveOffset() - half) / half;
}

CGPoint MVFlowView::carouselPositionForItemAtIndex(unsigned index) const {
    return CGPointMake(viewWidth() / 2 + itemPitch() * float(index), scrollView_->frame().size.height / 2);
}

CGPoint MVFlowView::positionForItemAtIndex(unsigned index) const {
    const float W = viewWidth(), SH = scrollView_->frame().size.height;
    if (layoutType_ == MVFlowViewLayoutTypeCarousel) return CGPointMake(W / 2 + itemPitch() * float(index), (SH - 40) / 2);
    if (isFan()) {
        // Every fan item pivots about one point in the middle of the visible area.
        float h = defaultItemSize().height;
        // Adding the scroll offset cancels the scrolling, so the pivot stands still on screen.
        // 0.96 is the anchor's height within the card: with SH 400 and h 160 the pivot is at
        // 253.6, and an upright card has its top at 100, which is centred less 20 points.
        return CGPointMake(W / 2 + scrollView_->contentOffset().x, (SH - h) / 2 + 0.96f * h - 20);
    }
    return CGPointZero;
}

float MVFlowView::zOrderForItemAtIndex(unsigned index) const {
    if (isFan()) return float(index);
    float u = distanceFromCentre(positionForItemAtIndex(index).x);
    // The cube keeps items near the centre almost level and drops the outer ones quickly: at a
    // width of 320 the depth is about -2.4 at u = 0.5 and -19 at the edge.
    return -(viewWidth() * kCarouselFactor * 130) * u * u * u;
}

CATransform3D MVFlowView::transformForItemAtIndex(unsigned index) const {
    const float W = viewWidth();
    if (layoutType_ == MVFlowViewLayoutTypeCarousel) {
        float x = positionForItemAtIndex(index).x;
        float u = distanceFromCentre(x);
        float sign = x - effectiveOffset() > W / 2 ? 1.0f : -1.0f;
        // Items right and left of the centre turn in opposite directions. At a width of 320 the
        // turn is about 0.22 radians, or 12.6 degrees, at the edge; it peaks at u = 4/3 and is
        // back to 0 at u = 2, past the 1.55 where alphaForItemAtIndex hides the item.
        return CATransform3DRotate(CATransform3DIdentity, sign * u * u * (2 - u) * W * kCarouselFactor * 1.5f, 0, 1, 0);
    }
    if (isFan()) {
        const float R = 1.25f * W;
        // Uses the carousel position because the fan's own positions are the same for every index
        // and could not tell the cards apart.
        float d = carouselPositionForItemAtIndex(index).x - effectiveOffset();
        float s = d > R ? 1.0f : -1.0f;
        float t = (R - d) / R;
        // At a width of 320 R is 400. A card at the left edge (d = 0) gets -40 degrees, one at the
        // centre (d = 160) about 14.6, and from d = 400 on it stays at 70.
        float angle = std::min(70.0f, 70 + s * 110 * t * t * (2 - t));
        if (angle <= -57) angle = -57;
        return CATransform3DRotate(CATransform3DIdentity, angle * kPi / 180, 0, 0, 1);
    }
    return CATransform3DIdentity;
}

float MVFlowView::alphaForItemAtIndex(unsigned index) const {
    if (isFan() && (index + 1 == numberOfItems_ || index == indexOfLeftPinnedItem_)) return 1;
    // Items vanish 1.55 half widths from the centre, which in a view 320 wide is 248 points, or 88
    // past the edge.
    return distanceFromCentre(carouselPositionForItemAtIndex(index).x) <= 1.55f ? 1.0f : 0.0f;
}

// Fan cards turn about a point near their bottom right corner, carousel items about their middle.
CGPoint MVFlowView::itemAnchorPoint() const { return isFan() ? CGPointMake(0.9f, 0.96f) : CGPointMake(0.5f, 0.5f); }

void MVFlowView::frameItem(MVFlowItem& item) const {
    CGSize size = defaultItemSize();
    // setFrame redraws the item's cached picture, so its content must be ready by now. The origin
    // is provisional, as layoutItem sets the layer's position afterwards.
    item.setFrame(CGRectInset(CGRectMake(0, 0, size.width, size.height), layerInset_.width, layerInset_.height));
    item.layer()->setAnchorPoint(itemAnchorPoint());
}

void MVFlowView::applyContentSize() {
    // The content is 20 points lower than the scroll view, which leaves no room to scroll up and
    // down.
    scrollView_->setContentSize(CGSizeMake(widthOfContent(), scrollView_->frame().size.height - 20));
}

void MVFlowView::applyIndexImages() {
    auto source = dataSource();
    if (!source) return;
    // Each strip asks for an image of its own size; a null answer leaves the present image in
    // place.
    if (auto image = source->flowViewImageForIndexReferenceOfSize(*this, indexView_->bounds().size)) indexView_->setImage(image);
    if (auto image = source->flowViewImageForIndexReferenceOfSize(*this, indexTopView_->bounds().size))
        indexTopView_->setImage(image);
}

// Layout type.

void MVFlowView::setLayoutType(int type) {
    if (type == layoutType_) return;
    layoutType_ = type;
    // The next layout pass acts on the flag, since card size, anchor and reflection all depend on
    // the layout type.
    needsFullLayout_ = true;
    const float W = viewWidth(), H = bounds().size.height;
    auto placeLabels = [&](float titleY, float detailY) {
        label_->setFrame(CGRectMake(0, titleY, W, 20));
        detailLabel_->setFrame(CGRectMake(0, detailY, W, 20));
    };
    if (type == MVFlowViewLayoutTypeCarousel) {
        indexView_->setIsReversed(false);
        scrollView_->layer()->setSublayerTransform(perspective());
        placeLabels(H - 78, H - 63);
    } else if (type == MVFlowViewLayoutTypeFan) {
        indexView_->setIsReversed(true);
        // The fan uses the index as depth just for stacking. Under the carousel's perspective a
        // depth of 50 would double a card's size.
        scrollView_->layer()->setSublayerTransform(CATransform3DIdentity);
        placeLabels(H - 65, H - 55);
    }
}

// Reloading.

void MVFlowView::reloadDataAnimated(bool animated) {
    needsFullLayout_ = animated;
    for (auto& [index, item] : visibleItems_) {
        item->removeFromSuperview();
        // Queued rather than dropped, so the data source can dequeue these items when it is asked
        // again.
        queuedItems_.push_back(item);
    }
    visibleItems_.clear();
    // Set to 0 before scrolling back, so that scrollViewDidScroll cannot select by the old count
    // while the new one is unknown.
    numberOfItems_ = 0;
    laidOutRange_ = {MVFlowViewNoIndex, 0};
    // Forgetting the selection makes choosing item 0 a change, so the data source hears of it even
    // if 0 was selected before.
    selectedItemIndex_ = MVFlowViewNoIndex;
    CGSize own = scrollView_->bounds().size;
    scrollView_->scrollRectToVisible(CGRectMake(0, 0, own.width, own.height));
    auto source = dataSource();
    numberOfItems_ = source ? source->numberOfItemsInflowView(*this) : 0;
    if (numberOfItems_ != 0) setSelectedItemIndex(0);
    applyContentSize();
    applyIndexImages();
    setNeedsLayout();
    setSelectedItemIndex(7, false);
}

// Keeps the items, the selection and the known item count; the data source is asked for new strip
// images but not for a new count.
void MVFlowView::reloadDataFromCurrent() {
    needsFullLayout_ = true;
    applyContentSize();
    applyIndexImages();
    setNeedsLayout();
}

void MVFlowView::setFrame(CGRect frame) {
    CGSize old = bounds().size;
    UIView::setFrame(frame);
    // A move without a change of size needs no new layout.
    if (old == bounds().size) return;
    // The content follows the row's height even before the view is shown: sized down before it
    // joined a window, the row would otherwise stay taller than its scroll view and scroll up and
    // down under the wheel.
    applyContentSize();
    if (window() == nullptr) return;
    unsigned selection = selectedItemIndex_;
    needsFullLayout_ = true;
    if (auto source = dataSource())
        if (auto image = source->flowViewImageForIndexReferenceOfSize(*this, indexView_->bounds().size)) indexView_->setImage(image);
    setNeedsLayout();
    // The offset is the index times the pitch, so it is worked out again for the new size to keep
    // the same item at the centre.
    if (selection != MVFlowViewNoIndex) setSelectedItemIndex(selection, false);
}

// Selection and scrolling.

void MVFlowView::setSelectedItemIndex(unsigned index) {
    if (index == selectedItemIndex_) return;
    selectedItemIndex_ = index;
    if (auto source = dataSource()) source->flowViewSelectionDidChange(*this);
}

void MVFlowView::setSelectedItemIndex(unsigned index, bool animated) {
    scrollView_->setContentOffset(CGPointMake(itemPitch() * float(index), 0), animated);
}

void MVFlowView::scrollViewDidScroll(UIScrollView& scrollView) {
    // Comes first, so the data source learns that scrolling began before it hears of a new
    // selection.
    beginScroll();
    setNeedsLayout();
    const float P = itemPitch();
    // Adding half a pitch rounds to the nearest item: with a pitch of 80 an offset of 119 gives 1
    // and 120 gives 2.
    float raw = std::trunc((scrollView.contentOffset().x + P / 2) / P);
    unsigned index = raw > 0 ? unsigned(raw) : 0;
    // With no items nothing follows the scroll: the row stays at its start.
    if (numberOfItems_ == 0) index = 0;
    else if (index >= numberOfItems_ - 1) index = numberOfItems_ - 1;
    if (index != selectedItemIndex_) setSelectedItemIndex(index);
}

bool MVFlowView::scrollViewShouldScrollToTop(UIScrollView& scrollView) {
    // The row runs sideways, so its start takes the place of the top; returning false stops the
    // scroll view's own handling.
    scrollView.setContentOffset(CGPointZero, true);
    return false;
}

void MVFlowView::beginScroll() {
    // Calls during a burst change nothing and do not extend it. A drag of 2.5 seconds reports its
    // end after one second and begins a new burst with the next movement.
    if (isScrolling_) return;
    RunLoop& loop = RunLoop::main();
    loop.cancelPreviousPerformRequests(this);
    isScrolling_ = true;
    if (auto source = dataSource()) source->flowViewDidBeginScrolling(*this);
    std::weak_ptr<UIResponder> weak = weak_from_this();
    loop.performAfterDelay(this, "endScroll", [weak] {
        if (auto self = weak.lock()) static_cast<MVFlowView&>(*self).endScroll();
    }, kScrollBurst);
}

void MVFlowView::endScroll() {
    if (!isScrolling_) return;
    isScrolling_ = false;
    if (auto source = dataSource()) source->flowViewDidFinishScrolling(*this);
}

// Items.

std::shared_ptr<MVFlowItem> MVFlowView::dequeueReusableItem() {
    // Null tells the data source to make a new item itself.
    if (queuedItems_.empty()) return nullptr;
    auto item = std::move(queuedItems_.back());
    queuedItems_.pop_back();
    // Items are reset when they leave the queue, not when they enter it, so the caller must fill
    // in the content again.
    item->prepareForReuse();
    return item;
}

std::shared_ptr<MVFlowItem> MVFlowView::itemAtIndex(unsigned index) const {
    auto found = visibleItems_.find(index);
    return found == visibleItems_.end() ? nullptr : found->second;
}

void MVFlowView::setItem(const std::shared_ptr<MVFlowItem>& item, unsigned index) { visibleItems_[index] = item; }

unsigned MVFlowView::indexForItem(const MVFlowItem& item) const {
    for (auto& [index, registered] : visibleItems_)
        if (registered.get() == &item) return index;
    return MVFlowViewNoIndex;
}

// Visibility.

void MVFlowView::setFlowVisible(bool visible, bool animated) {
    if (visible == flowVisible_) return;
    flowVisible_ = visible;
    auto apply = [this, alpha = visible ? 1.0f : 0.0f] {
        scrollView_->setAlpha(alpha);
        label_->setAlpha(alpha);
        detailLabel_->setAlpha(alpha);
    };
    if (animated) UIView::animateWithDuration(0.2, apply);
    else apply();
}

void MVFlowView::setIndexesVisible(bool visible, bool animated) {
    if (visible == indexesVisible_) return;
    indexesVisible_ = visible;
    auto apply = [this, visible] {
        // The shift is relative to the present place, so the equality check above is what stops
        // repeated calls from pushing the strip further each time.
        float dy = (visible ? -1.0f : 1.0f) * indexView_->frame().size.height;
        for (UIView* v : {static_cast<UIView*>(indexView_.get()), static_cast<UIView*>(botShadowView_.get())}) {
            CGRect f = v->frame();
            f.origin.y += dy;
            v->setFrame(f);
        }
        float alpha = visible ? 1.0f : 0.2f;
        scrollView_->setAlpha(alpha);
        label_->setAlpha(alpha);
        detailLabel_->setAlpha(alpha);
    };
    if (animated) UIView::animateWithDuration(0.2, apply);
    else apply();
}

// Touches.

void MVFlowView::tapRecognizedForItem(MVFlowItem& item, const UITouch& touch, UIEvent*) {
    // Items waiting in the queue can still sit in the scroll view; a tap reported by one of them
    // is ignored.
    if (indexForItem(item) == MVFlowViewNoIndex) return;
    if (auto source = dataSource()) source->flowViewTappedItem(*this, item, touch.locationInView(&item));
}

UIView* MVFlowView::hitTest(CGPoint point, UIEvent* event) {
    // Of the registered items under the point, the one drawn in front: the greatest depth, and
    // among equal depths the later sibling. An item is under the point where it takes touches,
    // not across its whole frame: a page card's clear margin shows the card behind it, and a tap
    // there belongs to that card (the front one would let the tap go as outside it).
    MVFlowItem* best = nullptr;
    size_t bestOrder = 0;
    // This search goes around the default hit test, so it has to check for a hidden, disabled or
    // see-through row itself.
    if (!isHidden() && isUserInteractionEnabled() && scrollView_->alpha() > 0.01f) {
        const auto& siblings = scrollView_->subviews();
        for (auto& [index, item] : visibleItems_) {
            if (item->alpha() <= 0.01f || item->superview() != scrollView_.get()) continue;
            if (!item->pointInside(convertPointToView(point, item.get()), event)) continue;
            size_t order = size_t(std::find(siblings.begin(), siblings.end(), item) - siblings.begin());
            float z = item->layer()->zPosition();
            if (!best || z > best->layer()->zPosition() || (z == best->layer()->zPosition() && order > bestOrder)) {
                best = item.get();
                bestOrder = order;
            }
        }
    }
    // With no item under the point the default search runs, which lets the scroll view take drags
    // on empty ground.
    return best ? best : UIView::hitTest(point, event);
}

// The layout pass.

void MVFlowView::layoutSubviews() {
    const bool full = needsFullLayout_;
    if (full) {
        CATransaction::begin();
        UIView::beginAnimations("MVFlowViewFullLayout");
        UIView::setAnimationDuration(kFullLayoutDuration);
        UIView::setAnimationBeginsFromCurrentState(true);
    }
    // Each quiet pass uses up one count. The former animation states are saved and put back, so a
    // caller that had already switched them off finds them unchanged.
    const bool quiet = disallowAnimationsCount_ > 0;
    const bool wereEnabled = UIView::areAnimationsEnabled();
    const bool actionsWereDisabled = CATransaction::disableActions();
    if (quiet) {
        UIView::setAnimationsEnabled(false);
        CATransaction::setDisableActions(true);
    }
    layoutItemViews();
    // Runs after the layout because showItem places newcomers in front or behind without regard to
    // their neighbours.
    orderItems();
    if (quiet) {
        UIView::setAnimationsEnabled(wereEnabled);
        CATransaction::setDisableActions(actionsWereDisabled);
        --disallowAnimationsCount_;
    }
    if (full) {
        UIView::commitAnimations();
        CATransaction::commit();
    }
    // Cleared last, since layoutItemViews and layoutItem both read the flag during the pass.
    needsFullLayout_ = false;
}

std::vector<MVFlowView::ItemStep> MVFlowView::itemStepsForRanges(NSRange from, NSRange to) {
    using T = MVFlowItemLayoutType;
    // Ranges are half open. Going from [2, 7) to [4, 10) removes 2 and 3, keeps 4 to 6 as Normal
    // and brings in 7 to 9 on the right.
    std::vector<ItemStep> steps;
    const size_t o0 = from.location, o1 = rangeEnd(from), n0 = to.location, n1 = rangeEnd(to);
    if (from == to) {
        if (from.length) appendSteps(steps, o0, o1, T::Normal);
    } else if (from.length == 0) {
        appendSteps(steps, n0, n1, T::AddItem);
    } else if (to.length == 0) {
        appendSteps(steps, o0, o1, T::RemoveItem);
    } else if (o1 <= n0 || n1 <= o0) {
        // Nothing overlaps, so the old items go first; that fills the reuse queue before the new
        // ones are asked for.
        appendSteps(steps, o0, o1, T::RemoveItem);
        appendSteps(steps, n0, n1, T::AddItem);
    } else if (o0 < n0) {
        appendSteps(steps, o0, n0, T::RemoveItem);
        appendSteps(steps, n0, std::min(o1, n1), T::Normal);
        // The new range can also end earlier: [2, 10) to [4, 7) removes 2 and 3 and then 7 to 9 as
        // well.
        if (o1 > n1) appendSteps(steps, n1, o1, T::RemoveItem);
        else appendSteps(steps, o1, n1, T::AppearOnRight);
    } else if (n0 < o0) {
        // Scrolling back from [4, 9) to [2, 7) brings in 2 and 3, keeps 4 to 6 and removes 7 and
        // 8; the last call then has an empty span.
        appendSteps(steps, n0, o0, T::AppearOnLeft);
        appendSteps(steps, o0, std::min(o1, n1), T::Normal);
        appendSteps(steps, std::min(o1, n1), o1, T::RemoveItem);
        appendSteps(steps, std::min(o1, n1), n1, T::AppearOnRight);
    } else {
        appendSteps(steps, o0, std::min(o1, n1), T::Normal);
        if (o1 > n1) appendSteps(steps, n1, o1, T::RemoveItem);
        else appendSteps(steps, o1, n1, T::AppearOnRight);
    }
    return steps;
}

void MVFlowView::layoutItemViews() {
    using T = MVFlowItemLayoutType;
    const NSRange old = laidOutRange_;
    // After a change of layout or size the held items are reframed and placed anew first, so that
    // the steps below start from the new geometry.
    if (needsFullLayout_ && old.length) {
        for (size_t i = old.location; i < rangeEnd(old); ++i) {
            auto item = itemAtIndex(unsigned(i));
            if (!item) continue;
            frameItem(*item);
            item->setHasReflection(layoutType_ == MVFlowViewLayoutTypeCarousel);
            layoutItem(item, unsigned(i), T::Normal);
        }
    }
    NSRange range = numberOfItems_ ? visibleItemRange() : NSRange{MVFlowViewNoIndex, 0};
    indexOfLeftPinnedItem_ = MVFlowViewNoIndex;
    if (range.length && range.location != 0) {
        // Takes in one more item on the left, so 7 to 13 becomes 6 to 13. Its index must be known
        // before the items are laid out, because alphaForItemAtIndex keeps that item visible in
        // the fan.
        --range.location;
        ++range.length;
        indexOfLeftPinnedItem_ = unsigned(range.location);
    }
    const unsigned last = numberOfItems_ - 1;
    for (const ItemStep& step : itemStepsForRanges(old.length ? old : NSRange{MVFlowViewNoIndex, 0}, range)) {
        // The fan's last item is laid out on its own below.
        if (isFan() && step.index == last) continue;
        std::shared_ptr<MVFlowItem> item;
        // Kept and leaving items come from the register, entering ones from the data source. One
        // the source did not supply is skipped while it stays in range and asked for again when it
        // re-enters or after a reload.
        if (step.type == T::Normal || step.type == T::RemoveItem) item = itemAtIndex(step.index);
        else item = dataSourceQueryFlowItemAtIndex(step.index);
        if (item) layoutItem(item, step.index, step.type);
    }
    laidOutRange_ = range;
    if (isFan() && numberOfItems_) {
        // The fan shows its last card even when it is outside the range, so it is fetched once and
        // then just placed again.
        if (auto item = itemAtIndex(last)) layoutItem(item, last, T::Normal);
        else if (auto fetched = dataSourceQueryFlowItemAtIndex(last)) layoutItem(fetched, last, T::AppearOnRight);
    }
}

std::shared_ptr<MVFlowItem> MVFlowView::dataSourceQueryFlowItemAtIndex(unsigned index) {
    auto source = dataSource();
    auto item = source ? source->flowViewItemAtIndex(*this, index) : nullptr;
    if (!item) return nullptr;
    item->setHasReflection(layoutType_ == MVFlowViewLayoutTypeCarousel);
    // Must come after the data source has filled the item, because framing renders its picture.
    frameItem(*item);
    return item;
}

void MVFlowView::layoutItem(const std::shared_ptr<MVFlowItem>& item, unsigned index, MVFlowItemLayoutType type) {
    using T = MVFlowItemLayoutType;
    CALayer& layer = *item->layer();
    if (needsFullLayout_) layer.setAnchorPoint(itemAnchorPoint());
    if (type == T::RemoveItem) {
        // The fan's last card stays registered even when its index leaves the range.
        if (isFan() && index + 1 == numberOfItems_) return;
        visibleItems_.erase(index);
        queuedItems_.push_back(item);
        // A removed item turns clear but stays in the scroll view, so it can come back without
        // being inserted again; showItem allows for that.
        item->setAlpha(0);
        return;
    }
    layer.setPosition(positionForItemAtIndex(index));
    layer.setZPosition(zOrderForItemAtIndex(index));
    layer.setTransform(transformForItemAtIndex(index));
    if (type != T::Normal) {
        // Registered before it is shown, so that itemAtIndex, taps and the hit test can find it.
        setItem(item, index);
        showItem(item, index);
    }
    item->setAlpha(alphaForItemAtIndex(index));
    // Comes last because it copies the position, depth, transform and anchor set above.
    item->updateReflection();
}

void MVFlowView::showItem(const std::shared_ptr<MVFlowItem>& item, unsigned index) {
    // Items from the selected one onwards enter in front and earlier ones at the back, until
    // orderItems settles the order.
    const bool front = index >= selectedItemIndex_;
    if (item->superview() == scrollView_.get()) {
        if (front) scrollView_->bringSubviewToFront(item.get());
        else scrollView_->sendSubviewToBack(item.get());
    } else if (front) {
        scrollView_->addSubview(item);
    } else {
        scrollView_->insertSubviewAtIndex(item, 0);
    }
}

void MVFlowView::orderItems() {
    if (!laidOutRange_.length) return;
    for (size_t i = laidOutRange_.location; i < rangeEnd(laidOutRange_); ++i) {
        auto item = itemAtIndex(unsigned(i));
        if (!item) continue;
        // Going up through items 3, 4, 5 leaves them back to front as 3, 4, 5 in the carousel and
        // as 5, 4, 3 in the fan. Depth is compared first, so this order decides only between equal
        // depths.
        if (layoutType_ == MVFlowViewLayoutTypeCarousel) scrollView_->bringSubviewToFront(item.get());
        else if (isFan()) scrollView_->sendSubviewToBack(item.get());
    }
}

}  // namespace mv
