/*
 * Keeps a tree of views and the matching tree of their layers in step, with geometry, coordinates
 * and drawing resting on the layers. A superview owns its subviews by shared pointer, while the
 * link upwards is a raw pointer that is cleared when a view leaves its parent or the parent dies.
 * Insertions go through insertSubviewAtIndex, which takes the view out of its old place, puts in
 * its layer and then sends the window and superview notices. Size changes run down the tree by
 * autoresizing, and the layer calls back for content and layout.
 */
#include "platform/ui/view/View.h"

#include "platform/ui/view/GestureRecognizer.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/Window.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace mv {

UIView::UIView(CGRect frame) : UIView(frame, CALayer::layer()) {}

// The first frame is set without animation, so a view made while changes are being animated does
// not move in from its layer's initial frame.
UIView::UIView(CGRect frame, std::shared_ptr<CALayer> layer) : layer_(std::move(layer)) {
    layer_->setDelegate(this);
    layer_->setContentsScale(mainScreenScale());
    layer_->setNeedsDisplay();
    performWithoutAnimation([&] { UIView::setFrame(frame); });
}

// Recognisers, the layer and subviews may be held elsewhere and outlive the view, so the pointer
// each has back to it is cleared.
UIView::~UIView() {
    for (auto& r : gestureRecognizers_) r->view_ = nullptr;
    layer_->setDelegate(nullptr);
    for (auto& s : subviews_) s->superview_ = nullptr;
}

// Geometry.

void UIView::setFrame(CGRect frame) {
    // Sizes are compared through the bounds, because subviews are laid out in them and a transform
    // makes the frame's size differ. A mere move leaves the subviews alone.
    CGSize old = bounds().size;
    layer_->setFrame(frame);
    if (old != bounds().size) resizeSubviews(old);
}

void UIView::setBounds(CGRect bounds) {
    CGSize old = this->bounds().size;
    layer_->setBounds(bounds);
    if (old != bounds.size) resizeSubviews(old);
}

void UIView::setCenter(CGPoint center) { layer_->setPosition(center); }

void UIView::setTransform(const CGAffineTransform& transform) { layer_->setAffineTransform(transform); }

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color) {
    backgroundColor_ = std::move(color);
    layer_->setBackgroundColor(backgroundColor_ ? backgroundColor_->CGColorRef() : nullptr);
}

void UIView::setContentMode(UIViewContentMode mode) {
    contentMode_ = mode;
    layer_->setNeedsDisplayOnBoundsChange(mode == UIViewContentMode::Redraw);
    static constexpr CAContentsGravity gravities[] = {
        CAContentsGravity::Resize, CAContentsGravity::ResizeAspect, CAContentsGravity::ResizeAspectFill,
        CAContentsGravity::Resize, CAContentsGravity::Center,       CAContentsGravity::Top,
        CAContentsGravity::Bottom, CAContentsGravity::Left,         CAContentsGravity::Right,
        CAContentsGravity::TopLeft};
    // The table is indexed by the mode's numeric value, so its order must follow that of the enum.
    layer_->setContentsGravity(gravities[size_t(mode)]);
}

// Autoresizing: along each axis the size change is shared by the flexible parts (left margin,
// width, right margin) in proportion to their sizes, or evenly when they are all zero.

namespace {

// Only the start and the length are changed; the far margin is whatever remains. With start 20,
// length 60 and far margin 20, a superview growing from 100 to 150 with flexible start and length
// shares 50 over 80: the start gains 12.5 and the length 37.5, giving 32.5 and 97.5, and the far
// margin stays 20.
void resizeAxis(float& origin, float& length, float oldSuper, float newSuper, bool flexStart, bool flexLength,
                bool flexEnd) {
    float delta = newSuper - oldSuper;
    if (delta == 0 || !(flexStart || flexLength || flexEnd)) return;
    float start = origin, end = oldSuper - origin - length;
    float total = (flexStart ? start : 0) + (flexLength ? length : 0) + (flexEnd ? end : 0);
    int count = int(flexStart) + int(flexLength) + int(flexEnd);
    // The even split also avoids a division by zero: growing from 0 to 90 with three flexible
    // parts of no size gives each 30.
    auto share = [&](float part) { return total > 0 ? delta * part / total : delta / float(count); };
    float dStart = flexStart ? share(start) : 0, dLength = flexLength ? share(length) : 0;
    origin += dStart;
    length += dLength;
}

}  // namespace

