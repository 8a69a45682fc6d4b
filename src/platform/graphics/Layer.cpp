/*
 * Holds a tree of layers whose model values change at once, while running animations are laid over
 * a copy of them to give what is shown. Most property setters go through one routine that compares
 * the value before and after, asks for an action and may start an animation. Changes and layout
 * requests join one pending timer, which lays out the marked layers and then calls the
 * tree-changed handler. Transactions form a stack that supplies the defaults for new animations
 * and gathers their completions. That stack, the handler and the pending lists are shared by all
 * layers without locks, so the calls belong on one thread.
 */
#include "platform/graphics/Layer.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/AnimationCompletion.h"
#include "platform/graphics/ClearedImage.h"
#include "platform/graphics/LayerCommit.h"
#include "platform/graphics/LayerRenderer.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// One clock for begin times, presentation and the pending pass, so a stepped clock moves them
// together.
double now() { return Clock::current().now().secondsSinceReferenceDate; }

struct TransactionState {
    bool disableActions = false;
    double duration = 0.25;
    // Shared with the closure made in begin(), so a block set later in the transaction still
    // reaches it, even after this state is popped.
    std::shared_ptr<std::function<void()>> completion;
};

// The innermost transaction is at the back; settings are read and written there alone.
std::vector<TransactionState>& transactions() {
    static std::vector<TransactionState> stack;
    return stack;
}

// Handed out by reference so that the setter can assign it. While it is empty, tree changes
// schedule nothing.
std::function<void()>& treeChangedHandler() {
    static std::function<void()> handler;
    return handler;
}

// Layers that asked for a layout pass since the last one.
std::vector<std::weak_ptr<CALayer>>& pendingLayouts() {
    // Weak, so a layer that dies before the pass is skipped. One layer may stand here several
    // times.
    static std::vector<std::weak_ptr<CALayer>> layers;
    return layers;
}

// The pending pass. It is due at the time it was asked for; one dated after the clock's present
// (the clock was set back, as a test's fresh stepped clock is) would wait for that date while
// every later request joined it, so it is asked for again at the present.
std::weak_ptr<Timer>& pendingCommit() {
    static std::weak_ptr<Timer> timer;
    return timer;
}

// The layout pass and the redraw request, once per turn of the run loop.
void scheduleCommit() {
    if (auto pending = pendingCommit().lock(); pending && pending->isValid()) {
        // With the clock at 100, a pass dated 100 serves this request too. If the clock then goes
        // back to 10, 100 lies ahead, so that timer is dropped and a new one is made at 10.
        if (pending->fireDate().secondsSinceReferenceDate <= now()) return;
        pending->invalidate();
    }
    pendingCommit() = Timer::scheduledTimer(0, false, [](Timer&) {
        pendingCommit().reset();  // what the pass asks for gets a pass of its own
        // Layout comes before the handler, so that what the handler does meets a tree already laid
        // out.
        CALayer::layoutMarkedLayers();
        if (treeChangedHandler()) treeChangedHandler()();
    });
}

}  // namespace

CALayer::CALayer() = default;

CALayer::~CALayer() {
    // Sublayers may be owned elsewhere and outlive this layer, and their pointer up to it is a raw
    // one.
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
    for (auto& running : animations_) {
        if (running.endTimer) running.endTimer->invalidate();
        // The later report holds the animation and not the layer, so the delegate and the
        // completions are still told once the layer is gone.
        stopped(running.animation, false);
    }
}

// Property changes and their actions.

std::optional<std::shared_ptr<CAAnimation>> CALayer::actionFor(std::string_view key, const AnimationValue& oldValue,
                                                               const AnimationValue& presented) {
    if (delegate_) {
        // The delegate is asked first, even where the transaction disables actions. An optional
        // that holds a null pointer settles the matter as "no animation"; only an empty one falls
        // through to the defaults below.
        auto action = delegate_->actionForLayer(*this, key, oldValue, presented);
        if (action) return action;
    }
    if (transactions().empty() ? false : transactions().back().disableActions) return nullptr;
    // A layer without a superlayer, and a change of "hidden", take effect at once by default.
    if (superlayer_ == nullptr || key == "hidden") return nullptr;
    auto animation = CABasicAnimation::animationWithKeyPath(std::string(key));
    // Starting from the presented value keeps a change made in mid-animation from jumping. If
    // opacity is going from 0 to 1 and shows 0.4, a new change starts at 0.4.
    animation->fromValue = presented;
    animation->duration = CATransaction::animationDuration();
    return animation;
}

