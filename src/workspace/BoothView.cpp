/*
 * Holds a stack of cards and keeps itemViews_, its own back-to-front list of them, in line with
 * the view's subviews. Adding or removing a card goes through the subview hooks, while a change of
 * order rebuilds the list; both then report through itemsDidChange. Cards call back when touched,
 * and the board turns that into selection, pushing aside and delegate calls. The selection is a
 * raw pointer, so it is cleared when its card leaves. A push must come before the card is brought
 * to the front, because popCell only moves cards lying above it.
 */
#include "workspace/BoothView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "shell/OBGradientView.h"
#include "shell/RandomGenerator.h"

#include <algorithm>

namespace mv {

namespace {

const char* const kDropIn = "dropIn";

size_t subviewIndex(const UIView& parent, const UIView* child) {
    const auto& subs = parent.subviews();
    auto found = std::find_if(subs.begin(), subs.end(), [&](const auto& s) { return s.get() == child; });
    return size_t(found - subs.begin());
}

// Cards per row, top row first.
std::vector<size_t> rowPlan(size_t n) {
    // Four is the one count where this table departs from the rule below, which would give 1 + 3.
    switch (n) {
    case 1: return {1};
    case 2: return {2};
    case 3: return {3};
    case 4: return {2, 2};
    case 5: return {2, 3};
    default: break;
    }
    // Rows of three; what is left over goes into the top row, as five puts its short row on top.
    std::vector<size_t> rows((n + 2) / 3, 3);
    // Seven cards make (7 + 2) / 3 = 3 rows, and 7 % 3 = 1 turns them into 1 + 3 + 3. A multiple
    // of three keeps its full rows.
    if (n % 3) rows.front() = n % 3;
    return rows;
}

float area(CGRect r) { return r.size.width * r.size.height; }

}  // namespace

BoothView::BoothView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::blackColor());
    backgroundEditingBlackoutView_ = std::make_shared<UIView>(bounds());
    backgroundEditingBlackoutView_->setBackgroundColor(UIColor::blackColor());
    backgroundEditingBlackoutView_->setAlpha(0);
    backgroundEditingBlackoutView_->setOpaque(false);
    backgroundEditingBlackoutView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The blackout view isn't a card, so didAddSubview leaves it out of itemViews_, but it does
    // take up a subview index.
    insertSubviewAtIndex(backgroundEditingBlackoutView_, 0);
}

BoothView::~BoothView() { RunLoop::main().cancelPreviousPerformRequests(this); }

void BoothView::itemsDidChange() {
    if (auto d = delegate_.lock()) d->boothViewItemsDidChange(*this);
}

// The old card is deselected and the pointer moved before the delegate hears of it, so a delegate
// that asks for selectedItem gets the new one. Choosing the same card again reports nothing.
void BoothView::setSelectedItem(BoothViewCell* cell) {
    if (cell == selectedView_) return;
    if (selectedView_) selectedView_->setSelected(false);
    selectedView_ = cell;
    if (cell) cell->setSelected(true);
    if (auto d = delegate_.lock()) d->boothViewSelectionDidChange(*this);
}

