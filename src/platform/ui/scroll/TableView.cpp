/*
 * Lays out rows in sections down a scrolling content area and keeps cells just for the rows on
 * screen. rebuildSections asks the data source and delegate for counts, heights and section views
 * and stores every position in sections_. tile then compares those positions with the bounds,
 * queues cells that left the screen and makes cells for rows that came into view. Scrolling needs
 * tile alone, while new data or a new width needs the rebuild first. Batched updates are checked
 * against the data source, then visible_ and selected_ are renumbered before the rebuild. Touches
 * and editing controls find their row through visible_ and report it to the delegate or data
 * source.
 */
#include "platform/ui/scroll/TableView.h"

#include "platform/foundation/Exception.h"
#include "platform/ui/scroll/TableSectionLabel.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/view/Touch.h"

#include <algorithm>
#include <set>

namespace mv {

namespace {

// Seconds, shared by rows entering, leaving and moving in a batch and by the switch to editing.
constexpr double kRowAnimationDuration = 0.3;
// Height of a header or footer place in a grouped table when it has no view and the delegate names
// no height.
constexpr float kGroupedGap = 10;

// Keeps the exception texts in applyUpdates short, where many numbers are joined into sentences.
std::string count(int64_t n) { return std::to_string(n); }

}  // namespace

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
    setBackgroundColor(style == UITableViewStyle::Grouped ? UIColor::colorWithRed(0.84f, 0.85f, 0.89f, 1)
                                                          : UIColor::whiteColor());
    setOpaque(true);
    setAlwaysBounceVertical(true);
}

UITableView::~UITableView() = default;

// The base keeps the delegate for the scrolling calls, and the copy here keeps its table type for
// the row calls. The base must be served first, because the move leaves the parameter empty.
void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
    UIScrollView::setDelegate(delegate);
    delegate_ = std::move(delegate);
}

// Row positions are stored sums of heights, so a new default height shows only after they are
// summed again. The reload also clears the selection. A table without sections has nothing stored
// and picks the height up when it loads.
void UITableView::setRowHeight(float height) {
    rowHeight_ = height;
    if (!sections_.empty()) reloadData();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    for (auto& [path, cell] : visible_) cell->setNeedsDisplay();
}

// The header's height pushes every section down, so all positions are computed again, which asks
// the data source and delegate for everything anew.
void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    rebuildSections();
    tile();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    rebuildSections();
    tile();
}

// Geometry.

void UITableView::placeHeaderAndFooter(Section& section, int64_t index) {
    auto source = dataSource();
    auto d = delegate();
    bool grouped = style_ == UITableViewStyle::Grouped;
    // Runs once for the header and once for the footer; the flag picks the matching delegate call,
    // title call and fields each time.
    for (bool header : {true, false}) {
        std::shared_ptr<UIView>& view = header ? section.header : section.footer;
        if (view) view->removeFromSuperview();
        view = d ? (header ? d->viewForHeaderInSection(*this, index) : d->viewForFooterInSection(*this, index)) : nullptr;
        std::string title;
        // A view from the delegate wins over a title, and the title is then not even asked for. So
        // further down a non-empty title means that the view is a label made here.
        if (!view && source)
            title = header ? source->titleForHeaderInSection(*this, index) : source->titleForFooterInSection(*this, index);
        if (!view && !title.empty()) view = std::make_shared<UITableSectionLabel>(title, style_, header);
        // The delegate's height beats every other one, whether or not there is a view.
        std::optional<float> asked = d ? (header ? d->heightForHeaderInSection(*this, index)
                                                 : d->heightForFooterInSection(*this, index))
                                       : std::nullopt;
        float height;
        // Without an asked height, a missing view takes 10 points in a grouped table and none in a
        // plain one, a title label takes the height of its text at the table's width, and a
        // delegate's view keeps its own height.
        if (asked) height = *asked;
        else if (!view) height = grouped ? kGroupedGap : 0;
        else if (!title.empty()) height = UITableSectionLabel::heightForTitle(title, style_, header, bounds().size.width);
        else height = view->frame().size.height;
        (header ? section.headerHeight : section.footerHeight) = height;
    }
}