// Both values are read before the change runs: afterwards the old model value is lost, and
// addAnimation removes the animation under this key that the presented value came from. Setting an
// equal value ends early, with no animation and no redraw.
void CALayer::changeProperty(std::string_view key, const std::function<void()>& change) {
    AnimationValue oldValue = layerValue(model_, key);
    AnimationValue presented = animations_.empty() ? oldValue : layerValue(presentation(), key);
    change();
    if (layerValue(model_, key) == oldValue) return;
    auto action = actionFor(key, oldValue, presented);
    // The property's name is the key, so a new animation replaces the one still running for the
    // same property.
    if (action && *action) addAnimation(*action, std::string(key));
    treeChanged();
}

void CALayer::setBounds(CGRect bounds) {
    CGSize old = model_.bounds.size;
    changeProperty("bounds", [&] { model_.bounds = bounds; });
    // Moving only the origin, as from (0, 0) to (0, 40), changes what part shows but asks for
    // neither layout nor drawing.
    if (old != bounds.size) {
        setNeedsLayout();
        if (needsDisplayOnBoundsChange_) setNeedsDisplay();
    }
}

void CALayer::setPosition(CGPoint position) {
    changeProperty("position", [&] { model_.position = position; });
}

void CALayer::setAnchorPoint(CGPoint anchorPoint) {
    changeProperty("anchorPoint", [&] { model_.anchorPoint = anchorPoint; });
}

CGRect CALayer::frame() const {
    const CGRect& b = model_.bounds;
    if (CATransform3DIsIdentity(model_.transform)) {
        // Exact in floats, for the common untransformed case.
        return CGRectMake(model_.position.x - b.size.width * model_.anchorPoint.x,
                          model_.position.y - b.size.height * model_.anchorPoint.y, b.size.width, b.size.height);
    }
    // With a transform, the frame is the upright box around the transformed bounds.
    QRectF mapped = layerGeometryTransform(model_).mapRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height));
    return CGRectMake(float(mapped.x()), float(mapped.y()), float(mapped.width()), float(mapped.height()));
}

// Works back from the frame to position and bounds, leaving the transform out of account: x 10 and
// width 100 with an anchor of 0.5 give position 60. The two are separate property changes, each
// with its own action, and the bounds keep their origin.
void CALayer::setFrame(CGRect frame) {
    frame = CGRectStandardize(frame);
    setPosition(CGPointMake(frame.origin.x + frame.size.width * model_.anchorPoint.x,
                            frame.origin.y + frame.size.height * model_.anchorPoint.y));
    CGRect b = model_.bounds;
    b.size = frame.size;
    setBounds(b);
}

void CALayer::setTransform(const CATransform3D& transform) {
    changeProperty("transform", [&] { model_.transform = transform; });
}

void CALayer::setSublayerTransform(const CATransform3D& transform) {
    changeProperty("sublayerTransform", [&] { model_.sublayerTransform = transform; });
}

void CALayer::setZPosition(float z) {
    changeProperty("zPosition", [&] { model_.zPosition = z; });
}

void CALayer::setOpacity(float opacity) {
    changeProperty("opacity", [&] { model_.opacity = opacity; });
}

void CALayer::setHidden(bool hidden) {
    changeProperty("hidden", [&] { model_.hidden = hidden; });
}

void CALayer::setCornerRadius(float radius) {
    changeProperty("cornerRadius", [&] { model_.cornerRadius = radius; });
}

// Takes effect at once: no action is asked for, so a new mask is not animated in.
void CALayer::setMask(std::shared_ptr<CALayer> mask) {
    mask_ = std::move(mask);
    treeChanged();
}

void CALayer::setMasksToBounds(bool masks) {
    masksToBounds_ = masks;
    treeChanged();
}

void CALayer::setBorderWidth(float width) {
    changeProperty("borderWidth", [&] { model_.borderWidth = width; });
}

void CALayer::setBorderColor(std::shared_ptr<const CGColor> color) {
    // The color can be moved out here because changeProperty runs the change exactly once.
    changeProperty("borderColor", [&] { model_.borderColor = std::move(color); });
}

