/*
 * Implements a card that sits at a slight tilt under a tape or pin and is lifted, dragged and
 * dropped by touch. layoutInfo_ holds two transforms that take the same moves:
 * originalTransformUnscaled for the card at rest and originalTransform for the lifted card.
 * touchesBegan arms a hold timer; the timer or enough movement calls beginDrag, touchesMoved then
 * shows a provisional transform, and touchesEnded writes the movement into the records. Touch
 * start points for a drag are kept in the superview's coordinates. Calls to the board go through
 * board() and are skipped when the card isn't on one.
 */
#include "workspace/BoothViewCell.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/alerts/MenuController.h"
#include "shell/RandomGenerator.h"
#include "shell/RoundedRectPath.h"
#include "shell/UIViewDump.h"
#include "workspace/BoothView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace mv {

namespace {

constexpr float kLiftScale = 1.3f;
constexpr double kLiftDuration = 0.05;
constexpr double kHoldBeforeDrag = 0.3;
constexpr float kDragMovement = 5;
constexpr float kContentInset = 8;
constexpr float kPinOffset = 6;
constexpr float kSelectedPlateAlpha = 0.3f;
constexpr int kDeleteButtonTag = 0x65646274;  // 'edbt'
constexpr int kPinCount = 5;
constexpr int kTapeCount = 4;
const char* const kHoldTimer = "beginDragWithEvent:touches:";
// Serves both as the run-loop request name and as the layer's animation key, so the name covers a
// waiting wiggle and a running one.
const char* const kWiggleForever = "wiggleForever";

float draw() { return RandomGenerator::randomFloat(); }

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Two draws, so the middle pictures come up most often.
int randomHolderIndex(int count) {
    float sum = draw() + draw();
    // With five pictures, draws of 0.2 and 0.9 give 1.1 * 0.5 * 5 = 2.75, so index 2. The limit
    // below catches two draws of exactly 1, which would give index 5.
    int index = int(double(sum) * 0.5 * count);
    return std::min(index, count - 1);
}

std::vector<std::shared_ptr<UIImage>> loadPictures(const char* stem, int count) {
    std::vector<std::shared_ptr<UIImage>> pictures;
    // A missing picture still takes its place, so index i holds the picture numbered i + 1 and the
    // counts stay valid as index limits.
    for (int i = 1; i <= count; ++i) pictures.push_back(UIImage::imageNamed(stem + std::to_string(i) + ".png"));
    return pictures;
}

const std::vector<std::shared_ptr<UIImage>>& pinPictures() {
    static const auto pictures = loadPictures("pin", kPinCount);
    return pictures;
}

const std::vector<std::shared_ptr<UIImage>>& tapePictures() {
    static const auto pictures = loadPictures("tape", kTapeCount);
    return pictures;
}

TouchSet without(const TouchSet& all, const TouchSet& some) {
    TouchSet rest;
    for (const auto& t : all)
        if (!some.count(t)) rest.insert(t);
    return rest;
}

}  // namespace

void BothViewCellSelectionView::drawRect(CGRect) {
    CGContext& context = *UIGraphicsGetCurrentContext();
    CGRect r = CGRectInset(bounds(), 2, 2);
    ContextAddRoundedRectPath(context, r.origin.x, r.origin.y, r.size.width, r.size.height, 3);
    context.setFillColor(QColor(Qt::black));
    context.fillPath();
}

// Solves for the rotation, uniform scale and shift that take B1 to P1 and B2 to P2, measured from
// centre because a view's transform works about its center. Take centre 100, 100, B at x 90 and
// 110, P at x 80 and 130, all at y 100: D = 400, a = 20 * 50 / 400 = 2.5, b = 0 and tx = 5, so B2,
// 10 right of the centre, goes to 2.5 * 10 + 5 = 30.
CGAffineTransform transformMovingPointPair(CGPoint centre, CGPoint B1, CGPoint B2, CGPoint P1, CGPoint P2) {
    const double cx = centre.x, cy = centre.y;
    const double b1x = B1.x - cx, b1y = B1.y - cy, b2x = B2.x - cx, b2y = B2.y - cy;
    const double p1x = P1.x - cx, p1y = P1.y - cy, p2x = P2.x - cx, p2y = P2.y - cy;
    const double dBx = b1x - b2x, dBy = b1y - b2y, dPx = p1x - p2x, dPy = p1y - p2y;
    const double D = dBx * dBx + dBy * dBy;
    // Start points less than about 0.32 apart give no usable direction or scale, and D = 0 would
    // divide by zero, so only the first point's shift is used.
    if (D < 0.1) return CGAffineTransformMakeTranslation(float(p1x - b1x), float(p1y - b1y));
    const double k = b2x * b1y - b1x * b2y, s = b1x * b2x + b1y * b2y;
    const double n1 = b1x * b1x + b1y * b1y, n2 = b2x * b2x + b2y * b2y;
    const double a = (dBx * dPx + dBy * dPy) / D, b = (dBx * dPy - dBy * dPx) / D;
    const double tx = (n1 * p2x + n2 * p1x + k * (p2y - p1y) - s * (p1x + p2x)) / D;
    const double ty = (n1 * p2y + n2 * p1y + k * (p1x - p2x) - s * (p1y + p2y)) / D;
    return CGAffineTransformMake(float(a), float(b), float(-b), float(a), float(tx), float(ty));
}

