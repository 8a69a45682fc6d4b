/*
 * Turns layout attributes into views on screen. A layout pass validates the layout data for the
 * current bounds, compares the keys of the elements found there with those in visibleViews_, sends
 * views no longer wanted to the reuse queues, and asks the data source for the new ones. The data
 * source is expected to call back into the dequeue methods, which need a class or nib registered
 * beforehand unless a view is already queued. Selection and highlight live in sets of index paths
 * rather than in the cells, so they survive recycling. Reloads and changes of frame or bounds mark
 * the view as needing layout and leave the work to the next pass.
 */
#include "collectionview/GRCollectionView.h"

#include "collectionview/GRAssertion.h"
#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewFlowLayout.h"
#include "collectionview/GRCollectionViewLayout.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Animation.h"

#include <algorithm>

namespace mv {

namespace {

// In seconds; used by layoutSubviews for the fade after a change of frame.
constexpr double kBoundsFadeDuration = 0.25;

// Makes the one key shared by supplementary registration, dequeuing and queuing: kind "header"
// with identifier "title" gives "header/title". All three must build it here, or views would be
// queued where no dequeue looks.
std::string kindAndIdentifier(const std::string& kind, const std::string& identifier) { return kind + "/" + identifier; }

}  // namespace

GRCollectionView::GRCollectionView(CGRect frame, std::shared_ptr<GRCollectionViewLayout> layout) : UIScrollView(frame) {
    setCollectionViewLayout(std::move(layout));
}

GRCollectionView::~GRCollectionView() {
    // The layout is shared and may outlive this view, so its back pointer is cleared. The
    // comparison leaves the pointer alone if the layout has since been attached to another
    // collection view.
    if (layout_ && layout_->collectionView() == this) layout_->setCollectionView(nullptr);
}

std::string GRCollectionView::description() const {
    return stringWithFormat("<GRCollectionView: %p> collection view layout: %p", static_cast<const void*>(this),
                            static_cast<const void*>(layout_.get()));
}

// Links.

void GRCollectionView::setDataSource(std::weak_ptr<GRCollectionViewDataSource> source) {
    // Setting the same live source again changes nothing. An empty or expired source never takes
    // the early return, so it clears both flags. Whether supplementary views are supplied is asked
    // once, here, and cached in the flag; a source that changes its answer later has to be set
    // anew to be noticed.
    auto now = source.lock();
    if (now && now == dataSource_.lock()) return;
    dataSource_ = std::move(source);
    setFlag(GRFlagDataSourceNumberOfSections, now != nullptr);
    setFlag(GRFlagDataSourceViewForSupplementaryElement, now && now->answersViewForSupplementaryElement());
}

std::shared_ptr<GRCollectionViewDelegate> GRCollectionView::collectionDelegate() const {
    // The scroll view holds the only reference to the delegate. The result is null when the
    // delegate is gone or is not a collection view delegate, so callers test it before each use.
    return std::dynamic_pointer_cast<GRCollectionViewDelegate>(UIScrollView::delegate());
}

void GRCollectionView::setDelegate(std::weak_ptr<GRCollectionViewDelegate> delegate) {
    bool present = !delegate.expired();
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate));
    // Every optional call of a delegate answers, if only with nothing.
    for (uint32_t bit = 0; bit <= 9; ++bit) setFlag(1u << bit, present);
}

void GRCollectionView::setBackgroundView(std::shared_ptr<UIView> view) {
    if (view == backgroundView_) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (!backgroundView_) return;
    // The origin is the content offset, not zero, so the view covers the visible part of the
    // content. With an offset of (0, 300) and bounds of 320 by 480 it spans y from 300 to 780.
    // layoutSubviews repeats this on each pass to keep it in place while scrolling.
    CGPoint offset = contentOffset();
    backgroundView_->setFrame(CGRectMake(offset.x, offset.y, bounds().size.width, bounds().size.height));
    addSubview(backgroundView_);
    sendSubviewToBack(backgroundView_.get());
}

// Registration.

void GRCollectionView::registerClassForCellWithReuseIdentifier(const std::optional<GRViewClass>& cellClass,
                                                               const std::optional<std::string>& identifier) {
    const char* method = "registerClass:forCellWithReuseIdentifier:";
    // The dereferences below rely on a failed assertion not returning.
    if (!cellClass || !cellClass->make) collectionViewAssertionFailure(method, invalidParameter("cellClass"));
    if (!identifier) collectionViewAssertionFailure(method, invalidParameter("identifier"));
    // Registering an identifier again replaces its maker. A nib registered under the same
    // identifier takes precedence over the class when a cell is made.
    cellClasses_[*identifier] = *cellClass;
}