void CALayer::setBackgroundColor(std::shared_ptr<const CGColor> color) {
    changeProperty("backgroundColor", [&] { model_.backgroundColor = std::move(color); });
}

void CALayer::setShadowColor(std::shared_ptr<const CGColor> color) {
    changeProperty("shadowColor", [&] { model_.shadowColor = std::move(color); });
}

void CALayer::setShadowOpacity(float opacity) {
    changeProperty("shadowOpacity", [&] { model_.shadowOpacity = opacity; });
}

void CALayer::setShadowOffset(CGSize offset) {
    changeProperty("shadowOffset", [&] { model_.shadowOffset = offset; });
}

void CALayer::setShadowRadius(float radius) {
    changeProperty("shadowRadius", [&] { model_.shadowRadius = radius; });
}

void CALayer::setShadowPath(std::shared_ptr<const CGPath> path) {
    // Paths are compared by pointer, so an equal path in another object still counts as a change.
    if (model_.shadowPath == path) return;
    model_.shadowPath = std::move(path);
    treeChanged();
}

void CALayer::setContents(std::shared_ptr<const CGImage> image) {
    model_.contents = std::move(image);
    // Zero marks contents set from outside; display() stores the scale it drew at.
    drawnScale_ = 0;
    treeChanged();
}

// Display.

void CALayer::setNeedsDisplay() {
    needsDisplay_ = true;
    treeChanged();
}

// The ratio only rises here: going from 1 to 2 draws again, while going from 2 to 1.5 keeps the
// sharper picture. Lowering it is left to lowerPixelRatioOfTree.
void CALayer::displayIfNeeded(float pixelRatio) {
    if (pixelRatio > pixelRatio_) {
        pixelRatio_ = pixelRatio;
        needsDisplay_ = true;
    }
    if (!needsDisplay_) return;
    // Cleared before drawing, so that a request made while drawing stays for the next time.
    needsDisplay_ = false;
    display();
}

void CALayer::lowerPixelRatioOfTree(float pixelRatio) {
    if (pixelRatio_ > pixelRatio) {
        pixelRatio_ = pixelRatio;
        needsDisplay_ = true;
        treeChanged();
    }
    // The walk goes on below a layer that needed no lowering, since each layer keeps a ratio of
    // its own.
    if (mask_) mask_->lowerPixelRatioOfTree(pixelRatio);
    for (auto& child : sublayers_) child->lowerPixelRatioOfTree(pixelRatio);
}

void CALayer::display() {
    bool draws = drawsOwnContent() || (delegate_ && delegate_->drawsLayerContent(*this));
    if (!draws) return;
    const CGRect b = model_.bounds;
    float scale = contentsScale_ * pixelRatio_;
    const double longest = std::max(b.size.width, b.size.height);
    // Lowers the scale until the longer side fits: a side twice the limit in points gets a scale
    // of 0.5. An empty layer has a longest side of 0 and never reaches the division.
    if (longest * scale > kMostPicturePixels) scale = float(kMostPicturePixels / longest);
    // The scale is rounded to a float, so the product can land just above the limit and round up
    // to one pixel more; the minimum holds it.
    const int w = std::min(kMostPicturePixels, int(std::ceil(b.size.width * scale)));
    const int h = std::min(kMostPicturePixels, int(std::ceil(b.size.height * scale)));
    // Nothing to draw on when empty or without memory for it.
    QImage image = clearedImage(w, h);
    if (image.isNull()) {
        model_.contents = nullptr;
        return;
    }
    setPointResolution(image);
    {
        // The painter lives in a block of its own because it must have finished with the image
        // before the image is moved into the contents.
        QPainter painter(&image);
        painter.scale(scale, scale);
        // Puts the bounds' origin at the picture's first pixel, so drawing code works in the
        // layer's own coordinates.
        painter.translate(-b.origin.x, -b.origin.y);
        CGContext context(painter, b, scale);
        UIGraphicsPushContext(context);
        drawInContext(context);
        UIGraphicsPopContext();
    }
    // A delegate may find out only now that it draws nothing; contents set directly then stay.
    if (!drawsOwnContent() && !(delegate_ && delegate_->drawsLayerContent(*this))) return;
    // Written straight to the model and not through setContents, so drawing does not itself ask
    // for another commit.
    model_.contents = CGImage::create(std::move(image), CGColorSpace::deviceRGB());
    drawnScale_ = scale;
}

