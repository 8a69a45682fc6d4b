#pragma once
// A scrolling grid of equal cells. It asks its data source for the number of items and for a
// cell per visible item, keeps cells only for the rows in view (plus 100 points), reuses the
// cells that scrolled away by identifier, and tracks one highlighted and one selected item. New
// cells may fly in from outside with a random delay.
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/scroll/ScrollView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class GridView;

inline constexpr uint32_t kGridNotFound = 0x7FFFFFFF;

struct GridRange {
    uint32_t location = kGridNotFound;
    uint32_t length = 0;
    bool operator==(const GridRange&) const = default;
};

// A "polaroid" card with a picture, a dark overlay for highlight (0.4) and selection (0.7), and
// the board cards' jump and wiggle.
class GridViewCell : public UIView {
public:
    explicit GridViewCell(std::string identifier = {});

    static std::shared_ptr<UIImage> backgroundImage();
    static std::shared_ptr<UIImage> selectionImage();

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    UILabel& textLabel();
    UIImageView& backgroundImageView();
    UIImageView& imageView();
    UIView& selectionView();

    bool isSelected() const { return selected_; }
    bool isHighlighted() const { return highlighted_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    void setSelected(bool selected, bool animated);
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    void setHighlighted(bool highlighted, bool animated);

    void runJumpAnimation();
    void runSmallJumpAnimation();
    void runWiggleAnimation();

    void layoutSubviews() override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;

private:
    void setOverlay(float alpha, bool animated);

    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UIImageView> backgroundImageView_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIView> selectionView_;
    std::string identifier_;
    bool selected_ = false;
    bool highlighted_ = false;
};

using GridViewCellRef = std::shared_ptr<GridViewCell>;

// Optional calls have empty bodies.
class GridViewDataSource {
public:
    virtual ~GridViewDataSource() = default;
    virtual uint32_t numberOfItemsInGridView(GridView& grid) = 0;
    // Never null.
    virtual GridViewCellRef gridViewCellForItemAtIndex(GridView& grid, uint32_t index) = 0;
    virtual void gridViewDidStabilize(GridView&) {}
    virtual void gridViewWillSelectRowAtIndex(GridView&, uint32_t) {}
    virtual void gridViewDidSelectRowAtIndex(GridView&, uint32_t) {}
    virtual void gridViewWillDeselectRowAtIndex(GridView&, uint32_t) {}
    virtual void gridViewDidDeselectRowAtIndex(GridView&, uint32_t) {}
};

class GridView : public UIScrollView, private UIScrollViewDelegate {
public:
    explicit GridView(CGRect frame = CGRectZero);
    ~GridView() override;

    std::shared_ptr<GridViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<GridViewDataSource> source) { dataSource_ = std::move(source); }
    bool animatesOnReload() const { return animatesOnReload_; }
    void setAnimatesOnReload(bool on) { animatesOnReload_ = on; }
    // The scroll view's inset, after which the columns are worked out again and the content
    // rests at its top left corner inside the margins.
    void setContentInset(UIEdgeInsets inset);

    CGSize cellSize() const { return cellSize_; }
    // An explicit size: as many columns as fit (at least one), the gap spread between them.
    void setCellSize(CGSize size);
    uint32_t maxNumberOfColumns() const { return maxNumberOfColumns_; }
    void setMaxNumberOfColumns(uint32_t columns);
    uint32_t numberOfColumns() const { return numCols_; }
    // Square cells sharing the frame's width (at least one column), no gap.
    void setNumberOfColumns(uint32_t columns);
    uint32_t numberOfRows() const { return numRows_; }
    uint32_t numberOfItems() const { return numItems_; }
    float spacerSize() const { return spacerSize_; }
    GridRange visibleRowRange() const { return visibleRowRange_; }
    const std::vector<GridViewCellRef>& visibleCells() const { return visibleCells_; }

    uint32_t selectedItemIndex() const { return selectedItemIndex_; }
    void setSelectedItemIndex(uint32_t index) { selectItemAtIndex(index, false); }
    uint32_t highlightedItemIndex() const { return highlightedItemIndex_; }

    void reloadData() { reloadData(false); }
    void reloadData(bool animated);
    GridViewCellRef dequeueReusableCellWithIdentifier(const std::string& identifier);
    GridViewCell* cellForItemAtIndex(uint32_t index) const;
    uint32_t indexOfCell(const GridViewCell* cell) const;
    GridRange rangeForVisibleItems() const;
    void selectCell(GridViewCell* cell);
    void selectItemAtIndex(uint32_t index, bool animated);
    void deselectItemAtIndex(uint32_t index, bool animated);
    void highlightItemAtIndex(uint32_t index, bool animated);
    void unhighlightItemAtIndex(uint32_t index, bool animated);
    void popItemAtIndex(uint32_t index);

    void setFrame(CGRect frame) override;
    void didMoveToSuperview() override;
    bool touchesShouldBegin(const TouchSet& touches, UIEvent* event, UIView* view) override;
    bool touchesShouldCancelInContentView(UIView* view) override;

private:
    void scrollViewDidScroll(UIScrollView&) override;
    void scrollViewDidEndDragging(UIScrollView&, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(UIScrollView&) override;

    void updateCachedLayoutInfo();
    void updateVisibleRowRangeInfo();
    void updateCellDisplay(bool animated);
    void layoutChanged();
    CGRect frameForItem(uint32_t row, uint32_t column) const;
    void flyIn(const GridViewCellRef& cell, const CGAffineTransform& resting);

    std::vector<GridViewCellRef> queuedCells_;
    std::vector<GridViewCellRef> visibleCells_;
    std::vector<GridViewCellRef> previousVisibleCells_;
    GridRange previousVisibleRowRange_;
    GridRange visibleRowRange_;
    CGSize cellSize_{};
    bool didSetCellSize_ = false;
    float spacerSize_ = 0;
    uint32_t maxNumberOfColumns_ = 0;
    uint32_t numCols_ = 3;
    uint32_t numRows_ = 0;
    uint32_t numItems_ = 0;
    uint32_t selectedItemIndex_ = kGridNotFound;
    uint32_t highlightedItemIndex_ = kGridNotFound;
    bool animatesOnReload_ = true;
    std::weak_ptr<GridViewDataSource> dataSource_;
};

// A controller whose view is a grid it feeds, as the base of concrete grids.
class GridViewController : public UIViewController, public GridViewDataSource {
public:
    GridView& gridView();
    void loadView() override;
    void viewDidLoad() override;
    uint32_t numberOfItemsInGridView(GridView&) override { return 0; }
    GridViewCellRef gridViewCellForItemAtIndex(GridView&, uint32_t) override { return nullptr; }
};

}  // namespace mv