void UIView::resizeSubviews(CGSize oldSize) {
    if (!autoresizesSubviews_) return;
    // A copy, so that a subview that changes the tree while being resized does not upset the loop.
    auto children = subviews_;
    for (auto& child : children) child->resizeWithOldSuperviewSize(oldSize);
}

// Takes the superview's size before the change and reads the new one from the superview, whose
// bounds must therefore be set already. Both axes are worked out on one frame and set once, which
// carries the change on to this view's own subviews.
void UIView::resizeWithOldSuperviewSize(CGSize oldSize) {
    if (autoresizingMask_ == UIViewAutoresizingNone || superview_ == nullptr) return;
    CGSize newSize = superview_->bounds().size;
    CGRect f = frame();
    unsigned m = autoresizingMask_;
    resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width, m & UIViewAutoresizingFlexibleLeftMargin,
               m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height, m & UIViewAutoresizingFlexibleTopMargin,
               m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
    setFrame(f);
}

// Hit testing.

UIView* UIView::hitTest(CGPoint point, UIEvent* event) {
    // A view refused here or by pointInside takes its whole subtree with it, so a subview sticking
    // out of its parent's bounds is by default not hit out there.
    if (isHidden() || !userInteractionEnabled_ || alpha() <= 0.01f) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    // Later subviews lie on top, so the search runs from the end and the first hit wins; this view
    // answers only when no subview does. The copy keeps the loop valid if a test changes the tree.
    auto children = subviews_;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CGPoint inChild = convertPointToView(point, it->get());
        if (UIView* hit = (*it)->hitTest(inChild, event)) return hit;
    }
    return this;
}

bool UIView::pointInside(CGPoint point, UIEvent*) { return CGRectContainsPoint(bounds(), point); }

// The tree.

UIWindow* UIView::window() const {
    // The window is found by walking to the root, so it must be asked for before a view is
    // detached. A root that is not a window gives null.
    const UIView* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}

// Tells a whole subtree about a change of window, after the tree itself has changed. A view hears
// willMove before its subviews and didMove after them; a move within one window tells nobody.
void UIView::moveToWindow(UIWindow* from, UIWindow* to) {
    if (from == to) return;
    willMoveToWindow(to);
    // Keys must not go on to a view that has left the screen.
    if (!to && isFirstResponder()) resignFirstResponder();
    auto children = subviews_;
    for (auto& child : children) child->moveToWindow(from, to);
    didMoveToWindow();
}

// Unlinks the view and its layer without sending the move notices, which are left to the callers.
// The erase may drop the last reference to this view, so a caller must hold one of its own.
void UIView::detach() {
    UIView* parent = superview_;
    if (!parent) return;
    parent->willRemoveSubview(this);
    std::erase_if(parent->subviews_, [this](auto& s) { return s.get() == this; });
    superview_ = nullptr;
    layer_->removeFromSuperlayer();
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index) {
    // A view cannot go into itself or into one of its own descendants, which would close the tree
    // into a loop.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    auto keep = view;
    // Read while the view still hangs in its old place; afterwards the walk to its root would no
    // longer reach the old window.
    UIWindow* oldWindow = view->window();
    UIWindow* newWindow = window();
    if (view->superview_ != this) view->willMoveToSuperview(this);
    bool moved = view->superview_ != this;
    if (view->superview_) {
        if (view->superview_ == this) {
            std::erase_if(subviews_, [&](auto& s) { return s == view; });
            view->layer_->removeFromSuperlayer();
            view->superview_ = nullptr;
        } else {
            view->detach();
        }
    }
    // The index counts places with the view already taken out, and one past the end means on top.
    index = std::min(index, subviews_.size());
    // The layer is placed next to a neighbouring view's layer rather than by number, so sublayers
    // that belong to no view do not shift it.
    if (index < subviews_.size()) layer_->insertSublayerBelow(view->layer_, subviews_[index]->layer_.get());
    else if (!subviews_.empty()) layer_->insertSublayerAbove(view->layer_, subviews_.back()->layer_.get());
    else layer_->addSublayer(view->layer_);
    subviews_.insert(subviews_.begin() + long(index), view);
    view->superview_ = this;
    // Sent once both trees are in their final state, so the notices see the new superview and
    // window.
    view->moveToWindow(oldWindow, newWindow);
    if (moved) view->didMoveToSuperview();
    didAddSubview(view.get());
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    size_t count = subviews_.size();
    // The view will be taken out first, so the last place is one lower: re-adding A to [A, B, C]
    // asks for index 2 and gives [B, C, A].
    if (view && view->superview_ == this) --count;
    insertSubviewAtIndex(view, count);
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const UIView* sibling) {
    if (view && view->superview_ == this) {
        auto keep = view;
        std::erase_if(subviews_, [&](auto& s) { return s == view; });
        view->superview_ = nullptr;
        view->layer_->removeFromSuperlayer();
        // Looked up only after the view is out, since its removal may shift the sibling. To put A
        // above C in [A, B, C], the list is first [B, C], C is at 1 and A goes in at 2. A sibling
        // that is not found means on top.
        auto found = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
        size_t index = found == subviews_.end() ? subviews_.size() : size_t(found - subviews_.begin()) + 1;
        insertSubviewAtIndex(keep, index);
        return;
    }
    auto found = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    insertSubviewAtIndex(view, found == subviews_.end() ? subviews_.size() : size_t(found - subviews_.begin()) + 1);
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const UIView* sibling) {
    if (view && view->superview_ == this) {
        auto keep = view;
        std::erase_if(subviews_, [&](auto& s) { return s == view; });
        view->superview_ = nullptr;
        view->layer_->removeFromSuperlayer();
        auto found = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
        // Here a sibling that is not found means the very back.
        insertSubviewAtIndex(keep, found == subviews_.end() ? 0 : size_t(found - subviews_.begin()));
        return;
    }
    auto found = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    insertSubviewAtIndex(view, found == subviews_.end() ? 0 : size_t(found - subviews_.begin()));
}