void GRCollectionView::registerClassForSupplementaryViewOfKind(const std::optional<GRViewClass>& viewClass,
                                                               const std::optional<std::string>& elementKind,
                                                               const std::optional<std::string>& identifier) {
    const char* method = "registerClass:forSupplementaryViewOfKind:withReuseIdentifier:";
    if (!viewClass || !viewClass->make) collectionViewAssertionFailure(method, invalidParameter("viewClass"));
    if (!elementKind) collectionViewAssertionFailure(method, invalidParameter("elementKind"));
    if (!identifier) collectionViewAssertionFailure(method, invalidParameter("identifier"));
    supplementaryClasses_[kindAndIdentifier(*elementKind, *identifier)] = *viewClass;
}

void GRCollectionView::registerNibForCellWithReuseIdentifier(const GRNib& nib, const std::string& identifier) {
    // A trial build without an owner, whose objects are thrown away: an unsuitable nib fails at
    // registration rather than at the first dequeue.
    auto objects = nib.instantiateWithOwner(nullptr);
    if (objects.size() != 1 || !dynamic_cast<GRCollectionViewCell*>(objects[0].get()))
        collectionViewAssertionFailure("registerNib:forCellWithReuseIdentifier:",
                                       "must contain exactly 1 top level object which is a GRCollectionViewCell");
    cellNibs_[identifier] = nib;
}

void GRCollectionView::registerNibForSupplementaryViewOfKind(const GRNib& nib, const std::string& kind,
                                                             const std::string& identifier) {
    auto objects = nib.instantiateWithOwner(nullptr);
    if (objects.size() != 1 || !dynamic_cast<GRCollectionReusableView*>(objects[0].get()))
        collectionViewAssertionFailure("registerNib:forSupplementaryViewOfKind:withReuseIdentifier:",
                                       "must contain exactly 1 top level object which is a GRCollectionReusableView");
    supplementaryNibs_[kindAndIdentifier(kind, identifier)] = nib;
}

// Dequeuing and reuse.

std::shared_ptr<GRCollectionReusableView> GRCollectionView::dequeueOrMake(
    Queues& queues, const std::map<std::string, GRNib>& nibs, const std::map<std::string, GRViewClass>& classes,
    const std::string& key, const std::string& notRegistered,
    const std::function<std::shared_ptr<GRCollectionViewLayoutAttributes>()>& firstAttributes, bool& made) {
    // Tries the queue, then the nib, then the class. Taking from the back means that after A and B
    // are queued, B is returned first. The caller uses `made` to tell a new view, which still
    // needs its links, from a recycled one, which has them.
    made = false;
    if (auto queue = queues.find(key); queue != queues.end() && !queue->second.empty()) {
        auto view = std::move(queue->second.back());
        queue->second.pop_back();
        return view;
    }
    made = true;
    if (auto nib = nibs.find(key); nib != nibs.end()) {
        // Unlike the trial build at registration, this one has the collection view as owner. An
        // empty result or a first object of another type gives null, and a view from a nib keeps
        // the frame the nib gave it.
        auto objects = nib->second.instantiateWithOwner(this);
        return objects.empty() ? nullptr : std::dynamic_pointer_cast<GRCollectionReusableView>(objects.front());
    }
    auto registered = classes.find(key);
    if (registered == classes.end()) throw Exception(kInvalidArgumentException, notRegistered + key);
    // The layout is asked for a starting frame only on this path, so recycled views and nibs cost
    // no lookup. The test of layout_ must come before firstAttributes(), because the callers'
    // lambdas dereference it. Without a layout or attributes the view starts with a zero frame.
    CGRect frame = CGRectZero;
    if (layout_)
        if (auto attributes = firstAttributes()) frame = attributes->frame();
    return registered->second.make(frame);
}

