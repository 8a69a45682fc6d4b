/*
 * Draws flow items into images that layers then show. The drawing happens in setFrame, which runs
 * the virtual drawContents in an image context and gives the same pixels to the item and its
 * reflection, so colours or a picture must be set before the frame. The reflection is a sibling in
 * the superview rather than a child, and updateReflection has to follow each new placement.
 * Touches drive a dimming overlay, and a tap goes to the flow view two levels up. prepareForReuse
 * clears content and placement for the next use.
 */
#include "browsing/MVFlowItem.h"

#include "browsing/GuidePageCard.h"
#include "browsing/MVFlowView.h"

namespace mv {

namespace {
constexpr float kReflectionAlpha = 0.15f;
constexpr float kCardInset = 5;
}  // namespace

// Dimming view.

MVFlowItemDimmingView::MVFlowItemDimmingView(CGRect frame) : UIView(frame) {}

void MVFlowItemDimmingView::drawRect(CGRect) {
    CGContext& context = *UIGraphicsGetCurrentContext();
    CGRect r = UIEdgeInsetsInsetRect(bounds(), inset);
    context.setFillColor(color ? color->CGColorRef().get() : nullptr);
    context.beginPath();
    context.addRoundedRect(r, cornerRadius);
    context.fillPath();
}

// Items.

MVFlowItem::MVFlowItem(unsigned) {
    reflectionView_ = std::make_shared<UIView>(CGRectZero);
    reflectionView_->setAlpha(kReflectionAlpha);
    reflectionView_->layer()->setContentsGravity(CAContentsGravity::ResizeAspectFill);
    dimmingView_ = std::make_shared<MVFlowItemDimmingView>(bounds());
    dimmingView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The overlay covers the item, so it must let touches through to the item's own handlers.
    dimmingView_->setUserInteractionEnabled(false);
    dimmingView_->color = UIColor::blackColor();
    dimmingView_->setBackgroundColor(nullptr);
    dimmingView_->setOpaque(false);
    dimmingView_->setAlpha(0);
    dimmingView_->setClipsToBounds(true);
    addSubview(dimmingView_);
    setExclusiveTouch(true);
    setMultipleTouchEnabled(false);
}

MVFlowItem::~MVFlowItem() = default;

void MVFlowItem::setHasReflection(bool has) {
    hasReflection_ = has;
    reflectionView_->setAlpha(has ? kReflectionAlpha : 0);
}

void MVFlowItem::setAlpha(float alpha) {
    UIView::setAlpha(alpha);
    // Caps the reflection at 0.15 while letting it fade with the item: alpha 1 gives 0.15, 0.1
    // gives 0.1 and 0 gives 0. Without a reflection its alpha stays at the 0 set by
    // setHasReflection.
    if (hasReflection_) reflectionView_->setAlpha(std::min(alpha, kReflectionAlpha));
}

void MVFlowItem::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    reflectionView_->setFrame(frame);
    // Cleared first, so an item with no width or height ends up with empty layer contents instead
    // of its old picture.
    contentCache_ = nullptr;
    CGSize size = bounds().size;
    if (size.width > 0 && size.height > 0) {
        // Not opaque, so the clear margin survives; scale 0 means the screen's scale, which is why
        // contentsScale is set from the image below.
        UIGraphicsBeginImageContextWithOptions(size, false, 0);
        drawContents();
        contentCache_ = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
    }
    auto pixels = contentCache_ ? contentCache_->CGImageRef() : nullptr;
    for (CALayer* l : {layer().get(), reflectionView_->layer().get()}) {
        l->setContentsGravity(CAContentsGravity::ResizeAspectFill);
        if (contentCache_) l->setContentsScale(contentCache_->scale());
        l->setContents(pixels);
    }
}

void MVFlowItem::didMoveToSuperview() {
    // The reflection joins the same parent, so it can be placed in the same coordinates, and it
    // leaves together with the item.
    if (superview()) superview()->addSubview(reflectionView_);
    else reflectionView_->removeFromSuperview();
}

void MVFlowItem::updateReflection() {
    CALayer& item = *layer();
    CALayer& mirror = *reflectionView_->layer();
    CGPoint p = item.position();
    // The mirror image sits one height lower less 5 points, so an item 200 high has its reflection
    // 195 below it, overlapping by 5.
    mirror.setPosition(CGPointMake(p.x, p.y + bounds().size.height - 5));
    // The flip applies in the item's own space before its transform, so the reflection turns with
    // the item.
    mirror.setTransform(CATransform3DScale(item.transform(), 1, -1, 1));
    mirror.setAnchorPoint(item.anchorPoint());
    mirror.setZPosition(item.zPosition());
}

