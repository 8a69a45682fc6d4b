#pragma once
// A free-form pin-board: cards (BoothViewCell) lie anywhere on it, each at its own place, tilt
// and scale, over a tiled background picture. The board keeps its cards in stacking order,
// selects one, pushes overlapping cards aside when one is lifted, gathers all into centred rows
// and tells its delegate what happened. Apart from a new card's drop-in, it moves no card
// itself: every move goes to the card as an incremental transform.
#include "workspace/BoothViewCell.h"

#include <functional>
#include <memory>
#include <vector>

namespace mv {

class BoothView;
class UIImage;

// Every call is optional.
class BoothViewDelegate {
public:
    virtual ~BoothViewDelegate() = default;
    virtual void boothViewSelectionDidChange(BoothView&) {}
    // A card was added or removed, the stacking order changed, or a drag ended.
    virtual void boothViewItemsDidChange(BoothView&) {}
    virtual void boothViewCommitDeleteForCell(BoothView&, BoothViewCell&) {}
    virtual void boothViewDidTapBackgroundWithTouches(BoothView&, const TouchSet&) {}
    virtual void boothViewWillBeginDraggingItem(BoothView&, BoothViewCell&) {}
    virtual void boothViewDidFinishDraggingItem(BoothView&, BoothViewCell&) {}
    virtual void boothViewDidDoubleTapItem(BoothView&, BoothViewCell&) {}
};

enum class BoothViewAnimationType { Appear = 0, DropIn = 1 };

class BoothView : public UIView {
public:
    explicit BoothView(CGRect frame = CGRectZero);
    ~BoothView() override;

    // Back to front.
    const std::vector<BoothViewCellRef>& items() const { return itemViews_; }
    std::shared_ptr<BoothViewDelegate> boothViewDelegate() const { return delegate_.lock(); }
    void setBoothViewDelegate(std::weak_ptr<BoothViewDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isEditing() const { return false; }
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets inset) { contentInset_ = inset; }
    BoothViewCell* selectedItem() const { return selectedView_; }
    void setSelectedItem(BoothViewCell* cell);
    CGPoint lastTapPoint() const { return lastTapPoint_; }
    const std::shared_ptr<UIImage>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<UIImage> image);
    bool showsPins() const { return showsPins_; }
    void setShowsPins(bool shows);
    bool showsRotated() const { return showsRotated_; }
    void setShowsRotated(bool shows);

    void addItem(const BoothViewCellRef& cell) { addItem(cell, BoothViewAnimationType::Appear, 0); }
    // A card whose alpha is 0 joins invisibly, without animation (an empty palette slot).
    void addItem(const BoothViewCellRef& cell, BoothViewAnimationType type, float delay);
    void removeItem(const BoothViewCellRef& cell, bool animated);
    // Moves every card into centred rows: 1, 2 or 3 cards in one row, four as 2 + 2, five as
    // 2 + 3, more in rows of three with what is left over in the top row. Reports nothing.
    void gatherItems(bool animated);
    // Pushes the cards lying over the card's content aside. Reports nothing.
    void popCell(BoothViewCell* cell);
    void selectCell(BoothViewCell* cell, bool pop);
    // A random place for a new card of the default size, within the board's upper left 60 %.
    CGRect bestRectForNewItem() const;
    std::vector<BoothViewCellLayoutInfoRef> layoutInfo() const;
    std::vector<std::shared_ptr<void>> representedObjects() const;
    BoothViewCell* itemWithRepresentedObject(const std::shared_ptr<void>& object,
                                            const std::function<bool(const void*, const void*)>& isEqual = nullptr) const;
    // The union of the cards' frames, starting from the zero rectangle.
    CGRect visibleRectForAllItems() const;

    // The standard operations, then the item list follows the subviews and the change is reported.
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    void exchangeSubviewAtIndex(size_t index1, size_t index2);

    // From the cards.
    void cellWillBeginDrag(BoothViewCell* cell);
    void cellDidFinishDrag(BoothViewCell* cell);
    void cellWasDoubleTapped(BoothViewCell* cell);
    void cellDeleteButtonWasPressed(BoothViewCell* cell);

    void drawRect(CGRect rect) override;
    void didAddSubview(UIView* subview) override;
    void willRemoveSubview(UIView* subview) override;
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet&, UIEvent*) override {}
    void touchesEnded(const TouchSet&, UIEvent*) override {}
    void touchesCancelled(const TouchSet&, UIEvent*) override {}

private:
    void itemsDidChange();
    void rebuildItemsFromSubviews();
    void dropIn(size_t position, const CGAffineTransform& resting);

    std::vector<BoothViewCellRef> itemViews_;
    std::weak_ptr<BoothViewDelegate> delegate_;
    UIEdgeInsets contentInset_{};
    std::shared_ptr<UIView> backgroundEditingBlackoutView_;
    BoothViewCell* selectedView_ = nullptr;
    CGPoint lastTapPoint_{};
    std::shared_ptr<UIImage> backgroundImage_;
    bool showsPins_ = true;
    bool showsRotated_ = false;
};

}  // namespace mv