void UIView::bringSubviewToFront(const UIView* view) {
    auto found = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (found == subviews_.end()) return;
    // Holds the view while it is out of the list, where the erased reference may have been the
    // last.
    auto keep = *found;
    subviews_.erase(found);
    subviews_.push_back(keep);
    layer_->insertSublayerAbove(keep->layer_, nullptr);
}

void UIView::sendSubviewToBack(const UIView* view) {
    auto found = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (found == subviews_.end()) return;
    auto keep = *found;
    subviews_.erase(found);
    subviews_.insert(subviews_.begin(), keep);
    // Index 0 counts all sublayers, so the layer also goes beneath those that belong to no view.
    layer_->insertSublayerAtIndex(keep->layer_, 0);
}

void UIView::exchangeSubviewAtIndex(size_t index1, size_t index2) {
    if (index1 == index2 || index1 >= subviews_.size() || index2 >= subviews_.size()) return;
    // Swapping 0 and 2 in [A, B, C] gives [C, B, A]: A's layer goes on top, then C's goes below
    // B's.
    std::swap(subviews_[index1], subviews_[index2]);
    // The upper one's layer goes below its new neighbour above (or on top), then the lower one's
    // below the layer above it, which is in place by then.
    const size_t low = std::min(index1, index2), high = std::max(index1, index2);
    if (high + 1 < subviews_.size()) layer_->insertSublayerBelow(subviews_[high]->layer_, subviews_[high + 1]->layer_.get());
    else layer_->insertSublayerAbove(subviews_[high]->layer_, nullptr);
    layer_->insertSublayerBelow(subviews_[low]->layer_, subviews_[low + 1]->layer_.get());
}

void UIView::removeFromSuperview() {
    if (!superview_) return;
    // The superview's reference may be the last one, and the view is still needed for the notices
    // after detach.
    auto keep = sharedFromThis();
    UIWindow* oldWindow = window();
    willMoveToSuperview(nullptr);
    detach();
    moveToWindow(oldWindow, nullptr);
    didMoveToSuperview();
}

bool UIView::isDescendantOfView(const UIView* view) const {
    // The walk starts at the view itself, so a view counts as its own descendant;
    // insertSubviewAtIndex relies on that.
    for (const UIView* v = this; v != nullptr; v = v->superview_)
        if (v == view) return true;
    return false;
}

UIView* UIView::viewWithTag(int tag) {
    // The view itself is tried first, then each subview's whole subtree from the back to the
    // front, so with equal tags the first in that order is found.
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (UIView* found = s->viewWithTag(tag)) return found;
    return nullptr;
}