CGSize BoothViewCell::defaultSize() { return CGSizeMake(260.0f / 3.0f, 130); }

std::string BoothViewCell::randomPinImageName() { return "pin" + std::to_string(randomHolderIndex(kPinCount) + 1) + ".png"; }

std::string BoothViewCell::randomTapeImageName() {
    return "tape" + std::to_string(randomHolderIndex(kTapeCount) + 1) + ".png";
}

std::shared_ptr<UIImage> BoothViewCell::randomPinImage() { return pinPictures()[size_t(randomHolderIndex(kPinCount))]; }

std::shared_ptr<UIImage> BoothViewCell::randomTapeImage() { return tapePictures()[size_t(randomHolderIndex(kTapeCount))]; }

BoothViewCell::BoothViewCell(CGRect frame) : UIView(frame) {
    layoutInfo_ = std::make_shared<BoothViewCellLayoutInfo>();
    layoutInfo_->originalFrame = frame;
    if (draw() <= 0.5f) {
        layoutInfo_->holderType = BoothViewCellLayoutInfo::kHolderTape;
        layoutInfo_->holderYOffset = 0;
        layoutInfo_->holderViewRotation = float(radians(double(draw()) * 20 - 10));
        layoutInfo_->holderImageName = randomTapeImageName();
    } else {
        layoutInfo_->holderType = BoothViewCellLayoutInfo::kHolderPin;
        layoutInfo_->holderYOffset = kPinOffset;
        layoutInfo_->holderViewRotation = 0;
        layoutInfo_->holderImageName = randomPinImageName();
    }
    selectionView_ = std::make_shared<BothViewCellSelectionView>(bounds());
    insertSubviewAtIndex(selectionView_, 0);
    showHolderPicture();
    // Taken before the tilt is applied, so a new card is lifted upright at 1.3 times its size. The
    // next lines tilt it, by up to 7 degrees either way for draws from 0 to 1, and keep that as
    // its resting transform.
    layoutInfo_->originalTransform = CGAffineTransformScale(transform(), kLiftScale, kLiftScale);
    setTransform(CGAffineTransformMakeRotation(float(radians(double(draw()) * 14 - 7))));
    layoutInfo_->originalTransformUnscaled = transform();
    setUpViews();
}

// layoutInfo must not be null. The base class reads its frame before the member takes the pointer
// over, since bases are initialised first. The card goes on using the caller's record, so later
// moves are written into it.
BoothViewCell::BoothViewCell(BoothViewCellLayoutInfoRef layoutInfo)
    : UIView(layoutInfo->originalFrame), layoutInfo_(std::move(layoutInfo)) {
    selectionView_ = std::make_shared<BothViewCellSelectionView>(bounds());
    insertSubviewAtIndex(selectionView_, 0);
    showHolderPicture();
    setTransform(layoutInfo_->originalTransformUnscaled);
    setUpViews();
}

BoothViewCell::~BoothViewCell() { RunLoop::main().cancelPreviousPerformRequests(this); }

void BoothViewCell::showHolderPicture() {
    selectionView_->setOpaque(false);
    selectionView_->setAlpha(0);
    // A name that finds no picture leaves the holder empty.
    pinView_ = std::make_shared<UIImageView>(UIImage::imageNamed(layoutInfo_->holderImageName));
    pinView_->setContentMode(UIViewContentMode::Top);
    pinView_->setTransform(CGAffineTransformMakeRotation(layoutInfo_->holderViewRotation));
    addSubview(pinView_);
}