// Stacks table header, sections and table footer with one running y. A plain section with a
// 22-point header and three rows of 44 at the top gets headerY 0, rowsY 22, rowOffsets {0, 44, 88,
// 132} and footerY 154. Cells are not touched here, so callers place them afterwards.
void UITableView::rebuildSections() {
    auto source = dataSource();
    auto d = delegate();
    // The old views must leave the table before sections_ is overwritten, since that drops the
    // table's own pointers to them.
    for (auto& s : sections_) {
        if (s.header) s.header->removeFromSuperview();
        if (s.footer) s.footer->removeFromSuperview();
    }
    // No data source, or a negative answer, counts as no sections. The loop below therefore runs
    // only when source is set.
    int64_t count = source ? std::max<int64_t>(0, source->numberOfSectionsInTableView(*this)) : 0;
    sections_.assign(size_t(count), Section{});
    float width = bounds().size.width;
    float y = 0;
    if (tableHeaderView_) {
        CGRect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame(CGRectMake(0, 0, width, f.size.height));
        y = f.size.height;
    }
    for (int64_t i = 0; i < count; ++i) {
        Section& s = sections_[size_t(i)];
        placeHeaderAndFooter(s, i);
        s.headerY = y;
        y += s.headerHeight;
        s.rowsY = y;
        int64_t rows = std::max<int64_t>(0, source->numberOfRowsInSection(*this, i));
        // One entry more than there are rows: the last holds the total height. So back() works for
        // a section without rows too, and a row's height is the difference of two neighbours.
        s.rowOffsets.resize(size_t(rows) + 1);
        float offset = 0;
        for (int64_t r = 0; r < rows; ++r) {
            s.rowOffsets[size_t(r)] = offset;
            // The delegate may leave single rows without a height, and those take the common
            // rowHeight_.
            std::optional<float> h = d ? d->heightForRowAtIndexPath(*this, IndexPath{i, r}) : std::nullopt;
            offset += h ? *h : rowHeight_;
        }
        s.rowOffsets[size_t(rows)] = offset;
        y += offset;
        s.footerY = y;
        y += s.footerHeight;
        for (auto* view : {&s.header, &s.footer}) {
            if (!*view) continue;
            float top = view == &s.header ? s.headerY : s.footerY;
            float height = view == &s.header ? s.headerHeight : s.footerHeight;
            (*view)->setFrame(CGRectMake(0, top, width, height));
            // Index 0 is the back of the view order, so rows drawn over a header or footer cover
            // it.
            insertSubviewAtIndex(*view, 0);
        }
    }
    if (tableFooterView_) {
        CGRect f = tableFooterView_->frame();
        tableFooterView_->setFrame(CGRectMake(0, y, width, f.size.height));
        y += f.size.height;
    }
    setContentSize(CGSizeMake(width, y));
}

int64_t UITableView::numberOfRowsInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return sections_[size_t(section)].rows();
}

// Rectangles are in content coordinates. A path outside the table gives an empty one, which tile
// relies on to drop cells whose row no longer exists.
CGRect UITableView::rectForRowAtIndexPath(IndexPath p) const {
    if (p.section < 0 || p.section >= numberOfSections()) return CGRectZero;
    const Section& s = sections_[size_t(p.section)];
    if (p.row() < 0 || p.row() >= s.rows()) return CGRectZero;
    float top = s.rowsY + s.rowOffsets[size_t(p.row())];
    return CGRectMake(0, top, bounds().size.width, s.rowOffsets[size_t(p.row()) + 1] - s.rowOffsets[size_t(p.row())]);
}

// Covers the section's header and footer as well as its rows.
CGRect UITableView::rectForSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return CGRectZero;
    const Section& s = sections_[size_t(section)];
    return CGRectMake(0, s.headerY, bounds().size.width, s.footerY + s.footerHeight - s.headerY);
}

// Takes a point in content coordinates and answers nothing for headers, footers and the space
// outside the rows.
std::optional<IndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const {
    for (size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        float y = point.y - s.rowsY;
        if (y < 0 || y >= s.rowOffsets.back()) continue;
        // The first offset greater than y is the end of the row that holds it. With {0, 44, 88,
        // 132} and y = 50 that is 88 at index 2, so row 1. A point on an edge belongs to the lower
        // row, and rows of no height are stepped over.
        auto after = std::upper_bound(s.rowOffsets.begin(), s.rowOffsets.end(), y);
        return IndexPath{int64_t(i), int64_t(after - s.rowOffsets.begin()) - 1};
    }
    return std::nullopt;
}

// Knows just the cells in visible_, so a cell that is sliding out after a deletion has no path any
// more.
std::optional<IndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
    for (auto& [path, c] : visible_)
        if (c.get() == &cell) return path;
    return std::nullopt;
}

