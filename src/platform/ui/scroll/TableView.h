#pragma once
// A scrolling list of rows in sections, plain or grouped (rows inset as rounded sections on a
// grey ground). Only the rows on screen have cells; cells that leave the screen wait in a queue
// per reuse identifier for `dequeueReusableCellWithIdentifier`. Rows are placed again on every
// change of the offset, so what is on screen is always current. Row changes come in batches
// (`beginUpdates` ... `endUpdates`), checked against the data source's counts the way the
// platform checks them; a batch that does not add up raises NSInternalInconsistencyException
// with the section and the counts, and leaves the table as it was.
#include "platform/foundation/IndexPath.h"
#include "platform/ui/scroll/ScrollView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class UITableView;
class UITableViewCell;

enum class UITableViewStyle { Plain = 0, Grouped = 1 };
enum class UITableViewRowAnimation { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5, Middle = 6 };
enum class UITableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class UITableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
enum class UITableViewCellSeparatorStyle { None = 0, SingleLine = 1 };

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int64_t numberOfRowsInSection(UITableView&, int64_t section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, IndexPath indexPath) = 0;
    virtual int64_t numberOfSectionsInTableView(UITableView&) { return 1; }
    // Empty: no title.
    virtual std::string titleForHeaderInSection(UITableView&, int64_t /*section*/) { return {}; }
    virtual std::string titleForFooterInSection(UITableView&, int64_t /*section*/) { return {}; }
    virtual bool canEditRowAtIndexPath(UITableView&, IndexPath) { return true; }
    virtual void commitEditingStyle(UITableView&, UITableViewCellEditingStyle, IndexPath) {}
};

// Optional questions answer nothing when the delegate has no answer.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    virtual std::optional<float> heightForRowAtIndexPath(UITableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<float> heightForHeaderInSection(UITableView&, int64_t) { return std::nullopt; }
    virtual std::optional<float> heightForFooterInSection(UITableView&, int64_t) { return std::nullopt; }
    virtual std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, int64_t) { return nullptr; }
    virtual std::shared_ptr<UIView> viewForFooterInSection(UITableView&, int64_t) { return nullptr; }
    // The row to select instead, or nothing to refuse the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(UITableView&, IndexPath indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(UITableView&, IndexPath) {}
    virtual void didDeselectRowAtIndexPath(UITableView&, IndexPath) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(UITableView&, IndexPath) {}
    virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView&, IndexPath) {
        return UITableViewCellEditingStyle::Delete;
    }
    virtual void willDisplayCell(UITableView&, UITableViewCell&, IndexPath) {}
};

class UITableView : public UIScrollView {
public:
    explicit UITableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStyle::Plain);
    ~UITableView() override;

    UITableViewStyle style() const { return style_; }
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float height);
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool on) { allowsSelectionDuringEditing_ = on; }
    // Views above the first section and below the last, at their own heights.
    const std::shared_ptr<UIView>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<UIView> view);

    // Asks the data source again for everything and shows the rows on screen.
    void reloadData();
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    int64_t numberOfSections() const { return int64_t(sections_.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    CGRect rectForRowAtIndexPath(IndexPath indexPath) const;
    CGRect rectForSection(int64_t section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(CGPoint point) const;
    // Nothing for a cell that is not on screen.
    std::optional<IndexPath> indexPathForCell(const UITableViewCell& cell) const;
    // Null for a row that is not on screen.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const;
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The views of the section headers and footers (made from their titles when the delegate
    // gives none); null for a section without one.
    std::shared_ptr<UIView> headerViewForSection(int64_t section) const;
    std::shared_ptr<UIView> footerViewForSection(int64_t section) const;
    void scrollToRowAtIndexPath(IndexPath indexPath, UITableViewScrollPosition position, bool animated);

    // Batches; outside one, each change is a batch of its own.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, UITableViewRowAnimation animation);
    void insertSections(const IndexSet& sections, UITableViewRowAnimation animation);
    void deleteSections(const IndexSet& sections, UITableViewRowAnimation animation);
    void reloadSections(const IndexSet& sections, UITableViewRowAnimation animation);

    // Selection (one row at a time); the delegate is not told of these calls.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);

    // Editing: editable rows show their delete control; pressing it shows the row's delete
    // button, which commits the deletion through the data source.
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    void setBounds(CGRect bounds) override;
    // A new width lays the sections out again and gives the rows on screen the new width.
    void setFrame(CGRect frame) override;
    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

    // From the cells' controls.
    void cellAccessoryTapped(UITableViewCell& cell);
    void cellDeleteConfirmed(UITableViewCell& cell);
    void cellDeleteControlTapped(UITableViewCell& cell);
    void cellInsertControlTapped(UITableViewCell& cell);

private:
    struct Section {
        float headerY = 0, headerHeight = 0;
        float rowsY = 0;
        std::vector<float> rowOffsets;  // from rowsY; one more than the rows (the end)
        float footerY = 0, footerHeight = 0;
        std::shared_ptr<UIView> header, footer;
        int64_t rows() const { return int64_t(rowOffsets.size()) - 1; }
    };
    struct Update {
        enum Kind { InsertRow, DeleteRow, ReloadRow, InsertSection, DeleteSection, ReloadSection } kind;
        IndexPath path;  // the section alone for section updates
        UITableViewRowAnimation animation;
    };
    using CellMap = std::map<IndexPath, std::shared_ptr<UITableViewCell>>;

    void rebuildSections();
    void boundsChanged(float oldWidth);
    void placeHeaderAndFooter(Section& section, int64_t index);
    void tile(UITableViewRowAnimation insertAnimation = UITableViewRowAnimation::None,
              const std::vector<IndexPath>& inserted = {});
    std::shared_ptr<UITableViewCell> makeCell(IndexPath path);
    void configureCell(UITableViewCell& cell, IndexPath path);
    void enqueue(const std::shared_ptr<UITableViewCell>& cell);
    void animateOut(const std::shared_ptr<UITableViewCell>& cell, UITableViewRowAnimation animation);
    void applyUpdates(std::vector<Update> updates);
    UITableViewCell* cellUnder(const UITouch& touch) const;
    void unhighlight();

    UITableViewStyle style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    float rowHeight_ = 44;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyle::SingleLine;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    std::shared_ptr<UIView> tableHeaderView_;
    std::shared_ptr<UIView> tableFooterView_;

    std::vector<Section> sections_;
    CellMap visible_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusable_;
    std::optional<IndexPath> selected_;
    std::weak_ptr<UITableViewCell> highlighted_;
    bool touchOnAccessory_ = false;
    int updateDepth_ = 0;
    std::vector<Update> updates_;
    bool tiling_ = false;
};

}  // namespace mv