void BoothViewCell::setUpViews() {
    originalTransformNonRotated_ = CGAffineTransformIdentity;
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(false);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    editButton_ = std::make_shared<UIButton>();
    auto deleteIcon = UIImage::imageNamed("DeleteIcon.png");
    editButton_->setImage(deleteIcon, UIControlStateNormal);
    editButton_->sizeToFit();
    editButton_->setAlpha(0);
    editButton_->setTag(kDeleteButtonTag);
    editButton_->addTarget(UITargetAction::ownedBy(this, "editButtonPressed:",
                                                   [this](UIResponder*, UIEvent*) {
                                                       if (auto b = board()) b->cellDeleteButtonWasPressed(this);
                                                   }),
                           UIControlEventTouchUpInside);
    addSubview(editButton_);
}

// Null while the card has no superview or sits in another kind of view, so callers test it.
BoothView* BoothViewCell::board() const { return dynamic_cast<BoothView*>(superview()); }

// Measured on the backmost subview other than the holder, which is the selection plate as long as
// nothing is placed behind it. The conversion to the superview takes in tilt and scale, and the
// inset keeps cards that overlap only at their margins from being pushed by popCell.
CGRect BoothViewCell::contentRect() const {
    for (const auto& sub : subviews()) {
        if (sub == pinView_) continue;
        return CGRectInset(sub->convertRectToView(sub->bounds(), superview()), kContentInset, kContentInset);
    }
    return CGRectZero;
}

void BoothViewCell::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    animateWithDuration(0.2, [&] { selectionView_->setAlpha(selected ? kSelectedPlateAlpha : 0); });
    setEditing(selected, true);
}

void BoothViewCell::setShowsPin(bool shows) {
    if (shows == showsPin_) return;
    showsPin_ = shows;
    animateWithDuration(0.2, [&] { pinView_->setAlpha(shows ? 1 : 0); });
}

void BoothViewCell::setEditing(bool editing, bool animated) {
    editing_ = editing;
    auto change = [&] { editButton_->setAlpha(editing ? 1 : 0); };
    if (animated) animateWithDuration(0.2, change);
    else change();
}

void BoothViewCell::setEditing(bool editing, bool animated, CGRect frame) {
    editing_ = editing;
    // A wiggle still waiting is cancelled first; otherwise it could start after editing had ended,
    // or be queued twice.
    RunLoop::main().cancelPreviousPerformRequests(this, kWiggleForever);
    if (editing) {
        std::weak_ptr<UIView> weak = sharedFromThis();
        // The random delay, up to 0.4 s for a draw of 1, keeps cards that enter editing together
        // from rocking in step. The weak pointer lets the card go away meanwhile.
        RunLoop::main().performAfterDelay(
            this, kWiggleForever,
            [weak] {
                if (auto self = std::static_pointer_cast<BoothViewCell>(weak.lock())) self->runWiggleAnimationForever();
            },
            double(draw()) * 0.4);
    } else {
        stopWiggleForeverAnimation();
    }
    auto change = [&] {
        // A frame is only meaningful under the identity transform, so the tilt is removed before
        // setFrame and put back afterwards when editing ends.
        setTransform(CGAffineTransformIdentity);
        if (editing) {
            setFrame(frame);
            selectionView_->setAlpha(0);
        } else {
            setFrame(layoutInfo_->originalFrame);
            showRestingTransform();
            selectionView_->setAlpha(selected_ ? kSelectedPlateAlpha : 0);
        }
        editButton_->setAlpha(editing ? 1 : 0);
        pinView_->setAlpha(editing ? (showsPin_ ? 0 : 1) : 1);
    };
    if (animated) animateWithDuration(0.2, change);
    else change();
}

void BoothViewCell::runJumpAnimation() { addJumpAnimation(*this, 1.4f); }

void BoothViewCell::runSmallJumpAnimation() { addJumpAnimation(*this, 1.2f); }

void BoothViewCell::runWiggleAnimation() {
    float left = draw(), right = draw();
    addRockAnimation(*this, 0.2f * left, 0.2f * right, 0.08);
}

void BoothViewCell::runWiggleAnimationForever() { addRockAnimation(*this, 0.03f, 0.03f, 0.1, kWiggleForever, 1e10f, false); }

void BoothViewCell::stopWiggleForeverAnimation() { layer()->removeAnimationForKey(kWiggleForever); }