// Null means that the row has no cell at the moment, not that the row does not exist.
std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(IndexPath indexPath) const {
    auto found = visible_.find(indexPath);
    return found == visible_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (auto& [path, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (auto& [path, cell] : visible_) paths.push_back(path);
    return paths;
}

std::shared_ptr<UIView> UITableView::headerViewForSection(int64_t section) const {
    return section >= 0 && section < numberOfSections() ? sections_[size_t(section)].header : nullptr;
}

std::shared_ptr<UIView> UITableView::footerViewForSection(int64_t section) const {
    return section >= 0 && section < numberOfSections() ? sections_[size_t(section)].footer : nullptr;
}

// Cells on screen.

void UITableView::reloadData() {
    // Queue the old cells before tile asks for new ones, so that the data source can hand the same
    // cells back. The selection is dropped because its path may mean another row in the new data.
    for (auto& [path, cell] : visible_) enqueue(cell);
    visible_.clear();
    selected_.reset();
    rebuildSections();
    tile();
}

// Null tells the data source to make a cell itself. The cell leaves its queue before it is reset,
// so the same cell cannot be handed out twice.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto found = reusable_.find(identifier);
    if (found == reusable_.end() || found->second.empty()) return nullptr;
    auto cell = std::move(found->second.back());
    found->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// Takes the cell off the table and keeps it for reuse under its identifier; one without an
// identifier is not kept.
void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell) {
    cell->removeFromSuperview();
    // Forget the highlight here, or a later unhighlight would reach a cell that may by then show
    // another row.
    if (highlighted_.lock() == cell) highlighted_.reset();
    if (!cell->reuseIdentifier().empty()) reusable_[cell->reuseIdentifier()].push_back(cell);
}

// Brings a cell in line with the table's state for its row. The path must exist in sections_,
// which is indexed unchecked. It is used for new cells, for cells renumbered by a batch and when
// editing switches, and the caller decides whether the changes animate.
void UITableView::configureCell(UITableViewCell& cell, IndexPath path) {
    CGRect rect = rectForRowAtIndexPath(path);
    const Section& s = sections_[size_t(path.section)];
    cell.setFrame(rect);
    // First and last row of the section; a single row is both.
    cell.setSectionPosition(path.row() == 0, path.row() == s.rows() - 1);
    cell.setSelected(selected_ == path, false);
    // Outside editing, and for rows the data source does not let be edited, the style stays None
    // and the cell shows no editing state. An editable row without a delegate to ask gets Delete.
    auto style = UITableViewCellEditingStyle::None;
    if (editing_) {
        auto source = dataSource();
        auto d = delegate();
        if (!source || source->canEditRowAtIndexPath(*this, path))
            style = d ? d->editingStyleForRowAtIndexPath(*this, path) : UITableViewCellEditingStyle::Delete;
    }
    cell.setEditingStyle(style);
    cell.setEditing(style != UITableViewCellEditingStyle::None, false);
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(IndexPath path) {
    auto source = dataSource();
    auto cell = source ? source->cellForRowAtIndexPath(*this, path) : nullptr;
    if (!cell)
        throw Exception(kInternalInconsistencyException,
                        "UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
    // In the table first: the cell reads the table's style as it is placed.
    addSubview(cell);
    // A reused cell still has its old place and perhaps the alpha 0 of a fade. Without this guard
    // it would travel or fade in from there whenever the table is tiled inside someone's
    // animation.
    UIView::performWithoutAnimation([&] {
        cell->setAlpha(1);
        configureCell(*cell, path);
    });
    // A reused cell of the same size holds another row's texts now: its labels fit them anew.
    cell->setNeedsLayout();
    // Called last, so the delegate's changes to the cell stand. The cell is not in visible_ yet,
    // so looking it up by path or by cell finds nothing during this call.
    if (auto d = delegate()) d->willDisplayCell(*this, *cell, path);
    return cell;
}

void UITableView::tile(UITableViewRowAnimation insertAnimation, const std::vector<IndexPath>& inserted) {
    // Making cells calls out to the data source and delegate, which may change the bounds and lead
    // back here. The nested call must not alter visible_ while the outer one is still walking over
    // it.
    if (tiling_) return;
    tiling_ = true;
    CGRect b = bounds();
    float top = b.origin.y, bottom = b.origin.y + b.size.height;
    // Rows that left the screen go to their queues first, so the new ones can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        CGRect r = rectForRowAtIndexPath(it->first);
        // A row stays when any part of it lies between top and bottom. Paths beyond the table have
        // height 0 and go too.
        if (r.size.height <= 0 || r.origin.y >= bottom || r.origin.y + r.size.height <= top) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        if (s.rowsY + s.rowOffsets.back() <= top || s.rowsY >= bottom) continue;
        // Finds the first row in view by search, not by walking the section. With top 100, rowsY
        // 22 and offsets {0, 44, 88, 132} it looks for 78, finds 88 at index 2 and starts at row
        // 1. When the section starts below the top the search gives -1, raised to 0.
        auto first = std::upper_bound(s.rowOffsets.begin(), s.rowOffsets.end(), top - s.rowsY);
        int64_t row = std::max<int64_t>(0, int64_t(first - s.rowOffsets.begin()) - 1);
        for (; row < s.rows() && s.rowsY + s.rowOffsets[size_t(row)] < bottom; ++row) {
            IndexPath path{int64_t(i), row};
            // Rows of no height get no cell, in step with the first pass, which would take it away
            // again.
            if (visible_.count(path) || s.rowOffsets[size_t(row) + 1] <= s.rowOffsets[size_t(row)]) continue;
            auto cell = makeCell(path);
            visible_[path] = cell;
            // Just the rows a batch inserted make an entrance; others that come into view beside
            // them appear at once.
            bool animated = insertAnimation != UITableViewRowAnimation::None &&
                            std::find(inserted.begin(), inserted.end(), path) != inserted.end();
            if (!animated) continue;
            CGRect end = cell->frame();
            // The starting state is set without animation, then the block below runs from it to
            // the final frame. From the left, a cell 320 wide starts at x = -320; every style but
            // Fade and Left comes in from the right.
            UIView::performWithoutAnimation([&] {
                if (insertAnimation == UITableViewRowAnimation::Fade) cell->setAlpha(0);
                else cell->setFrame(CGRectOffset(end, insertAnimation == UITableViewRowAnimation::Left ? -end.size.width : end.size.width, 0));
            });
            UIView::animateWithDuration(kRowAnimationDuration, [&] {
                cell->setAlpha(1);
                cell->setFrame(end);
            });
        }
    }
    tiling_ = false;
}

// The content offset is the origin of the bounds, so scrolling arrives here as well, and tiling
// from here brings in the rows. The old width has to be read before the base class changes it.
void UITableView::setBounds(CGRect bounds) {
    const float oldWidth = this->bounds().size.width;
    UIScrollView::setBounds(bounds);
    boundsChanged(oldWidth);
}

void UITableView::setFrame(CGRect frame) {
    const float oldWidth = bounds().size.width;
    UIScrollView::setFrame(frame);
    boundsChanged(oldWidth);
}

// A new width changes how footers wrap, and with them all positions below, so it needs a rebuild.
// A new offset or height needs tile alone. A table with no sections waits for layoutSubviews to
// load it.
void UITableView::boundsChanged(float oldWidth) {
    if (sections_.empty()) return;
    if (bounds().size.width != oldWidth) {
        rebuildSections();
        // The rows on screen take the new width too, not only the ones placed from now on.
        for (auto& [path, cell] : visible_)
            if (size_t(path.section) < sections_.size() && path.row() < sections_[size_t(path.section)].rows())
                cell->setFrame(rectForRowAtIndexPath(path));
    }
    tile();
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // The first layout of a table that was never loaded asks its data source.
    if (sections_.empty() && dataSource()) reloadData();
}

// The exit that mirrors the entrance in tile. The cell joins its queue only when the animation has
// ended, so it cannot be handed out while it is still moving.
void UITableView::animateOut(const std::shared_ptr<UITableViewCell>& cell, UITableViewRowAnimation animation) {
    if (animation == UITableViewRowAnimation::None) {
        enqueue(cell);
        return;
    }
    // The completion holds the cell itself but the table only weakly, so a running animation does
    // not keep a closed table alive.
    std::weak_ptr<UITableView> weak = std::static_pointer_cast<UITableView>(sharedFromThis());
    CGRect f = cell->frame();
    UIView::animateWithDuration(
        kRowAnimationDuration,
        [&] {
            if (animation == UITableViewRowAnimation::Fade) cell->setAlpha(0);
            else cell->setFrame(CGRectOffset(f, animation == UITableViewRowAnimation::Left ? -f.size.width : f.size.width, 0));
        },
        [weak, cell](bool) {
            auto self = weak.lock();
            // The cell may have been handed out again meanwhile.
            if (!self || cell->superview() != self.get() || self->indexPathForCell(*cell)) return;
            self->enqueue(cell);
        });
}

// Batches.

void UITableView::beginUpdates() { ++updateDepth_; }

// Batches nest, and just the outermost end applies them; an end without a begin is ignored. The
// list is taken out first, so changes requested by callbacks during the update start a list of
// their own.
void UITableView::endUpdates() {
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    applyUpdates(std::exchange(updates_, {}));
}

// Inside a batch this only records the rows; alone, its own begin and end apply them at once. The
// paths count rows as they stand after the update.
void UITableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, UITableViewRowAnimation animation) {
    beginUpdates();
    for (auto& p : paths) updates_.push_back({Update::InsertRow, p, animation});
    endUpdates();
}

// The paths count rows as they stood before the update, even when the same batch also inserts
// rows.
void UITableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, UITableViewRowAnimation animation) {
    beginUpdates();
    for (auto& p : paths) updates_.push_back({Update::DeleteRow, p, animation});
    endUpdates();
}