UIResponder* UIView::nextResponder() const {
    // The controller is held weakly; once it is gone, the chain goes straight to the superview.
    if (auto controller = nextResponder_.lock()) return controller.get();
    return superview_;
}

// Coordinates.

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    return layer_->convertPointToLayer(point, view ? view->layer_.get() : nullptr);
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    return layer_->convertPointFromLayer(point, view ? view->layer_.get() : nullptr);
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    return layer_->convertRectToLayer(rect, view ? view->layer_.get() : nullptr);
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const {
    if (view) return view->layer_->convertRectToLayer(rect, layer_.get());
    // With no view the rectangle is in root coordinates, so the way from this layer to the root is
    // inverted. Under a rotation the result is the upright box around the turned rectangle.
    QRectF r = layer_->transformToRoot().inverted().mapRect(
        QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
    return CGRectMake(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}

// Gesture recognisers.

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer || recognizer->view_ == this) return;
    // A recogniser serves one view at a time, so it leaves the old one before its back pointer is
    // set to this one.
    if (recognizer->view_) recognizer->view_->removeGestureRecognizer(recognizer.get());
    recognizer->view_ = this;
    gestureRecognizers_.push_back(recognizer);
}

void UIView::removeGestureRecognizer(const UIGestureRecognizer* recognizer) {
    auto found = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                              [&](const auto& r) { return r.get() == recognizer; });
    if (found == gestureRecognizers_.end()) return;
    (*found)->view_ = nullptr;
    // The back pointer is cleared before this, as the erase may free the recogniser.
    gestureRecognizers_.erase(found);
}

// Sizing, layout and drawing.

CGSize UIView::sizeThatFits(CGSize) { return bounds().size; }

void UIView::sizeToFit() {
    // The default sizeThatFits answers the present bounds size, so sizing to fit needs an override
    // to have an effect on an untransformed view.
    CGSize size = sizeThatFits(bounds().size);
    CGRect f = frame();
    f.size = size;
    setFrame(f);
}

// Reaching this version is how a view is found to draw nothing; an override that calls up to it
// sets the flag as well.
void UIView::drawRect(CGRect) { drawsNothing_ = true; }

void UIView::drawLayer(CALayer&, CGContext&) { drawRect(bounds()); }

bool UIView::drawsLayerContent(CALayer&) {
    // The class is asked about once per view, and the mark is set before the trial drawing, so a
    // question arising within it does not start another. The flag can also be set later by an
    // ordinary drawing.
    if (!std::exchange(classAsked_, true) && classDrawsNothing()) drawsNothing_ = true;
    return !drawsNothing_;
}

// Most views only hold others and leave drawRect to the one above, which draws nothing. Whether a
// class draws is learnt once, by drawing its first view into one pixel, so that such a view is never
// given a picture of its size to find out: a frame of the main screen would otherwise clear some
// 20 MB of pictures that nothing is drawn into, and a new program meets each of them as fresh pages.
bool UIView::classDrawsNothing() {
    static std::mutex lock;
    static std::unordered_map<std::type_index, bool> known;
    // The dynamic type, so each subclass is learnt separately.
    const std::type_index type(typeid(*this));
    {
        std::lock_guard guard(lock);
        if (auto found = known.find(type); found != known.end()) return found->second;
    }
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&pixel);
        CGContext context(painter, bounds(), layer_->contentsScale());
        UIGraphicsPushContext(context);
        // Drawn without holding the lock, so drawing code that asks about another view cannot
        // deadlock on it. It goes through drawLayer, so an override of that is noticed as well.
        drawLayer(*layer_, context);
        UIGraphicsPopContext();
    }
    std::lock_guard guard(lock);
    // Another thread may have tried the same class meanwhile; the answer stored first stands for
    // both.
    return known.try_emplace(type, drawsNothing_).first->second;
}

void UIView::layoutSublayersOfLayer(CALayer&) {
    // Keeps the view alive through its own layout code. Locking a weak pointer gives null instead
    // of throwing when no shared pointer owns the view.
    auto keep = weak_from_this().lock();
    layoutSubviews();
    // Told after layoutSubviews, so the controller sees the subviews in their new places.
    if (auto controller = std::dynamic_pointer_cast<UIViewController>(nextResponder_.lock())) controller->viewDidLayoutSubviews();
}

}  // namespace mv