void BoothView::setBackgroundImage(std::shared_ptr<UIImage> image) {
    if (image == backgroundImage_) return;
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

void BoothView::setShowsPins(bool shows) {
    if (shows == showsPins_) return;
    showsPins_ = shows;
    for (auto& cell : itemViews_) cell->setShowsPin(shows);
}

void BoothView::setShowsRotated(bool shows) {
    if (shows == showsRotated_) return;
    showsRotated_ = shows;
    for (auto& cell : itemViews_) cell->setShowsRotated(shows);
}

void BoothView::addItem(const BoothViewCellRef& cell, BoothViewAnimationType type, float delay) {
    if (!cell) return;
    cell->setShowsPin(showsPins_);
    cell->setShowsRotated(showsRotated_);
    if (cell->alpha() == 0) {
        addSubview(cell);
        return;
    }
    // addSubview leads to didAddSubview, which appends the card to itemViews_ and reports the
    // change while the card is still invisible. The position taken further down relies on that
    // append.
    cell->setAlpha(0);
    addSubview(cell);
    if (type == BoothViewAnimationType::Appear) {
        cell->setAlpha(1);
    } else if (type == BoothViewAnimationType::DropIn) {
        CGAffineTransform resting = cell->transform();
        cell->setTransform(CGAffineTransformScale(resting, 4, 4));
        // The call names the card by its place in the list, as it was when the card was added.
        size_t position = itemViews_.size() - 1;
        std::weak_ptr<UIView> weak = sharedFromThis();
        RunLoop::main().performAfterDelay(
            this, kDropIn,
            [weak, position, resting] {
                if (auto self = std::static_pointer_cast<BoothView>(weak.lock())) self->dropIn(position, resting);
            },
            delay);
    }
}

void BoothView::dropIn(size_t position, const CGAffineTransform& resting) {
    // Cards may have been removed during the delay, so the position can lie past the end.
    if (position >= itemViews_.size()) return;
    BoothViewCellRef cell = itemViews_[position];
    animateWithDuration(
        0.2,
        [&] {
            cell->setAlpha(1);
            cell->setTransform(resting);
        },
        [cell](bool) {
            cell->runSmallJumpAnimation();
            cell->runWiggleAnimation();
        });
}

void BoothView::removeItem(const BoothViewCellRef& cell, bool animated) {
    if (!cell) return;
    // The card leaves the list and the selection at once, without a selection report. The items
    // report comes from willRemoveSubview, which in the animated case runs after the 0.2-second
    // fade.
    std::erase(itemViews_, cell);
    if (selectedView_ == cell.get()) selectedView_ = nullptr;
    if (!animated) {
        cell->removeFromSuperview();
        return;
    }
    animateWithDuration(0.2, [&] { cell->setAlpha(0); }, [cell](bool) { cell->removeFromSuperview(); });
}

void BoothView::gatherItems(bool) {
    const size_t n = itemViews_.size();
    if (n == 0) return;
    const auto plan = rowPlan(n);
    const CGSize cellSize = BoothViewCell::defaultSize();
    const float cw = cellSize.width, ch = cellSize.height;
    const CGSize size = bounds().size;
    const UIEdgeInsets in = contentInset_;
    // Rows are centred inside the insets. With no insets, five cards of 86.67 x 130 on a 320 x 480
    // board make two rows: y0 = (480 - 260) / 2 = 110, and x0 = (320 - 173.33) / 2 = 73.33 for the
    // top row and 30 for the bottom one.
    const float y0 = float(double(in.top) + 0.5 * (double(size.height) - in.top - in.bottom - float(plan.size()) * ch));
    auto cells = itemViews_;
    size_t next = 0;
    for (size_t k = 0; k < plan.size(); ++k) {
        const float x0 = float(double(in.left) + 0.5 * (double(size.width) - in.left - in.right - float(plan[k]) * cw));
        for (size_t j = 0; j < plan[k] && next < n; ++j) {
            const BoothViewCellRef& cell = cells[next++];
            CGRect target = CGRectMake(x0 + float(j) * cw, y0 + float(k) * ch, cw, ch);
            CGPoint goal = CGPointMake(CGRectGetMidX(target), CGRectGetMidY(target));
            animate([&] {
                // The card's centre taken through its whole transform, as the row targets expect.
                const CGAffineTransform t = cell->transform();
                const CGPoint c = cell->center();
                double px = double(t.a) * c.x + double(t.c) * c.y + t.tx;
                double py = double(t.b) * c.x + double(t.d) * c.y + t.ty;
                cell->updateOriginalTransformForIncremetalTransform(
                    CGAffineTransformMakeTranslation(float(goal.x - px), float(goal.y - py)));
            });
        }
    }
}

// A card above the lifted one whose content rectangle crosses R is pushed diagonally outwards, by
// the quarter of R it covers most: quarter 0 sends it up and left, 1 up and right, 2 down and
// left, 3 down and right. Cards below the lifted one stay where they are.
void BoothView::popCell(BoothViewCell* lifted) {
    if (!lifted) return;
    const size_t iL = subviewIndex(*this, lifted);
    const CGRect R = lifted->contentRect();
    const float w = R.size.width, h = R.size.height, mx = CGRectGetMidX(R), my = CGRectGetMidY(R);
    const CGRect quadrants[4] = {CGRectMake(R.origin.x, R.origin.y, w / 2, h / 2), CGRectMake(mx, R.origin.y, w / 2, h / 2),
                                 CGRectMake(R.origin.x, my, w / 2, h / 2), CGRectMake(mx, my, w / 2, h / 2)};
    auto cells = itemViews_;
    animateWithDuration(0.3, 0, UIViewAnimationOptionCurveEaseOut, [&] {
        for (const auto& other : cells) {
            if (other.get() == lifted || subviewIndex(*this, other.get()) < iL) continue;
            const CGRect C = other->contentRect();
            if (!CGRectIntersectsRect(C, R)) continue;
            CGRect overlap[4];
            float A[4];
            for (int k = 0; k < 4; ++k) {
                overlap[k] = CGRectIntersection(C, quadrants[k]);
                A[k] = area(overlap[k]);
            }
            // The quadrant with the strictly largest overlap; the bottom right takes every tie.
            int q = 3;
            for (int k = 0; k < 3 && q == 3; ++k) {
                bool largest = true;
                for (int o = 0; o < 4; ++o)
                    if (o != k && !(A[k] > A[o])) largest = false;
                if (largest) q = k;
            }
            const float r1 = RandomGenerator::randomFloat(), r2 = RandomGenerator::randomFloat();
            const float r3 = RandomGenerator::randomFloat(), r4 = RandomGenerator::randomFloat();
            // The push is the overlap with that quarter plus, for draws from 0 to 1, up to 30
            // points; multiplying two draws makes small extras more common. With R at 0, 0 and 100
            // x 100 in size, a card of the same size at 60, 70 overlaps by 40 x 30 and moves at
            // least that far right and down.
            const float dx = overlap[q].size.width + r1 * (r2 * 30), dy = overlap[q].size.height + r3 * (r4 * 30);
            const float sx = (q == 0 || q == 2) ? -1.0f : 1.0f, sy = q < 2 ? -1.0f : 1.0f;
            other->updateOriginalTransformForIncremetalTransform(CGAffineTransformMakeTranslation(sx * dx, sy * dy));
        }
    }, nullptr);
}

void BoothView::selectCell(BoothViewCell* cell, bool pop) {
    setSelectedItem(cell);
    if (!pop || !cell) return;
    // Has to come before the card is raised: once it is at the front nothing lies above it and
    // popCell would move no card.
    popCell(cell);
    bringSubviewToFront(cell);
}

CGRect BoothView::bestRectForNewItem() const {
    const float r1 = RandomGenerator::randomFloat(), r2 = RandomGenerator::randomFloat();
    const CGSize size = bounds().size;
    // The 0.2 added here is taken off again below, so the origin is 0.6 times the draw: on a
    // 320-point width a draw of 0.5 gives 0.5 * 320 - 64 = 96.
    const float fx = float(0.2 + 0.6 * r1), fy = float(0.2 + 0.6 * r2);
    const CGSize cell = BoothViewCell::defaultSize();
    return CGRectMake(fx * size.width - 0.2f * size.width, fy * size.height - 0.2f * size.height, cell.width, cell.height);
}

std::vector<BoothViewCellLayoutInfoRef> BoothView::layoutInfo() const {
    std::vector<BoothViewCellLayoutInfoRef> records;
    for (const auto& sub : subviews())
        if (auto cell = dynamic_cast<BoothViewCell*>(sub.get())) records.push_back(cell->layoutInfo());
    return records;
}

std::vector<std::shared_ptr<void>> BoothView::representedObjects() const {
    std::vector<std::shared_ptr<void>> objects;
    for (const auto& cell : itemViews_)
        if (auto object = cell->representedObject()) objects.push_back(std::move(object));
    return objects;
}

// Returns the backmost match. Without isEqual the pointers are compared, so a null object finds
// the first card that has none; with it, a null on either side never matches.
BoothViewCell* BoothView::itemWithRepresentedObject(const std::shared_ptr<void>& object,
                                                    const std::function<bool(const void*, const void*)>& isEqual) const {
    for (const auto& cell : itemViews_) {
        const void* mine = cell->representedObject().get();
        if (isEqual ? (mine && object && isEqual(mine, object.get())) : mine == object.get()) return cell.get();
    }
    return nullptr;
}

CGRect BoothView::visibleRectForAllItems() const {
    // Starting at zero keeps the board's origin in the result: a single card at 50, 60 measuring
    // 80 x 130 gives 0, 0, 130, 190.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& cell : itemViews_) {
        CGRect f = cell->frame();
        x0 = std::min(x0, CGRectGetMinX(f));
        y0 = std::min(y0, CGRectGetMinY(f));
        x1 = std::max(x1, CGRectGetMaxX(f));
        y1 = std::max(y1, CGRectGetMaxY(f));
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

void BoothView::rebuildItemsFromSubviews() {
    itemViews_.clear();
    for (const auto& sub : subviews())
        if (auto cell = std::dynamic_pointer_cast<BoothViewCell>(sub)) itemViews_.push_back(cell);
}

void BoothView::bringSubviewToFront(const UIView* view) {
    UIView::bringSubviewToFront(view);
    rebuildItemsFromSubviews();
    itemsDidChange();
}

void BoothView::sendSubviewToBack(const UIView* view) {
    UIView::sendSubviewToBack(view);
    rebuildItemsFromSubviews();
    itemsDidChange();
}

// The indices count all subviews, the blackout view included, so they aren't positions in items().
void BoothView::exchangeSubviewAtIndex(size_t index1, size_t index2) {
    UIView::exchangeSubviewAtIndex(index1, index2);
    rebuildItemsFromSubviews();
    itemsDidChange();
}

// The card calls this before it raises itself, which popCell relies on.
void BoothView::cellWillBeginDrag(BoothViewCell* cell) {
    setSelectedItem(nullptr);
    if (auto d = delegate_.lock()) d->boothViewWillBeginDraggingItem(*this, *cell);
    popCell(cell);
}

void BoothView::cellDidFinishDrag(BoothViewCell* cell) {
    setSelectedItem(cell);
    itemsDidChange();
    if (auto d = delegate_.lock()) d->boothViewDidFinishDraggingItem(*this, *cell);
}

void BoothView::cellWasDoubleTapped(BoothViewCell* cell) {
    if (auto d = delegate_.lock()) d->boothViewDidDoubleTapItem(*this, *cell);
}

void BoothView::cellDeleteButtonWasPressed(BoothViewCell* cell) {
    if (auto d = delegate_.lock()) d->boothViewCommitDeleteForCell(*this, *cell);
}

void BoothView::drawRect(CGRect) {
    if (!backgroundImage_) return;
    const CGSize tile = backgroundImage_->size();
    // A zero or negative tile size would keep the loops below from ending.
    if (!(tile.width > 0) || !(tile.height > 0)) return;
    const CGRect b = bounds();
    for (float y = b.origin.y; y < b.size.height; y += tile.height)
        for (float x = b.origin.x; x < b.size.width; x += tile.width)
            backgroundImage_->drawInRect(CGRectMake(x, y, tile.width, tile.height));
}

void BoothView::didAddSubview(UIView* subview) {
    auto cell = std::dynamic_pointer_cast<BoothViewCell>(subview->sharedFromThis());
    if (!cell) return;
    // Adding a card again moves its entry to the end instead of listing it twice.
    std::erase(itemViews_, cell);
    itemViews_.push_back(cell);
    itemsDidChange();
}

void BoothView::willRemoveSubview(UIView* subview) {
    auto cell = dynamic_cast<BoothViewCell*>(subview);
    if (!cell) return;
    std::erase_if(itemViews_, [&](const BoothViewCellRef& c) { return c.get() == cell; });
    if (selectedView_ == cell) selectedView_ = nullptr;
    itemsDidChange();
}

void BoothView::touchesBegan(const TouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    // Stored first, so that the handlers called below can already read it through lastTapPoint().
    lastTapPoint_ = (*touches.begin())->locationInView(this);
    setSelectedItem(nullptr);
    if (auto d = delegate_.lock()) d->boothViewDidTapBackgroundWithTouches(*this, touches);
}

}  // namespace mv