// The paths use the old numbering; applyUpdates works out where the rows come back.
void UITableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, UITableViewRowAnimation animation) {
    beginUpdates();
    for (auto& p : paths) updates_.push_back({Update::ReloadRow, p, animation});
    endUpdates();
}

// Recorded with row 0 as a filler, since only the section number is read for section updates.
void UITableView::insertSections(const IndexSet& sections, UITableViewRowAnimation animation) {
    beginUpdates();
    for (size_t s : sections) updates_.push_back({Update::InsertSection, IndexPath{int64_t(s), 0}, animation});
    endUpdates();
}

void UITableView::deleteSections(const IndexSet& sections, UITableViewRowAnimation animation) {
    beginUpdates();
    for (size_t s : sections) updates_.push_back({Update::DeleteSection, IndexPath{int64_t(s), 0}, animation});
    endUpdates();
}

void UITableView::reloadSections(const IndexSet& sections, UITableViewRowAnimation animation) {
    beginUpdates();
    for (size_t s : sections) updates_.push_back({Update::ReloadSection, IndexPath{int64_t(s), 0}, animation});
    endUpdates();
}

// Every check comes before the table changes, so when one throws, sections_, visible_ and
// selected_ are as they were. The data source must already hold the new data when the outermost
// endUpdates runs. An empty batch does nothing, not even ask for new heights.
void UITableView::applyUpdates(std::vector<Update> updates) {
    if (updates.empty()) return;
    auto source = dataSource();
    if (!source) return;
    // What the table held before, against what the data source says now.
    std::vector<int64_t> before;
    // sections_ still describes the table before the batch, as it is not rebuilt until the checks
    // have passed.
    for (auto& s : sections_) before.push_back(s.rows());
    const int64_t oldSections = int64_t(before.size());
    const int64_t newSections = std::max<int64_t>(0, source->numberOfSectionsInTableView(*this));

    // Sets, so a row or section named twice counts once in the sums below.
    std::set<int64_t> deletedSections, insertedSections;
    std::map<int64_t, std::set<int64_t>> deletedRows, insertedRows;  // old and new numbering
    for (const Update& u : updates) {
        switch (u.kind) {
        case Update::DeleteSection: deletedSections.insert(u.path.section); break;
        case Update::InsertSection: insertedSections.insert(u.path.section); break;
        // A reloaded section is an old one that goes and a new one with the same number that
        // comes.
        case Update::ReloadSection:
            deletedSections.insert(u.path.section);
            insertedSections.insert(u.path.section);
            break;
        case Update::DeleteRow: deletedRows[u.path.section].insert(u.path.row()); break;
        case Update::InsertRow: insertedRows[u.path.section].insert(u.path.row()); break;
        // Only the old half is noted here. The new half needs the section's new number, which is
        // known once the sections are paired.
        case Update::ReloadRow:
            deletedRows[u.path.section].insert(u.path.row());
            break;
        }
    }
    auto fail = [](const std::string& reason) { throw Exception(kInternalInconsistencyException, reason); };
    for (int64_t s : deletedSections)
        if (s < 0 || s >= oldSections)
            fail("attempt to delete section " + count(s) + ", but there are only " + count(oldSections) +
                 " sections before the update");
    for (int64_t s : insertedSections)
        if (s < 0 || s >= newSections)
            fail("attempt to insert section " + count(s) + " but there are only " + count(newSections) +
                 " sections after the update");
    // Serves just the message, so that reloads are not reported as insertions and deletions.
    int64_t reloadedSections = 0;
    for (const Update& u : updates) reloadedSections += u.kind == Update::ReloadSection;
    if (newSections != oldSections + int64_t(insertedSections.size()) - int64_t(deletedSections.size()))
        fail("Invalid update: invalid number of sections.  The number of sections contained in the table view after the "
             "update (" + count(newSections) + ") must be equal to the number of sections contained in the table view "
             "before the update (" + count(oldSections) + "), plus or minus the number of sections inserted or deleted (" +
             count(int64_t(insertedSections.size()) - reloadedSections) + " inserted, " +
             count(int64_t(deletedSections.size()) - reloadedSections) + " deleted).");
    // Old sections that stay, paired in order with new sections that were not inserted.
    std::map<int64_t, int64_t> sectionMap;
    // With three old sections, 0 deleted and 1 inserted, old 1 becomes new 0 and old 2 becomes new
    // 2, since 1 is taken by the inserted one.
    for (int64_t o = 0, n = 0; o < oldSections; ++o) {
        if (deletedSections.count(o)) continue;
        while (insertedSections.count(n)) ++n;
        sectionMap[o] = n++;
    }
    // Reloaded rows come back at their new places.
    for (const Update& u : updates)
        if (u.kind == Update::ReloadRow && sectionMap.count(u.path.section))
            insertedRows[sectionMap[u.path.section]].insert(u.path.row());
    // Checked against the old counts, because deleted and reloaded rows use the old numbering.
    for (auto& [o, rows] : deletedRows)
        for (int64_t r : rows) {
            if (o < 0 || o >= oldSections || r < 0 || r >= before[size_t(o)])
                fail("attempt to delete row " + count(r) + " from section " + count(o) + " which only contains " +
                     count(o >= 0 && o < oldSections ? before[size_t(o)] : 0) + " rows before the update");
        }
    std::vector<int64_t> after;
    for (int64_t n = 0; n < newSections; ++n) after.push_back(std::max<int64_t>(0, source->numberOfRowsInSection(*this, n)));
    for (auto& [n, rows] : insertedRows)
        for (int64_t r : rows)
            if (n < 0 || n >= newSections || r < 0 || r >= after[size_t(n)])
                fail("attempt to insert row " + count(r) + " into section " + count(n) + ", but there are only " +
                     count(n >= 0 && n < newSections ? after[size_t(n)] : 0) + " rows in section " + count(n) +
                     " after the update");
    // Each section that stays must add up: 5 rows before, 1 inserted and 2 deleted must leave 4. A
    // reloaded row is entered on both sides. Inserted sections have no old count to compare.
    for (auto& [o, n] : sectionMap) {
        int64_t ins = int64_t(insertedRows.count(n) ? insertedRows[n].size() : 0);
        int64_t del = int64_t(deletedRows.count(o) ? deletedRows[o].size() : 0);
        if (after[size_t(n)] != before[size_t(o)] + ins - del)
            fail("Invalid update: invalid number of rows in section " + count(n) + ".  The number of rows contained in "
                 "an existing section after the update (" + count(after[size_t(n)]) + ") must be equal to the number of "
                 "rows contained in that section before the update (" + count(before[size_t(o)]) + "), plus or minus "
                 "the number of rows inserted or deleted from that section (" + count(ins) + " inserted, " + count(del) +
                 " deleted).");
    }

    // The batch adds up: renumber the cells on screen, let the deleted ones go, place the rest.
    UITableViewRowAnimation animation = updates.front().animation;
    CellMap kept;
    std::optional<IndexPath> selected;
    // Old path to new path, or nothing when the row or its section was deleted or reloaded.
    auto mapPath = [&](IndexPath p) -> std::optional<IndexPath> {
        auto s = sectionMap.find(p.section);
        if (s == sectionMap.end()) return std::nullopt;
        auto& del = deletedRows[p.section];
        if (del.count(p.row())) return std::nullopt;
        // First take off the deleted rows before it, then step over the inserted ones in rising
        // order. With row 1 deleted and rows 0 and 3 inserted, old row 3 becomes 2, then 3 because
        // of 0, then 4 because of 3.
        int64_t r = p.row() - int64_t(std::distance(del.begin(), del.lower_bound(p.row())));
        // Step over the rows inserted before it in the new numbering.
        for (int64_t ins : insertedRows[s->second])
            if (ins <= r) ++r;
        return IndexPath{s->second, r};
    };
    for (auto& [path, cell] : visible_) {
        if (auto to = mapPath(path)) kept[*to] = cell;
        else animateOut(cell, animation);
    }
    // The selection follows its row to the new number and is lost when that row was deleted or
    // reloaded.
    if (selected_) selected = mapPath(*selected_);
    visible_ = std::move(kept);
    selected_ = selected;
    // Comes after the renumbering and before configureCell, which reads both the new positions and
    // the new selected_.
    rebuildSections();
    std::vector<IndexPath> inserted;
    for (auto& [n, rows] : insertedRows)
        for (int64_t r : rows) inserted.push_back({n, r});
    // All rows of an inserted section enter with the animation too. Their number comes from the
    // rebuilt sections, so this cannot run earlier.
    for (int64_t n : insertedSections)
        for (int64_t r = 0; r < numberOfRowsInSection(n); ++r) inserted.push_back({n, r});
    // A copy, because configureCell calls the data source and delegate, which could change
    // visible_ during the loop.
    auto moving = visible_;
    UIView::animateWithDuration(animation == UITableViewRowAnimation::None ? 0 : kRowAnimationDuration, [&] {
        for (auto& [path, cell] : moving) configureCell(*cell, path);
    });
    // Cells that stayed have slid to their new places; now those that ended off screen are queued
    // and the gaps filled. The animation of the batch's first update serves for all of it.
    tile(animation, inserted);
}