// One touch gives a shift, two give rotation, scale and shift together, and further touches are
// ignored. A touch without a cached start point counts as starting where it is now, so it adds no
// movement of its own.
CGAffineTransform BoothViewCell::incrementalTransformWithTouches(const TouchSet& touches) const {
    // A set of shared pointers is ordered by address: the stable order the two-finger move needs.
    std::vector<std::shared_ptr<UITouch>> ordered(touches.begin(), touches.end());
    if (ordered.empty()) return CGAffineTransformIdentity;
    auto beginPoint = [&](const UITouch& t) {
        auto found = touchBeginPoints_.find(&t);
        return found != touchBeginPoints_.end() ? found->second : t.locationInView(superview());
    };
    CGPoint b1 = beginPoint(*ordered[0]), p1 = ordered[0]->locationInView(superview());
    if (ordered.size() == 1) return CGAffineTransformMakeTranslation(p1.x - b1.x, p1.y - b1.y);
    return transformMovingPointPair(center(), b1, beginPoint(*ordered[1]), p1, ordered[1]->locationInView(superview()));
}

// The increment is applied after each stored transform, so it follows the superview's directions
// and isn't changed by tilt or lift: a shift of 10 moves both the resting and the lifted card by
// 10, not 13. Both records must take it, or the card would jump when lifted or dropped.
void BoothViewCell::updateOriginalTransformForIncremetalTransform(const CGAffineTransform& increment) {
    originalTransformNonRotated_ = CGAffineTransformConcat(originalTransformNonRotated_, increment);
    layoutInfo_->originalTransformUnscaled = CGAffineTransformConcat(layoutInfo_->originalTransformUnscaled, increment);
    layoutInfo_->originalTransform = CGAffineTransformConcat(layoutInfo_->originalTransform, increment);
    showRestingTransform();
}

void BoothViewCell::showRestingTransform() { setTransform(layoutInfo_->originalTransformUnscaled); }

void BoothViewCell::updateOriginalTransformForTouches(const TouchSet& touches) {
    if (touches.empty()) return;
    updateOriginalTransformForIncremetalTransform(incrementalTransformWithTouches(touches));
}

void BoothViewCell::cacheBeginPointForTouches(const TouchSet& touches) {
    for (const auto& t : touches) touchBeginPoints_[t.get()] = t->locationInView(superview());
}

void BoothViewCell::removeTouchesFromCache(const TouchSet& touches) {
    for (const auto& t : touches) touchBeginPoints_.erase(t.get());
}

CGSize BoothViewCell::sizeThatFits(CGSize size) {
    if (subviews().empty()) return UIView::sizeThatFits(size);
    return subviews().back()->sizeThatFits(size);
}

UIView* BoothViewCell::hitTest(CGPoint point, UIEvent* event) {
    if (isHidden() || !isUserInteractionEnabled() || alpha() <= 0.01f) return nullptr;
    // Of the standard result only the delete button is used; a touch within another subview is
    // turned into a hit on the card, so that it reaches the touch methods below.
    UIView* hit = UIView::hitTest(point, event);
    if (hit == editButton_.get()) return hit;
    // The holder and the delete button reach beyond the card; touches there still lift it.
    for (const auto& sub : subviews())
        if (CGRectContainsPoint(sub->bounds(), convertPointToView(point, sub.get()))) return this;
    return nullptr;
}

void BoothViewCell::layoutSubviews() {
    UIView::layoutSubviews();
    CGRect b = bounds();
    CGSize pin = pinView_->bounds().size;
    // Placed by center and bounds, as the holder may be rotated and its frame would then be a
    // larger bounding box.
    pinView_->setCenter(CGPointMake(b.origin.x + (b.size.width - pin.width) / 2 + pin.width / 2,
                                    b.origin.y + layoutInfo_->holderYOffset + pin.height / 2));
    bringSubviewToFront(pinView_.get());
    if (editButton_) {
        bringSubviewToFront(editButton_.get());
        CGSize size = editButton_->bounds().size;
        editButton_->setFrame(CGRectMake(b.origin.x - 3, b.origin.y - 3, size.width, size.height));
    }
}

TouchSet BoothViewCell::touchesOnThisCell(UIEvent* event) const { return event ? event->touchesForView(this) : TouchSet{}; }

void BoothViewCell::cancelHoldTimer() {
    RunLoop::main().cancelPreviousPerformRequests(this, kHoldTimer);
    dragEvent_ = nullptr;
    dragTouches_.clear();
}