void CALayer::drawInContext(CGContext& context) {
    if (delegate_) delegate_->drawLayer(*this, context);
}

// The tree.

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayerAtIndex(layer, sublayers_.size()); }

void CALayer::insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, size_t index) {
    if (!layer || layer.get() == this) return;
    // The argument may refer to an element of the very list that the removal below erases from, so
    // a copy keeps both the pointer and the layer alive.
    auto keep = layer;
    if (layer->superlayer_) {
        // Re-inserting under the same layer counts the index without it.
        layer->removeFromSuperlayer();
    }
    // The list may just have got shorter: putting A at 3 in [A, B, C] first leaves [B, C], and the
    // index becomes 2.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + long(index), keep);
    keep->superlayer_ = this;
    // A layer added while waiting for layout marks its new ancestors, so the pass reaches it.
    if (keep->needsLayout_ || keep->descendantNeedsLayout_) keep->markNeedsLayoutUpwards();
    treeChanged();
}

// The layer is taken out before the sibling is looked up, so the index fits the shortened list: A
// below C in [A, B, C] gives [B, C], index 1 and then [B, A, C]. An unknown sibling puts the layer
// first.
void CALayer::insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const CALayer* sibling) {
    auto keep = layer;
    if (keep && keep->superlayer_ == this) keep->removeFromSuperlayer();
    auto found = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == sibling; });
    insertSublayerAtIndex(keep, found == sublayers_.end() ? 0 : size_t(found - sublayers_.begin()));
}

// Removes before looking up, as insertSublayerBelow does, then goes one past the sibling. An
// unknown sibling puts the layer last.
void CALayer::insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const CALayer* sibling) {
    auto keep = layer;
    if (keep && keep->superlayer_ == this) keep->removeFromSuperlayer();
    auto found = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == sibling; });
    insertSublayerAtIndex(keep, found == sublayers_.end() ? sublayers_.size() : size_t(found - sublayers_.begin()) + 1);
}

void CALayer::removeFromSuperlayer() {
    CALayer* parent = superlayer_;
    if (parent == nullptr) return;
    // The superlayer's list may hold the last reference, and erasing it would destroy this layer
    // in mid-call. The layer must therefore be owned by a shared pointer.
    auto keep = shared_from_this();
    superlayer_ = nullptr;
    std::erase_if(parent->sublayers_, [this](auto& s) { return s.get() == this; });
    treeChanged();
}

// Layout.

void CALayer::markNeedsLayoutUpwards() {
    for (CALayer* l = superlayer_; l != nullptr; l = l->superlayer_) {
        // A marked ancestor is taken to have marked those above it, so the climb can stop there.
        if (l->descendantNeedsLayout_) break;
        l->descendantNeedsLayout_ = true;
    }
    // A layer not yet owned by a shared pointer, as in its constructor, cannot be listed. Its flag
    // stays set, and inserting it into a tree marks its ancestors then.
    if (auto self = weak_from_this(); !self.expired()) pendingLayouts().push_back(self);
    scheduleCommit();
}

void CALayer::setNeedsLayout() {
    needsLayout_ = true;
    markNeedsLayoutUpwards();
}

void CALayer::layoutIfNeeded() {
    // Layout code may drop the last reference to this layer; this one lasts to the end of the
    // call.
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        // Cleared first, so that a request made during the layout is kept for a later pass.
        needsLayout_ = false;
        if (delegate_) delegate_->layoutSublayersOfLayer(*this);
        else layoutSublayers();
    }
    // Tested after the layer's own layout, which may have resized sublayers and so marked them;
    // they are then laid out in this same call.
    if (descendantNeedsLayout_) {
        descendantNeedsLayout_ = false;
        // A copy, since a sublayer's layout may change the list. The test of the superlayer passes
        // over those removed meanwhile.
        auto children = sublayers_;
        for (auto& child : children)
            if (child->superlayer_ == this && (child->needsLayout_ || child->descendantNeedsLayout_))
                child->layoutIfNeeded();
    }
}

// Coordinates.

QTransform CALayer::transformToSuperlayer() const {
    // Built from model values, so conversions ignore running animations.
    return layerToSuperlayerTransform(model_, superlayer_ ? &superlayer_->model_ : nullptr);
}