// Selection and touches.

void UITableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, UITableViewScrollPosition position) {
    // Selecting from code does not call the delegate's selection methods; touchesEnded does that
    // itself. A row without a cell is merely remembered, and configureCell marks it when its cell
    // is made. No path clears the selection.
    if (selected_ && selected_ != indexPath)
        if (auto old = cellForRowAtIndexPath(*selected_)) old->setSelected(false, animated);
    selected_ = indexPath;
    if (!indexPath) return;
    if (auto cell = cellForRowAtIndexPath(*indexPath)) cell->setSelected(true, animated);
    if (position != UITableViewScrollPosition::None) scrollToRowAtIndexPath(*indexPath, position, animated);
}

// Does nothing unless this very row is the selected one.
void UITableView::deselectRowAtIndexPath(IndexPath indexPath, bool animated) {
    if (selected_ != indexPath) return;
    selected_.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false, animated);
}

void UITableView::scrollToRowAtIndexPath(IndexPath indexPath, UITableViewScrollPosition position, bool animated) {
    CGRect row = rectForRowAtIndexPath(indexPath);
    float h = bounds().size.height;
    float y = contentOffset().y;
    switch (position) {
    case UITableViewScrollPosition::Top: y = row.origin.y; break;
    case UITableViewScrollPosition::Middle: y = row.origin.y + row.size.height / 2 - h / 2; break;
    case UITableViewScrollPosition::Bottom: y = row.origin.y + row.size.height - h; break;
    // The smallest move that shows the row: at offset 0 in a view 400 high, a row from 500 to 544
    // needs 144. A row already in full view moves nothing.
    case UITableViewScrollPosition::None:
        if (row.origin.y < y) y = row.origin.y;
        else if (row.origin.y + row.size.height > y + h) y = row.origin.y + row.size.height - h;
        break;
    }
    // Keeps the view from stopping past the end: with content 1000 high and a view of 400, a row
    // at 900 asked to the top stops at 600. Content shorter than the view stays at 0.
    y = std::clamp(y, 0.0f, std::max(0.0f, contentSize().height - h));
    setContentOffset(CGPointMake(contentOffset().x, y), animated);
}

