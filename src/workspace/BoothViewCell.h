#pragma once
// One card of the layout board: a content view (on the layout screen a colour chip) held by a
// pin or a strip of tape, tilted a few degrees, with a delete button at its top-left corner and
// a dark plate when selected. A short hold or a small movement lifts it (it grows, straightens
// and loses its pin), it follows the finger, and on release it rests again, tilted and pinned.
// The card's centre never moves: every move lives in its transforms, which its layout record
// keeps (BoothViewCellLayoutInfo).
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/Touch.h"
#include "workspace/BoothViewCellLayoutInfo.h"

#include <map>
#include <memory>
#include <string>

namespace mv {

class BoothView;
class UIImage;

// The selected card's translucent plate: a black rounded rectangle whose view alpha shows it.
class BothViewCellSelectionView : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override;
};

// The uniform scale, rotation and translation that maps b1 onto p1 and b2 onto p2 (points taken
// relative to `centre`); a translation by p1 - b1 when b1 and b2 almost coincide.
CGAffineTransform transformMovingPointPair(CGPoint centre, CGPoint b1, CGPoint b2, CGPoint p1, CGPoint p2);

class BoothViewCell : public UIView {
public:
    // A new card with a random holder and tilt.
    explicit BoothViewCell(CGRect frame);
    // A card as its record keeps it; nothing is drawn at random.
    explicit BoothViewCell(BoothViewCellLayoutInfoRef layoutInfo);
    ~BoothViewCell() override;

    static CGSize defaultSize();
    static std::string randomPinImageName();
    static std::string randomTapeImageName();
    static std::shared_ptr<UIImage> randomPinImage();
    static std::shared_ptr<UIImage> randomTapeImage();

    std::shared_ptr<void> representedObject() const { return representedObject_; }
    void setRepresentedObject(std::shared_ptr<void> object) { representedObject_ = std::move(object); }
    const BoothViewCellLayoutInfoRef& layoutInfo() const { return layoutInfo_; }
    const CGAffineTransform& originalTransformNonRotated() const { return originalTransformNonRotated_; }
    UIImageView& pinView() const { return *pinView_; }
    UIButton& editButton() const { return *editButton_; }
    UIView& selectionView() const { return *selectionView_; }

    // The content area in board coordinates: the box around the transformed card, 8 points in.
    CGRect contentRect() const;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool showsPin() const { return showsPin_; }
    void setShowsPin(bool shows);
    // Always on: turning it off changes nothing.
    bool showsRotated() const { return true; }
    void setShowsRotated(bool) {}
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    void setEditing(bool editing, bool animated);
    // Editing in a given frame, upright, with the perpetual wiggle; leaving it restores the card.
    void setEditing(bool editing, bool animated, CGRect frame);
    bool isDragging() const { return dragging_; }

    void runJumpAnimation();
    void runSmallJumpAnimation();
    void runWiggleAnimation();
    void runWiggleAnimationForever();
    void stopWiggleForeverAnimation();

    // The move of the touches (on this card) since their begin points, relative to the centre.
    CGAffineTransform incrementalTransformWithTouches(const TouchSet& touches) const;
    // Appends the move to the three transforms and shows the resting one.
    void updateOriginalTransformForIncremetalTransform(const CGAffineTransform& increment);
    void updateOriginalTransformForTouches(const TouchSet& touches);
    void cacheBeginPointForTouches(const TouchSet& touches);
    void removeTouchesFromCache(const TouchSet& touches);

    CGSize sizeThatFits(CGSize size) override;
    UIView* hitTest(CGPoint point, UIEvent* event) override;
    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

private:
    void setUpViews();
    void showHolderPicture();
    BoothView* board() const;
    void beginDrag(UIEvent* event, const TouchSet& touches);
    void cancelHoldTimer();
    TouchSet touchesOnThisCell(UIEvent* event) const;
    void showRestingTransform();

    std::shared_ptr<void> representedObject_;
    BoothViewCellLayoutInfoRef layoutInfo_;
    std::map<const UITouch*, CGPoint> touchBeginPoints_;
    std::shared_ptr<UIImageView> pinView_;
    bool editing_ = false;
    std::shared_ptr<UIButton> editButton_;
    CGAffineTransform originalTransformNonRotated_{};
    bool selected_ = false;
    std::shared_ptr<BothViewCellSelectionView> selectionView_;
    CGPoint dragTouchBeginPoint_{};
    bool cellWasSelected_ = false;
    bool dragging_ = false;
    UIEvent* dragEvent_ = nullptr;
    TouchSet dragTouches_;
    bool showsPin_ = true;
};

using BoothViewCellRef = std::shared_ptr<BoothViewCell>;

}  // namespace mv