std::shared_ptr<GRCollectionViewCell> GRCollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, IndexPath path) {
    bool made = false;
    auto view = dequeueOrMake(cellQueues_, cellNibs_, cellClasses_, identifier, "Class not registered for identifier ",
                              [&] { return layout_->layoutAttributesForItemAtIndexPath(path); }, made);
    auto cell = std::dynamic_pointer_cast<GRCollectionViewCell>(view);
    // A recycled cell keeps its identifier and collection view, since reuse forgets only
    // attributes and states; just a new one has to be given them.
    if (cell && made) {
        cell->setCollectionView(this);
        cell->setReuseIdentifier(identifier);
    }
    return cell;
}

std::shared_ptr<GRCollectionReusableView> GRCollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, IndexPath path) {
    bool made = false;
    auto view = dequeueOrMake(supplementaryQueues_, supplementaryNibs_, supplementaryClasses_,
                              kindAndIdentifier(kind, identifier), "Class not registered for kind/identifier ",
                              [&] { return layout_->layoutAttributesForSupplementaryViewOfKind(kind, path); }, made);
    if (view && made) {
        view->setCollectionView(this);
        // The bare identifier is stored, without the kind. reuseSupplementaryView puts the kind
        // back in front of it from the layout attributes.
        view->setReuseIdentifier(identifier);
    }
    return view;
}

void GRCollectionView::queueReusableView(const std::shared_ptr<GRCollectionReusableView>& view, Queues& queue,
                                         const std::string& key) {
    // The view leaves its superview before it is queued, so a queued view is not on screen. The
    // caller must have worked out the key already, because prepareForReuse drops the attributes
    // that hold a supplementary view's kind.
    view->removeFromSuperview();
    view->prepareForReuse();
    queue[key].push_back(view);
}

void GRCollectionView::reuseCell(const std::shared_ptr<GRCollectionReusableView>& cell) {
    // Cells shown by the data source need a non-empty identifier, as those from the dequeue method
    // have when it was given one. A cell without it fails the assertion here when it leaves the
    // bounds, not when it is first shown.
    const auto& identifier = cell->reuseIdentifier();
    if (!identifier || identifier->empty())
        collectionViewAssertionFailure("queueReusableView:inQueue:", invalidParameter("[cellIdentifier length]"));
    queueReusableView(cell, cellQueues_, *identifier);
}

void GRCollectionView::reuseSupplementaryView(const std::shared_ptr<GRCollectionReusableView>& view) {
    const auto& identifier = view->reuseIdentifier();
    if (!identifier || identifier->empty())
        collectionViewAssertionFailure("queueReusableView:inQueue:", invalidParameter("[cellIdentifier length]"));
    // Queued under the key it is dequeued with, so that it is found again.
    const auto& attributes = view->layoutAttributes();
    // With kind "header" and identifier "title" the key is "header/title"; without attributes or a
    // kind it is just "title".
    std::string key = attributes && attributes->elementKind ? kindAndIdentifier(*attributes->elementKind, *identifier)
                                                            : *identifier;
    queueReusableView(view, supplementaryQueues_, key);
}

void GRCollectionView::retireView(const std::shared_ptr<GRCollectionReusableView>& view, GRCollectionViewItemType type) {
    // This test comes first because reuseCell and reuseSupplementaryView fail an assertion on a
    // missing or empty identifier. Decoration views are never queued.
    if (type == GRCollectionViewItemType::DecorationView || !view->reuseIdentifier() || view->reuseIdentifier()->empty()) {
        view->removeFromSuperview();
        return;
    }
    if (type == GRCollectionViewItemType::Cell) reuseCell(view);
    else reuseSupplementaryView(view);
}

std::vector<std::shared_ptr<GRCollectionReusableView>> GRCollectionView::queuedCells(const std::string& identifier) const {
    // Returns a copy, so the caller can change it without disturbing the queue. Looking up with
    // find also avoids creating an empty queue for an unknown identifier.
    auto found = cellQueues_.find(identifier);
    return found == cellQueues_.end() ? std::vector<std::shared_ptr<GRCollectionReusableView>>{} : found->second;
}

// Preparing views.

std::shared_ptr<GRCollectionViewCell> GRCollectionView::createPreparedCellForItemAtIndexPath(
    IndexPath path, const std::shared_ptr<GRCollectionViewLayoutAttributes>& attributes) {
    auto source = dataSource();
    if (!source) return nullptr;
    auto cell = source->cellForItemAtIndexPath(*this, path);
    if (!cell) return nullptr;
    // Both states are set from the sets for this path, whether true or false, so a recycled cell
    // does not carry over those of the item it showed before. The attributes come last, once the
    // data source has finished with the cell.
    cell->setHighlighted(highlighted_.count(path) > 0);
    cell->setSelected(selected_.count(path) > 0);
    cell->applyLayoutAttributes(attributes);
    return cell;
}