UITableViewCell* UITableView::cellUnder(const UITouch& touch) const {
    auto path = indexPathForRowAtPoint(touch.locationInView(this));
    if (!path) return nullptr;
    return cellForRowAtIndexPath(*path).get();
}

// The reference is weak, so a cell that has gone meanwhile is simply skipped.
void UITableView::unhighlight() {
    if (auto cell = highlighted_.lock()) cell->setHighlighted(false);
    highlighted_.reset();
}

// A touch down only highlights; the row is chosen when the finger lifts.
void UITableView::touchesBegan(const TouchSet& touches, UIEvent*) {
    unhighlight();
    const UITouch& touch = **touches.begin();
    UITableViewCell* cell = cellUnder(touch);
    if (!cell) return;
    // Remembered until the touch ends, so that a tap begun on the accessory neither highlights nor
    // selects the row.
    touchOnAccessory_ = cell->accessoryContains(touch.locationInView(cell));
    if (touchOnAccessory_) return;
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
    // This style only leaves out the highlight; touchesEnded does not look at it and still selects
    // the row.
    if (cell->selectionStyle() == UITableViewCellSelectionStyle::None) return;
    highlighted_ = std::static_pointer_cast<UITableViewCell>(cell->sharedFromThis());
    cell->setHighlighted(true);
}