QTransform CALayer::transformToRoot() const {
    QTransform t;
    // Qt applies the left factor first, so each step up is multiplied on the right. The root's own
    // geometry is left out: the result is in the root's coordinates.
    for (const CALayer* l = this; l->superlayer_ != nullptr; l = l->superlayer_) t = t * l->transformToSuperlayer();
    return t;
}

// Goes up to the root and down into the other layer, which must be in the same tree; null means
// the root's coordinates. With plain offsets of 10 for this layer and 4 for the other, x 1 becomes
// 11, then 7.
CGPoint CALayer::convertPointToLayer(CGPoint point, const CALayer* layer) const {
    QTransform t = transformToRoot();
    if (layer) t = t * layer->transformToRoot().inverted();
    QPointF p = t.map(QPointF(point.x, point.y));
    return {float(p.x()), float(p.y())};
}

CGPoint CALayer::convertPointFromLayer(CGPoint point, const CALayer* layer) const {
    if (layer) return layer->convertPointToLayer(point, this);
    QPointF p = transformToRoot().inverted().map(QPointF(point.x, point.y));
    return {float(p.x()), float(p.y())};
}

CGRect CALayer::convertRectToLayer(CGRect rect, const CALayer* layer) const {
    QTransform t = transformToRoot();
    if (layer) t = t * layer->transformToRoot().inverted();
    if (t.isAffine() && !t.isRotating() && t.m11() == 1 && t.m22() == 1) {
        // Plain translations keep the rectangle's floats exact.
        return CGRectOffset(rect, float(t.dx()), float(t.dy()));
    }
    // Under scaling or rotation the result is the upright box around the mapped rectangle.
    QRectF r = t.mapRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
    return CGRectMake(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}

// Animations.

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
    if (!animation) return;
    // The layer runs a copy, so its begin time and completions are not written into the caller's
    // object, which can be added again.
    auto copy = animation->copy();
    copy->completions_ = AnimationCompletion::openCompletions();
    copy->stopped_ = false;
    // Each transaction completion open now waits for this animation, and is released when it ends
    // or is removed.
    for (auto& c : copy->completions_) c->join();
    double start = now();
    if (copy->beginTime == 0) copy->beginTime = start;
    // Unnamed animations run side by side: an empty key would match an earlier unnamed one and
    // remove it.
    if (!key.empty()) removeAnimationForKey(key);
    Running running{key, copy, nullptr};
    double end = copy->beginTime + copy->activeDuration();
    // An animation without a finite end gets no timer and runs until it is removed.
    if (std::isfinite(end)) {
        std::weak_ptr<CALayer> weak = weak_from_this();
        // Used only to find the entry by comparison, never followed, so it may outlast the
        // animation.
        const CAAnimation* identity = copy.get();
        // A begin time of 105 and 2 seconds of activity, added at 100, end after 7 seconds. An end
        // already past gives 0.
        running.endTimer = Timer::scheduledTimer(std::max(0.0, end - start), false, [weak, identity](Timer&) {
            if (auto layer = weak.lock()) layer->animationEnded(identity);
        });
    }
    animations_.push_back(std::move(running));
    if (copy->delegate) copy->delegate->animationDidStart(*copy);
    treeChanged();
}

void CALayer::animationEnded(const CAAnimation* animation) {
    auto found = std::find_if(animations_.begin(), animations_.end(),
                              [&](const Running& r) { return r.animation.get() == animation; });
    if (found == animations_.end()) return;
    auto ended = found->animation;
    found->endTimer.reset();
    // Erased before the delegate is told, so the delegate may add or remove animations freely. One
    // that is not removed on completion stays in the list and goes on being applied.
    if (ended->removedOnCompletion) animations_.erase(found);
    treeChanged();
    // The flag lets an animation report its stop once: one kept after its end and removed later is
    // not reported again.
    if (ended->stopped_) return;
    ended->stopped_ = true;
    if (ended->delegate) ended->delegate->animationDidStop(*ended, true);
    for (auto& c : ended->completions_) c->leave(true);
    ended->completions_.clear();
}