std::shared_ptr<GRCollectionReusableView> GRCollectionView::createPreparedSupplementaryViewForElementOfKind(
    const std::string& kind, IndexPath path, const std::shared_ptr<GRCollectionViewLayoutAttributes>& attributes) {
    // The flag was recorded when the data source was set, so a source that supplies no
    // supplementary views is not asked for each element.
    if (!(flags_ & GRFlagDataSourceViewForSupplementaryElement)) return nullptr;
    auto source = dataSource();
    if (!source) return nullptr;
    auto view = source->viewForSupplementaryElementOfKind(*this, kind, path);
    if (view) view->applyLayoutAttributes(attributes);
    return view;
}

std::shared_ptr<GRCollectionReusableView> GRCollectionView::prepareViewForKey(
    const GRCollectionViewItemKey& key, const std::shared_ptr<GRCollectionViewLayoutAttributes>& attributes) {
    // For a supplementary element the key's identifier is its kind, not a reuse identifier.
    // Decoration keys give null, so updateVisibleCellsNow creates no view for them.
    switch (GRCollectionViewItemType(key.type)) {
    case GRCollectionViewItemType::Cell: return createPreparedCellForItemAtIndexPath(key.indexPath, attributes);
    case GRCollectionViewItemType::SupplementaryView:
        return createPreparedSupplementaryViewForElementOfKind(key.identifier.value_or(""), key.indexPath, attributes);
    case GRCollectionViewItemType::DecorationView: break;
    }
    return nullptr;
}

void GRCollectionView::addControlledSubview(const std::shared_ptr<UIView>& view) {
    // Normally the view goes on top: with five subviews it gets index 5. During a drag it gets
    // index 4, which keeps the topmost subview above it.
    size_t index = subviews().size();
    // Under whatever the user drags over the content.
    if (isDragging() && index > 0) --index;
    insertSubviewAtIndex(view, index);
}

// Visible views and queries.

std::vector<std::shared_ptr<GRCollectionViewCell>> GRCollectionView::allCells() const {
    // The order is that of an unordered map, so callers must not take it for item order.
    std::vector<std::shared_ptr<GRCollectionViewCell>> cells;
    for (const auto& [key, view] : visibleViews_)
        if (auto cell = std::dynamic_pointer_cast<GRCollectionViewCell>(view)) cells.push_back(cell);
    return cells;
}

std::vector<std::shared_ptr<GRCollectionViewCell>> GRCollectionView::visibleCells() const {
    auto cells = allCells();
    // visibleViews_ can lag behind the bounds between a scroll and the next layout pass, so cells
    // already outside are filtered out here. allCells keeps them.
    std::erase_if(cells, [this](const auto& cell) { return !CGRectIntersectsRect(cell->frame(), bounds()); });
    return cells;
}

std::vector<IndexPath> GRCollectionView::indexPathsForVisibleItems() const {
    // Unsorted, and not filtered by the bounds as visibleCells is.
    std::vector<IndexPath> paths;
    for (const auto& [key, view] : visibleViews_)
        if (key.type == uint32_t(GRCollectionViewItemType::Cell)) paths.push_back(key.indexPath);
    return paths;
}

std::optional<IndexPath> GRCollectionView::indexPathForItemAtPoint(CGPoint point) const {
    // Only items that have a view now can be hit; a point over one further down the content gives
    // nullopt. The point is in the same coordinates as the cell frames. Where cells overlap, the
    // first one met in the map wins, whichever is drawn on top.
    for (const auto& [key, view] : visibleViews_)
        if (key.type == uint32_t(GRCollectionViewItemType::Cell) && CGRectContainsPoint(view->frame(), point))
            return key.indexPath;
    return std::nullopt;
}

std::optional<IndexPath> GRCollectionView::indexPathForCell(const GRCollectionViewCell* cell) const {
    for (const auto& [key, view] : visibleViews_)
        if (key.type == uint32_t(GRCollectionViewItemType::Cell) && view.get() == cell) return key.indexPath;
    return std::nullopt;
}

