#pragma once
// A short row of guide chips in a fixed number of slots, fed by a delegate, that takes part in
// drag and drop: colours dragged in are inserted between chips or replace one, its own chips are
// reordered, and a chip dragged out of it may be removed. The strip keeps no colours: the
// delegate is the data, and each change follows the delegate's consent. Main thread only.
#include "browsing/CLColorView.h"
#include "platform/foundation/IndexSet.h"

#include <memory>
#include <vector>

namespace mv {

class CLColorListView;

enum CLColorListViewDropType : unsigned {
    CLColorListViewDropTypeNone = 0,
    CLColorListViewDropTypeInsert = 1,
    CLColorListViewDropTypeReplace = 2,
};

inline constexpr size_t kCLColorListNoIndex = size_t(NSNotFound);

// The data and the arbiter of drops. Optional questions answer NO unless overridden. Gap
// indexes count in the order before a move: 0 before the first chip, n after the last.
class CLColorListViewDelegate {
public:
    virtual ~CLColorListViewDelegate() = default;
    virtual size_t numberOfColorsInColorListView(CLColorListView& strip) = 0;
    virtual CLColorRef colorListViewColorAtIndex(CLColorListView& strip, size_t index) = 0;
    // After chip i got its colour: where to set its action and switches.
    virtual void colorListViewWillDisplayColor(CLColorListView&, const CLColorRef&, size_t /*index*/, CLColorView&) {}
    // A drag from outside hovers / is dropped; YES on drop means the colour is in the data now.
    virtual bool colorListViewValidateDrop(CLColorListView&, UIDragging&, size_t /*index*/, unsigned /*dropType*/) { return false; }
    virtual bool colorListViewAcceptDrop(CLColorListView&, UIDragging&, size_t /*index*/, unsigned /*dropType*/) { return false; }
    // An own chip hovers over / is dropped on gap `to`; YES on drop means the colour has moved.
    virtual bool colorListViewCanReorderColor(CLColorListView&, size_t /*from*/, size_t /*to*/) { return false; }
    virtual bool colorListViewReorderColor(CLColorListView&, size_t /*from*/, size_t /*to*/) { return false; }
    // An own chip outside every drop position may be removed; the removal answers whether the
    // delegate took the colour out.
    virtual bool colorListViewCanRemoveItem(CLColorListView&, size_t /*index*/) { return false; }
    virtual bool colorListViewRemoveItem(CLColorListView&, size_t /*index*/) { return false; }
};

class CLColorListView : public UIView, public UIDraggingDestination, public CLColorViewDragObserver {
public:
    explicit CLColorListView(CGRect frame = CGRectZero);

    CLColorListViewDelegate* delegate() const { return delegate_.lock().get(); }
    // Held weakly; a different delegate reloads the strip.
    void setDelegate(const std::shared_ptr<CLColorListViewDelegate>& delegate);
    void reloadData();
    void reloadDataForColorAtIndex(size_t index);
    void reloadDataForColorAtIndexes(const IndexSet& indexes);
    // The delegate already holds the new colour at `index`; the others slide aside.
    void insertColorAtIndex(size_t index, bool visible, bool animated);

    const std::vector<std::shared_ptr<CLColorView>>& colorViews() const { return colorViews_; }
    // The index must be below numberOfColors.
    CLColorView& colorViewForColorAtIndex(size_t index) const { return *colorViews_.at(index); }
    size_t indexOfColorView(const CLColorView* chip) const;

    // Slot frame of chip i when n chips are laid out in max slots (rounded outward).
    CGRect frameForColorViewAtIndex(size_t i, size_t n, size_t max) const;
    // The frame chip i has now, with the room made for a proposed drop.
    CGRect frameForColorViewAtIndex(size_t i) const;
    // The slot a dragged colour lands in at drop index i.
    CGRect frameForColorViewAtDropIndex(size_t i) const;
    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;

    size_t numberOfColors = 0;
    size_t maxNumberOfColors = 5;
    UIEdgeInsets edgeInset{};
    float separatorWidth = 0;
    bool alwaysShowsBackgroundView = false;
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& dropZoneView() const { return dropZoneView_; }
    size_t dropIndex() const { return dropIndex_; }
    unsigned dropType() const { return dropType_; }
    size_t sourceDragIndex() const { return sourceDragIndex_; }
    CLColorView* colorViewBeingDragged() const { return colorViewBeingDragged_.get(); }

    // Drops.
    bool canBecomeDragDestinationForDraggable(UIDragging& drag) override;
    unsigned draggingEnteredWithDraggable(UIDragging& drag) override;
    unsigned draggingUpdatedWithDraggable(UIDragging& drag) override;
    void draggingExitedWithDraggable(UIDragging& drag) override;
    bool performDragOperationWithDraggable(UIDragging& drag, CGRect* slideRect) override;
    void finishDragOperation(UIDragging& drag, bool succeeded) override;

    // Drags of the strip's own chips.
    void colorViewWillBeginDragWithPasteboard(CLColorView& chip, UIPasteboard& pasteboard) override;
    void colorViewDidBeginDrag(CLColorView& chip, UIDragging& drag) override;
    void colorViewDidUpdateDrag(CLColorView& chip, UIDragging& drag) override;
    void colorViewDidFinishDrag(CLColorView& chip, UIDragging& drag, bool accepted) override;

private:
    struct Drop {
        size_t index;
        unsigned type;
    };
    bool draggingOwnChip() const { return sourceDragIndex_ != kCLColorListNoIndex; }
    float chipWidth() const;
    CGRect slotFrame(size_t i, size_t n, size_t max) const;
    CGRect hitSlot(size_t i) const;
    Drop dropForLocation(CGPoint location) const;
    unsigned proposeDrop(UIDragging& drag);
    void layoutStrip();
    std::shared_ptr<CLColorView> makeChip(size_t index, CGRect frame, float alpha);

    std::weak_ptr<CLColorListViewDelegate> delegate_;
    std::vector<std::shared_ptr<CLColorView>> colorViews_;
    std::shared_ptr<CLColorView> colorViewBeingDragged_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> dropZoneView_;
    size_t sourceDragIndex_ = kCLColorListNoIndex;
    size_t dropIndex_ = kCLColorListNoIndex;
    unsigned dropType_ = CLColorListViewDropTypeNone;
    unsigned reloads_ = 0;
};

}  // namespace mv