void CALayer::stopped(const std::shared_ptr<CAAnimation>& animation, bool finished) {
    if (animation->stopped_) return;
    // Set at once although the report comes later, so a second removal in between adds no second
    // report.
    animation->stopped_ = true;
    // Told in a later turn, never inside the call that removed it.
    RunLoop::main().performAfterDelay(animation.get(), "animationDidStop",
                                      [animation, finished] {
                                          if (animation->delegate) animation->delegate->animationDidStop(*animation, finished);
                                          for (auto& c : animation->completions_) c->leave(finished);
                                          animation->completions_.clear();
                                      },
                                      0);
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    for (const auto& r : animations_)
        if (!key.empty() && r.key == key) return r.animation;
    return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    auto found = std::find_if(animations_.begin(), animations_.end(), [&](const Running& r) { return r.key == key; });
    if (found == animations_.end()) return;
    // Taken out before the erase, which would otherwise destroy the timer and animation still
    // needed below.
    Running removed = std::move(*found);
    animations_.erase(found);
    if (removed.endTimer) removed.endTimer->invalidate();
    stopped(removed.animation, false);
    treeChanged();
}

void CALayer::removeAllAnimations() {
    auto removed = std::move(animations_);
    animations_.clear();
    for (auto& r : removed) {
        if (r.endTimer) r.endTimer->invalidate();
        stopped(r.animation, false);
    }
    treeChanged();
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : animations_)
        if (!r.key.empty()) keys.push_back(r.key);
    return keys;
}

LayerState CALayer::presentation(std::optional<double> time) const {
    LayerState state = model_;
    if (animations_.empty()) return state;
    double t = time ? *time : now();
    // Applied in the order they were added, each over the result of those before, at its own local
    // time: 12.5 for one begun at 12 is 0.5. The model is left unchanged.
    for (const auto& r : animations_) r.animation->applyAt(t - r.animation->beginTime, state, model_);
    return state;
}

void CALayer::renderInContext(CGContext& context) {
    renderLayerTree(*this, context.painter(), now());
}

void CALayer::layoutMarkedLayers() {
    // The list is emptied before any layout runs, so requests made during the pass collect for the
    // next one.
    auto layers = std::move(pendingLayouts());
    pendingLayouts().clear();
    for (auto& weak : layers) {
        auto layer = weak.lock();
        if (!layer) continue;
        CALayer* root = layer.get();
        while (root->superlayer()) root = root->superlayer();
        // Starts at the root so that superlayers are laid out before their sublayers. Further
        // marked layers of the same tree then find their flags already cleared and cost only the
        // climb.
        root->layoutIfNeeded();
    }
}

void CALayer::setTreeChangedHandler(std::function<void()> handler) { treeChangedHandler() = std::move(handler); }

void CALayer::treeChanged() {
    // Without a handler there is nobody to redraw, so no timer is made; layout requests schedule
    // their pass regardless.
    if (treeChangedHandler()) scheduleCommit();
}

bool layerCommitPending() {
    const auto pending = pendingCommit().lock();
    return pending && pending->isValid();
}

// Transactions.

void CATransaction::begin() {
    // A nested transaction starts with the outer one's duration and disabled actions, and its own
    // changes to them end with it.
    TransactionState state = transactions().empty() ? TransactionState{} : transactions().back();
    auto slot = std::make_shared<std::function<void()>>();
    // A slot of its own, since the copied state would otherwise share the outer transaction's and
    // overwrite its block.
    state.completion = slot;
    transactions().push_back(state);
    // The transaction's animations join this; its block runs once they have all stopped.
    AnimationCompletion::open(std::make_shared<AnimationCompletion>([slot](bool) {
        if (*slot) (*slot)();
    }));
}

void CATransaction::commit() {
    // A commit without a begin is ignored before either stack is touched, which keeps the
    // transactions and the open completions in step.
    if (transactions().empty()) return;
    transactions().pop_back();
    AnimationCompletion::close();
}

bool CATransaction::disableActions() { return !transactions().empty() && transactions().back().disableActions; }

void CATransaction::setDisableActions(bool disable) {
    if (!transactions().empty()) transactions().back().disableActions = disable;
}

// With no transaction open, the same 0.25 seconds as a fresh outermost one.
double CATransaction::animationDuration() { return transactions().empty() ? 0.25 : transactions().back().duration; }

void CATransaction::setAnimationDuration(double duration) {
    if (!transactions().empty()) transactions().back().duration = duration;
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    // Fills the slot that begin() handed to its completion, replacing any block set before. It
    // must come before the commit, after which this would reach the outer transaction or nothing.
    if (!transactions().empty()) *transactions().back().completion = std::move(block);
}

}  // namespace mv