void MVFlowItem::prepareForReuse() {
    dimmingView_->setAlpha(0);
    flowView.reset();
    contentCache_ = nullptr;
    // Without this a recycled item would keep the place, turn and picture of its former slot until
    // it is laid out again.
    for (CALayer* l : {layer().get(), reflectionView_->layer().get()}) {
        l->setPosition(CGPointZero);
        l->setZPosition(0);
        l->setTransform(CATransform3DIdentity);
        l->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        l->setContents(nullptr);
    }
}

void MVFlowItem::setIsHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    auto dimming = dimmingView_;
    UIView::animateWithDuration(0.1, [&] { dimming->setAlpha(highlighted ? 0.5f : 0); });
}

void MVFlowItem::followTouch(const TouchSet& touches, UIEvent* event) {
    if (touches.empty()) return;
    // Checked on each move, so sliding off the item clears the highlight and sliding back restores
    // it.
    setIsHighlighted(pointInside((*touches.begin())->locationInView(this), event));
}

void MVFlowItem::touchesBegan(const TouchSet& touches, UIEvent* event) { followTouch(touches, event); }
void MVFlowItem::touchesMoved(const TouchSet& touches, UIEvent* event) { followTouch(touches, event); }

void MVFlowItem::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) {
        const UITouch& touch = **touches.begin();
        // The expected chain is item, scroll view, flow view; under another parent the cast gives
        // null and the tap is dropped.
        UIView* holder = superview() ? superview()->superview() : nullptr;
        auto* flow = dynamic_cast<MVFlowView*>(holder);
        // Only a single tap counts; a double tap is no choice.
        if (flow && touch.tapCount() == 1 && pointInside(touch.locationInView(this), event))
            flow->tapRecognizedForItem(*this, touch, event);
    }
    setIsHighlighted(false);
}

void MVFlowItem::touchesCancelled(const TouchSet&, UIEvent*) { setIsHighlighted(false); }

// Guide page items.

MVFandeckFlowViewItem::MVFandeckFlowViewItem(unsigned style) : MVFlowItem(style) {
    setOpaque(false);
    dimmingView()->inset = {kCardInset, kCardInset, kCardInset, kCardInset};
    dimmingView()->color = UIColor::blackColor();
}

void MVFandeckFlowViewItem::setColors(std::shared_ptr<const std::vector<std::shared_ptr<UIColor>>> colors) {
    // Compares the list object, not its colours, so handing over the same shared list again costs
    // nothing.
    if (colors == colorsObject_) return;
    colorsObject_ = std::move(colors);
    colors_ = colorsObject_ ? *colorsObject_ : std::vector<std::shared_ptr<UIColor>>{};
    setNeedsDisplay();
}

void MVFandeckFlowViewItem::setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }

void MVFandeckFlowViewItem::prepareForReuse() {
    MVFlowItem::prepareForReuse();
    image_ = nullptr;
    colorsObject_ = nullptr;
    colors_.clear();
    fandeckPageName_.clear();
    dimmingView()->inset = {kCardInset, kCardInset, kCardInset, kCardInset};
    dimmingView()->color = UIColor::blackColor();
}

bool MVFandeckFlowViewItem::pointInside(CGPoint point, UIEvent*) {
    // Touches in the 5 point margin do not count, in line with the inset of the dimming overlay.
    return CGRectContainsPoint(CGRectInset(bounds(), kCardInset, kCardInset), point);
}

void MVFandeckFlowViewItem::layoutSubviews() {
    // The radius is 17 percent of the inset width: an item 110 wide has 100 inside the margins and
    // gets a radius of 17.
    dimmingView()->cornerRadius = 0.17f * CGRectInset(bounds(), kCardInset, kCardInset).size.width;
}

void MVFandeckFlowViewItem::drawColorInRect(const std::shared_ptr<UIColor>& color, CGRect rect, CGContext& context) {
    fillGuidePageBand(context, color, rect);
}

void MVFandeckFlowViewItem::drawContents() {
    CGContext& context = *UIGraphicsGetCurrentContext();
    const CGRect r = drawGuidePageCard(context, bounds());
    // A picture takes the place of the bands; the colours are not drawn at all then.
    if (image_) {
        context.saveGState();
        addGuidePageCardPath(context, r);
        context.clip();
        // Drawn one point past the card on each side, so that the clip path and not the picture's
        // edge forms the outline.
        image_->drawInRect(CGRectInset(r, -1, -1));
        context.restoreGState();
        return;
    }
    const auto bands = guidePageCardBands(r, colors_.size());
    // Band k takes colour k, which needs guidePageCardBands to return no more bands than the count
    // it was given.
    for (size_t k = 0; k < bands.size(); ++k) drawColorInRect(colors_[k], bands[k], context);
}

}  // namespace mv
