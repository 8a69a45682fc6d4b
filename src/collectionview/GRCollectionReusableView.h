#pragma once
// Every view a collection view shows and recycles: it knows its reuse identifier and its
// collection view and places itself by applying layout attributes to its layer. A cell adds a
// content view, a background view, a selected-background view and the selected and highlighted
// states.
#include "collectionview/GRCollectionViewLayoutAttributes.h"
#include "platform/ui/view/GestureRecognizer.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class GRCollectionView;
class GRCollectionViewLayout;

// A view that shows a highlighted state (labels and image views inside a cell).
class UIHighlightable {
public:
    virtual ~UIHighlightable() = default;
    virtual void setHighlighted(bool highlighted) = 0;
};

class GRCollectionReusableView : public UIView {
public:
    explicit GRCollectionReusableView(CGRect frame = CGRectZero) : UIView(frame) {}

    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::optional<std::string> identifier) { reuseIdentifier_ = std::move(identifier); }
    // Not retained.
    GRCollectionView* collectionView() const { return collectionView_; }
    void setCollectionView(GRCollectionView* view) { collectionView_ = view; }
    const std::shared_ptr<GRCollectionViewLayoutAttributes>& layoutAttributes() const { return layoutAttributes_; }
    // A plain store that applies nothing.
    void setLayoutAttributes(std::shared_ptr<GRCollectionViewLayoutAttributes> a) { layoutAttributes_ = std::move(a); }

    // Forgets the attributes without touching the screen.
    virtual void prepareForReuse();
    // Applies frame, center, hidden, transform, z index and alpha, in this order, unless the very
    // same object is held already; nil applies all-zero values.
    void applyLayoutAttributes(const std::shared_ptr<GRCollectionViewLayoutAttributes>& attributes);
    void willTransitionFromLayout(GRCollectionViewLayout*, GRCollectionViewLayout*) { inUpdateAnimation_ = true; }
    void didTransitionFromLayout(GRCollectionViewLayout*, GRCollectionViewLayout*) { inUpdateAnimation_ = false; }
    bool isInUpdateAnimation() const { return inUpdateAnimation_; }
    void setInUpdateAnimation(bool animating) { inUpdateAnimation_ = animating; }

private:
    std::optional<std::string> reuseIdentifier_;
    GRCollectionView* collectionView_ = nullptr;
    std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributes_;
    bool inUpdateAnimation_ = false;
};

class GRCollectionViewCell : public GRCollectionReusableView {
public:
    explicit GRCollectionViewCell(CGRect frame = CGRectZero);

    // Forgets the attributes, then unselects and unhighlights through the setters.
    void prepareForReuse() override;
    bool isSelected() const { return selected_; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setSelected(bool selected);
    virtual void setHighlighted(bool highlighted);
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<UIView>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);
    void updateBackgroundView();
    // Each view that shows a highlighted state gets the flag, then its subviews, depth first.
    void setHighlightedForViews(bool highlighted, const std::vector<std::shared_ptr<UIView>>& views);
    // Made with the cell and aimed at menuGesture, but attached to no view: cell menus are
    // not offered yet.
    const std::shared_ptr<UILongPressGestureRecognizer>& menuGestureRecognizer() const { return menuGesture_; }
    // Says in the system log that menus are not implemented.
    virtual void menuGesture(UIGestureRecognizer& recognizer);

private:
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    std::shared_ptr<UILongPressGestureRecognizer> menuGesture_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace mv