// The highlight stays on the first row while the finger moves; the row under the finger at the end
// is the one that counts.
void UITableView::touchesMoved(const TouchSet&, UIEvent*) {}

void UITableView::touchesEnded(const TouchSet& touches, UIEvent*) {
    // The delegate may let go of the table in one of the calls below, so it is held until the
    // method returns.
    auto keep = sharedFromThis();
    const UITouch& touch = **touches.begin();
    UITableViewCell* cell = cellUnder(touch);
    bool onAccessory = std::exchange(touchOnAccessory_, false);
    unhighlight();
    if (!cell) return;
    auto path = indexPathForCell(*cell);
    if (!path) return;
    // The accessory is tapped when the finger also lifts on one; sliding off it does nothing, and
    // the row is not selected either.
    if (onAccessory) {
        if (cell->accessoryContains(touch.locationInView(cell))) cellAccessoryTapped(*cell);
        return;
    }
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
    auto d = delegate();
    // The delegate may refuse with no path or name another row, and from here on its answer
    // counts, not the touched row.
    std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, *path) : path;
    if (!target) return;
    std::optional<IndexPath> old = selected_;
    // The old row is deselected and reported before the new one is selected. Tapping the selected
    // row again skips this but still reaches didSelectRowAtIndexPath.
    if (old && old != target) {
        deselectRowAtIndexPath(*old, false);
        if (d) d->didDeselectRowAtIndexPath(*this, *old);
    }
    selectRowAtIndexPath(target, false, UITableViewScrollPosition::None);
    if (d) d->didSelectRowAtIndexPath(*this, *target);
}