std::shared_ptr<GRCollectionViewCell> GRCollectionView::cellForItemAtIndexPath(IndexPath path) const {
    // An item without a view now gives null; no cell is created for it.
    auto found = visibleViews_.find(GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(path));
    return found == visibleViews_.end() ? nullptr : std::dynamic_pointer_cast<GRCollectionViewCell>(found->second);
}

// Counts come from the layout data rather than straight from the data source, and are zero until a
// data object is installed.
int64_t GRCollectionView::numberOfSections() { return data_ ? data_->numberOfSections() : 0; }
int64_t GRCollectionView::numberOfItemsInSection(int64_t section) {
    return data_ ? data_->numberOfItemsInSection(section) : 0;
}

std::shared_ptr<GRCollectionViewLayoutAttributes> GRCollectionView::layoutAttributesForItemAtIndexPath(IndexPath path) {
    return layout_ ? layout_->layoutAttributesForItemAtIndexPath(path) : nullptr;
}

std::shared_ptr<GRCollectionViewLayoutAttributes> GRCollectionView::layoutAttributesForSupplementaryElementOfKind(
    const std::string& kind, IndexPath path) {
    return layout_ ? layout_->layoutAttributesForSupplementaryViewOfKind(kind, path) : nullptr;
}

void GRCollectionView::scrollToItemAtIndexPath(IndexPath path, GRCollectionViewScrollPosition, bool animated) {
    // A pass is run at once so that the attributes and the content size are current before the
    // target is computed.
    layoutSubviews();
    auto attributes = layoutAttributesForItemAtIndexPath(path);
    if (!attributes) return;
    CGRect rect = attributes->frame();
    if (auto flow = std::dynamic_pointer_cast<GRCollectionViewFlowLayout>(layout_)) {
        bool vertical = flow->scrollDirection == GRCollectionViewScrollDirection::Vertical;
        // The origin stays put, so the rectangle grows only to the right and downwards. In a
        // vertical layout with line spacing 10 and item spacing 5, an item of 100 by 50 becomes
        // 105 by 60; in a horizontal one the two spacings swap sides and give 110 by 55.
        rect.size.height += vertical ? flow->minimumLineSpacing : flow->minimumInteritemSpacing;
        rect.size.width += vertical ? flow->minimumInteritemSpacing : flow->minimumLineSpacing;
    }
    scrollRectToVisible(rect, animated);
}

// Loading and the layout pass.

void GRCollectionView::reloadData() {
    // Suspensions are counted, so two calls of suspendReloads need two of resumeReloads before a
    // reload gets through.
    if (reloadSuspensions_ != 0) return;
    invalidateLayout();
    for (auto& [key, view] : visibleViews_) view->removeFromSuperview();
    visibleViews_.clear();
    // Both sets hold index paths, which may stand for other items after the reload, so they are
    // emptied along with the views. No delegate call reports this.
    selected_.clear();
    highlighted_.clear();
    setNeedsLayout();
}

void GRCollectionView::invalidateLayout() {
    // The layout and the data cached from it are invalidated together, or one would go on serving
    // stale results. No layout pass is requested here; callers that need one call setNeedsLayout
    // themselves.
    if (layout_) layout_->invalidateLayout();
    if (data_) data_->invalidate();
}