void BoothViewCell::touchesBegan(const TouchSet& touches, UIEvent* event) {
    dragTouchBeginPoint_ = (*touches.begin())->locationInView(this);
    UIMenuController::sharedMenuController().setMenuVisible(false, true);
    cancelHoldTimer();
    // Read before selectCell, which sets selected_; touchesEnded needs to know whether the card
    // was selected before this touch.
    cellWasSelected_ = selected_;
    if (auto b = board()) b->selectCell(this, false);
    dragEvent_ = event;
    dragTouches_ = touches;
    std::weak_ptr<UIView> weak = sharedFromThis();
    RunLoop::main().performAfterDelay(
        this, kHoldTimer,
        [weak] {
            auto self = std::static_pointer_cast<BoothViewCell>(weak.lock());
            if (!self) return;
            UIEvent* heldEvent = self->dragEvent_;
            TouchSet heldTouches = std::move(self->dragTouches_);
            self->dragEvent_ = nullptr;
            self->dragTouches_.clear();
            self->beginDrag(heldEvent, heldTouches);
        },
        kHoldBeforeDrag);
}

void BoothViewCell::touchesMoved(const TouchSet& touches, UIEvent* event) {
    if (!dragging_) {
        CGPoint p = (*touches.begin())->locationInView(this);
        // Either axis alone is enough, measured in the card's own coordinates: a finger going from
        // x 20 to 26 lifts the card at once, one stopping at 25 waits for the timer.
        if (std::fabs(p.x - dragTouchBeginPoint_.x) > kDragMovement || std::fabs(p.y - dragTouchBeginPoint_.y) > kDragMovement) {
            cancelHoldTimer();
            beginDrag(event, touches);
        }
        return;
    }
    // Starts from the stored transform each time, not from the one on screen, so successive moves
    // don't pile up; the records stay as they are during the move.
    setTransform(CGAffineTransformConcat(layoutInfo_->originalTransform,
                                         incrementalTransformWithTouches(touchesOnThisCell(event))));
}

void BoothViewCell::beginDrag(UIEvent* event, const TouchSet& touches) {
    // The delegate calls below may take the card off its board; this keeps it alive until the
    // method returns.
    auto keep = sharedFromThis();
    dragging_ = true;
    BoothView* b = board();
    if (b) b->cellWillBeginDrag(this);
    runJumpAnimation();
    pinView_->setAlpha(0);
    animateWithDuration(kLiftDuration, [&] { setTransform(layoutInfo_->originalTransform); });
    if (b) b->bringSubviewToFront(this);
    // Movement of touches other than those starting this drag is recorded first, then their start
    // points are reset, so it isn't counted again.
    TouchSet others = without(touchesOnThisCell(event), touches);
    if (!others.empty()) {
        updateOriginalTransformForTouches(others);
        cacheBeginPointForTouches(others);
    }
    // Start points are taken now, not at first contact, so the movement that triggered the drag
    // isn't added to the card's position.
    cacheBeginPointForTouches(touches);
}

void BoothViewCell::touchesEnded(const TouchSet& touches, UIEvent* event) {
    auto keep = sharedFromThis();
    cancelHoldTimer();
    BoothView* b = board();
    if (dragging_) {
        for (const auto& t : touches)
            if (t->tapCount() >= 2 && b) b->bringSubviewToFront(this);
        TouchSet onCell = touchesOnThisCell(event);
        // The finished touches are put in even if the event no longer lists them, as their last
        // movement still has to be recorded.
        for (const auto& t : touches) onCell.insert(t);
        updateOriginalTransformForTouches(onCell);
        removeTouchesFromCache(touches);
        cacheBeginPointForTouches(without(onCell, touches));
        animateWithDuration(0.2, [&] { pinView_->setAlpha(showsPin_ ? 1 : 0); });
        showRestingTransform();
        runWiggleAnimation();
        dragging_ = false;
        if (b) b->cellDidFinishDrag(this);
    } else if (!touches.empty()) {
        unsigned taps = (*touches.begin())->tapCount();
        if (taps == 2) {
            if (b) b->cellWasDoubleTapped(this);
        } else if (taps == 1 && cellWasSelected_ && b && b->subviews().back().get() != this) {
            // A first tap only selects the card; a later single tap, on a card that isn't
            // frontmost, raises it and pushes the others aside.
            runJumpAnimation();
            runWiggleAnimation();
            b->selectCell(this, true);
            cellWasSelected_ = false;
        }
    }
    dragging_ = false;
}

// A cancelled drag leaves the card where it got to and doesn't put it back.
void BoothViewCell::touchesCancelled(const TouchSet& touches, UIEvent* event) { touchesEnded(touches, event); }

}  // namespace mv