void UITableView::touchesCancelled(const TouchSet&, UIEvent*) {
    touchOnAccessory_ = false;
    unhighlight();
}

void UITableView::cellAccessoryTapped(UITableViewCell& cell) {
    auto path = indexPathForCell(cell);
    if (auto d = delegate(); d && path) d->accessoryButtonTappedForRowWithIndexPath(*this, *path);
}

// Editing.

void UITableView::setEditing(bool editing, bool animated) {
    if (editing == editing_) return;
    editing_ = editing;
    // A copy for the same reason as in applyUpdates: working out the editing styles calls the data
    // source and delegate.
    auto cells = visible_;
    auto apply = [&] {
        for (auto& [path, cell] : cells) configureCell(*cell, path);
    };
    if (animated) UIView::animateWithDuration(kRowAnimationDuration, apply);
    else UIView::performWithoutAnimation(apply);
}

void UITableView::cellDeleteControlTapped(UITableViewCell& cell) {
    // One row at a time offers its delete button.
    for (auto& [path, other] : visible_)
        if (other.get() != &cell) other->setShowingDeleteConfirmation(false, true);
    // A second tap on the same control hides the button again.
    cell.setShowingDeleteConfirmation(!cell.showingDeleteConfirmation(), true);
}

void UITableView::cellInsertControlTapped(UITableViewCell& cell) {
    // The data source may release the table while it commits. The table changes no rows itself;
    // the data source reports them through the insert and delete methods.
    auto keep = sharedFromThis();
    auto path = indexPathForCell(cell);
    if (!path) return;
    if (auto source = dataSource()) source->commitEditingStyle(*this, UITableViewCellEditingStyle::Insert, *path);
}

void UITableView::cellDeleteConfirmed(UITableViewCell& cell) {
    auto keep = sharedFromThis();
    auto path = indexPathForCell(cell);
    if (!path) return;
    // Hidden before the commit, because the data source may delete this row in that call and the
    // cell then goes on to be reused.
    cell.setShowingDeleteConfirmation(false, false);
    if (auto source = dataSource()) source->commitEditingStyle(*this, UITableViewCellEditingStyle::Delete, *path);
}

}  // namespace mv