void GRCollectionView::updateVisibleCellsNow(bool) {
    if (!data_) return;
    // Works in two steps: views whose keys are not in the bounds leave, then the remaining
    // elements are updated or given views. Leaving comes first so that queues are refilled before
    // new cells are requested: when item 0 scrolls out as item 9 scrolls in, item 9 can take over
    // the view of item 0.
    auto attributes = data_->layoutAttributesForElementsInRect(bounds());
    std::unordered_map<GRCollectionViewItemKey, size_t> wanted;
    wanted.reserve(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i)
        wanted.emplace(GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*attributes[i]), i);

    auto delegate = collectionDelegate();
    // The entries are copied out first because erasing from visibleViews_ while walking it would
    // invalidate the iterator. The copies also keep each view and key alive for the calls after
    // the erase.
    std::vector<std::pair<GRCollectionViewItemKey, std::shared_ptr<GRCollectionReusableView>>> leaving;
    for (const auto& entry : visibleViews_)
        if (!wanted.count(entry.first)) leaving.push_back(entry);
    for (auto& [key, view] : leaving) {
        view->removeFromSuperview();
        visibleViews_.erase(key);
        switch (GRCollectionViewItemType(key.type)) {
        case GRCollectionViewItemType::Cell:
            // The delegate is told before the cell is queued, while the cell still has its
            // attributes and its selected and highlighted states; reuseCell resets them.
            if (delegate && (flags_ & GRFlagDelegateDidEndDisplayingCell))
                if (auto cell = std::dynamic_pointer_cast<GRCollectionViewCell>(view))
                    delegate->didEndDisplayingCell(*this, *cell, key.indexPath);
            reuseCell(view);
            break;
        case GRCollectionViewItemType::SupplementaryView:
            if (delegate && (flags_ & GRFlagDelegateDidEndDisplayingSupplementaryView))
                delegate->didEndDisplayingSupplementaryView(*this, *view, key.identifier.value_or(""), key.indexPath);
            reuseSupplementaryView(view);
            break;
        case GRCollectionViewItemType::DecorationView: break;
        }
    }

    for (const auto& a : attributes) {
        auto key = GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*a);
        // A view that stays is moved in place and the data source is not asked again. If two
        // attributes share a key, the second is applied to the view made for the first.
        if (auto found = visibleViews_.find(key); found != visibleViews_.end()) {
            found->second->applyLayoutAttributes(a);
            continue;
        }
        // When no view is supplied nothing is recorded, so the element is asked for again on the
        // next pass.
        if (auto view = prepareViewForKey(key, a)) {
            visibleViews_[key] = view;
            addControlledSubview(view);
        }
    }
}

void GRCollectionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    if (!data_) return;
    // Read once up front because the begin and commit of the transaction below must pair up; the
    // flag itself is cleared at the end.
    const bool fade = flags_ & GRFlagFadeCellsForBoundsChange;
    if (fade) {
        // The cells fade into their new places rather than jumping there.
        auto transition = CABasicAnimation::animationWithKeyPath("opacity");
        transition->fromValue = AnimationValue(0.0);
        transition->toValue = AnimationValue(1.0);
        transition->duration = kBoundsFadeDuration;
        transition->timingFunction = CAMediaTimingFunction::functionWithName(CAMediaTimingFunction::Name::EaseInEaseOut);
        // The string is only the key the animation is filed under; what it animates is the
        // opacity.
        layer()->addAnimation(transition, "rotationAnimation");
    }
    // The layout must be valid for these bounds before updateVisibleCellsNow reads attributes from
    // it.
    data_->validateLayoutInRect(bounds());
    if (fade) {
        CATransaction::begin();
        // Implicit animations are turned off so that the new frames take effect at once and only
        // the fade is seen.
        CATransaction::setDisableActions(true);
    }
    if (!(flags_ & GRFlagUpdatingLayout)) updateVisibleCellsNow(true);
    if (fade) CATransaction::commit();
    CGSize content = data_->collectionViewContentRect().size;
    // The bounds are read afresh after the content size is set, and layout and views are brought
    // into line with them a second time. With an unchanged size the first update is enough.
    if (content != contentSize()) {
        setContentSize(content);
        data_->validateLayoutInRect(bounds());
        updateVisibleCellsNow(true);
    }
    if (backgroundView_) {
        CGPoint offset = contentOffset();
        backgroundView_->setFrame(CGRectMake(offset.x, offset.y, bounds().size.width, bounds().size.height));
    }
    // The fade is used once: later passes, such as those from scrolling, do not fade until
    // setFrame asks for it again.
    setFlag(GRFlagFadeCellsForBoundsChange, false);
    setFlag(GRFlagDoneFirstLayout, true);
}

void GRCollectionView::setFrame(CGRect frame) {
    if (frame == this->frame()) return;
    // The layout is asked while the old frame is still in place, so it can compare the two. Cells
    // fade only if it wants to be invalidated; otherwise the new frame just leads to an ordinary
    // pass.
    if (layout_ && layout_->shouldInvalidateLayoutForBoundsChange(frame)) {
        invalidateLayout();
        setFlag(GRFlagFadeCellsForBoundsChange, true);
    }
    UIScrollView::setFrame(frame);
    setNeedsLayout();
}

void GRCollectionView::setBounds(CGRect bounds) {
    // Scrolling comes through here often, so equal bounds return early. Unlike in setFrame the
    // layout is not asked whether to invalidate: moving from y 0 to y 40 keeps the computed
    // positions and only changes which elements need views.
    if (bounds == this->bounds()) return;
    UIScrollView::setBounds(bounds);
    setNeedsLayout();
}

}  // namespace mv
