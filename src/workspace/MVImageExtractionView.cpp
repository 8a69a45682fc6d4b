/*
 * Ties the photo, its loupe and the row of extracted colours to one delegate. A new photo enters
 * through setImage, which sizes the scroll content, swaps the picture and fades between photo and
 * empty view while the colour row slides in or out. Loupe readings come back from the image view
 * and chip taps from the row's chips; both are passed on to the view's own weak delegate. The flag
 * colorsVisible_ is the one state placeColorRow reads, so it has to change before the row is
 * placed.
 */
#include "workspace/MVImageExtractionView.h"

#include "platform/graphics/UIColor.h"

namespace mv {

// The row's data: the view's stored colours; chips with a colour report their taps.
class MVImageExtractionView::ColorRow : public CLColorListViewDelegate {
public:
    // Keeps a plain reference to the view, whose colour list it reads afresh at each call instead
    // of holding a copy.
    explicit ColorRow(MVImageExtractionView& owner) : owner_(owner) {}
    size_t numberOfColorsInColorListView(CLColorListView&) override { return owner_.colors_.size(); }
    CLColorRef colorListViewColorAtIndex(CLColorListView&, size_t index) override {
        return index < owner_.colors_.size() ? owner_.colors_[index] : nullptr;
    }
    // Runs as the row is about to show a chip and wires its tap back to the view. It calls
    // sharedFromThis, so the view must already be owned by a shared_ptr when chips are displayed.
    void colorListViewWillDisplayColor(CLColorListView&, const CLColorRef& color, size_t, CLColorView& chip) override {
        // A chip without a colour gets an empty action, so an action it may have carried earlier
        // cannot fire.
        if (!color) {
            chip.action = UITargetAction();
            return;
        }
        // The handler captures a weak pointer because the view owns the row that shows the chip; a
        // strong capture would have the view's own chips keep it alive.
        std::weak_ptr<UIView> weak = owner_.sharedFromThis();
        chip.action = UITargetAction(owner_.sharedFromThis(), "_touchUpInColorView:", [weak](UIResponder* sender, UIEvent*) {
            auto self = std::static_pointer_cast<MVImageExtractionView>(weak.lock());
            // Does nothing when the view is gone or the sender is not a colour chip.
            if (auto* tapped = dynamic_cast<CLColorView*>(sender); self && tapped) self->touchUpInColorView(*tapped);
        });
    }

private:
    MVImageExtractionView& owner_;
};

MVImageExtractionView::MVImageExtractionView(CGRect frame) : UIView(frame) {
    const float w = frame.size.width, h = frame.size.height;
    setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageNamed("palettesBackground.png")));

    // The scroll view takes what the row and the index strip leave: with h = 460 it starts at 91
    // and is 460 - 91 - 7 = 362 high.
    scrollView_ = std::make_shared<MVImageExtractionScrollView>(CGRectMake(0, kColorRowHeight, w, h - kColorRowHeight - kIndexStripHeight));
    scrollView_->setExtractionView(this);
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollView_->setShowsHorizontalScrollIndicator(true);
    scrollView_->setBackgroundColor(UIColor::clearColor());
    // Equal minimum and maximum scales rule out zooming, so the photo stays at its own size and is
    // moved by scrolling.
    scrollView_->setMinimumZoomScale(1);
    scrollView_->setMaximumZoomScale(1);
    // No photo is set yet, so the scroll view starts invisible and the empty container shows.
    scrollView_->setAlpha(0);
    colorSelectionImageView_ = std::make_shared<ColorSelectionImageView>(CGRectZero);
    colorSelectionImageView_->setBackgroundColor(UIColor::clearColor());
    colorSelectionImageView_->setDelegate(this);
    scrollView_->addSubview(colorSelectionImageView_);
    addSubview(scrollView_);

    // Starts at the top edge, not below the row, because the row is out of sight while there is no
    // photo.
    emptyContainer_ = std::make_shared<UIView>(CGRectMake(0, 0, w, h - kIndexStripHeight));
    emptyContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(emptyContainer_);

    indexStrip_ = std::make_shared<UIImageView>(CGRectMake(0, h - kIndexStripHeight, w, kIndexStripHeight));
    indexStrip_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    addSubview(indexStrip_);

    bottomShadow_ = std::make_shared<UIImageView>(CGRectMake(0, h - kIndexStripHeight - kShadowHeight, w, kShadowHeight));
    bottomShadow_->setImage(UIImage::imageNamed("BotShadow.png"));
    bottomShadow_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    addSubview(bottomShadow_);

    colorRow_ = std::make_shared<ColorRow>(*this);
    // Starts one row height above the top edge, which matches colorsVisible_ being false at first.
    colorListView_ = std::make_shared<CLColorListView>(CGRectMake(0, -kColorRowHeight, w, kColorRowHeight));
    colorListView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    colorListView_->setBackgroundColor(UIColor::whiteColor());
    colorListView_->maxNumberOfColors = 5;
    colorListView_->separatorWidth = 1;
    colorListView_->setDelegate(colorRow_);
    addSubview(colorListView_);

    topShadow_ = std::make_shared<UIImageView>(CGRectMake(0, 0, w, kShadowHeight));
    topShadow_->setImage(UIImage::imageNamed("TopShadow.png"));
    topShadow_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(topShadow_);
}

// Both subviews were given a plain pointer to this view, and the accessors hand out shared
// ownership of them, so they may live longer; the pointers are cleared before they dangle.
MVImageExtractionView::~MVImageExtractionView() {
    colorSelectionImageView_->setDelegate(nullptr);
    scrollView_->setExtractionView(nullptr);
}

void MVImageExtractionView::setImage(std::shared_ptr<UIImage> image) {
    // Compares pointers, so another image object with identical pixels still counts as a new
    // photo.
    if (image == colorSelectionImageView_->image()) return;
    const CGSize size = image ? image->size() : CGSizeZero;
    scrollView_->setContentSize(size);
    colorSelectionImageView_->setFrame(CGRectMake(0, 0, size.width, size.height));
    // Noted before the move below, which leaves the parameter empty.
    const bool shown = image != nullptr;
    colorSelectionImageView_->setImage(std::move(image));
    // The block captures locals by reference, so it has to run before this method returns. When
    // one photo replaces another, the colour row is already visible and its call returns at once.
    animateWithDuration(0.3, [&] {
        scrollView_->setAlpha(shown ? 1 : 0);
        emptyContainer_->setAlpha(shown ? 0 : 1);
        setExtractionColorsVisible(shown, true);
    });
}

void MVImageExtractionView::setColors(const CLColorList& colors) {
    if (colors == colors_) return;
    // Stored before the reload, because the row reads the list back through ColorRow.
    colors_ = colors;
    colorListView_->reloadData();
}

void MVImageExtractionView::setEmptyView(std::shared_ptr<UIView> view) {
    if (emptyView_ == view) return;
    // The old view is detached before the pointer is overwritten; afterwards nothing here could
    // reach it. A null view simply leaves the container bare.
    if (emptyView_) emptyView_->removeFromSuperview();
    emptyView_ = std::move(view);
    if (!emptyView_) return;
    emptyView_->setFrame(emptyContainer_->bounds());
    emptyView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    emptyContainer_->addSubview(emptyView_);
}

// Puts row, shadow and photo where colorsVisible_ says. Shown, the row is at 0 and the shadow
// under it at 91; hidden, the row is at -91 and the shadow at 0.
void MVImageExtractionView::placeColorRow() {
    const float w = bounds().size.width;
    scrollView_->setAlpha(colorsVisible_ ? 1 : 0);
    colorListView_->setFrame(CGRectMake(0, colorsVisible_ ? 0 : -kColorRowHeight, w, kColorRowHeight));
    topShadow_->setFrame(CGRectMake(0, colorsVisible_ ? kColorRowHeight : 0, w, kShadowHeight));
}

void MVImageExtractionView::setExtractionColorsVisible(bool visible, bool animated) {
    if (visible == colorsVisible_) return;
    colorsVisible_ = visible;
    if (!animated) {
        placeColorRow();
        return;
    }
    // Changes made between begin and commit are animated, so the same placement code serves both
    // the sudden and the gradual case.
    beginAnimations("setExtractionColorsVisible_anim");
    placeColorRow();
    commitAnimations();
}

void MVImageExtractionView::touchUpInColorView(const CLColorView& chip) {
    if (auto d = delegate(); d && chip.color()) d->imageExtractionViewDidTapExtractedColor(*this, chip.color());
}

void MVImageExtractionView::colorSelectionImageViewDidSelect(ColorSelectionImageView&, int red, int green, int blue, bool) {
    // Only readings are held back while the loupe may not be used; start and end are passed on
    // regardless.
    if (!canUseLoupe()) return;
    if (auto d = delegate()) d->imageExtractionViewDidSelect(*this, red, green, blue);
}

void MVImageExtractionView::colorSelectionImageViewDidStart(ColorSelectionImageView&) {
    if (auto d = delegate()) d->imageExtractionViewDidStart(*this);
}

void MVImageExtractionView::colorSelectionImageViewDidEnd(ColorSelectionImageView&) {
    if (auto d = delegate()) d->imageExtractionViewDidEnd(*this);
}

// True only for the photo view, and only while its loupe shows. Once the owner has cleared the
// pointer, the scroll view falls back to plain UIScrollView behaviour.
bool MVImageExtractionScrollView::loupeIsUpIn(UIView* view) const {
    return extractionView_ && view == extractionView_->colorSelectionImageView().get() &&
           extractionView_->colorSelectionImageView()->isShowingLoupe();
}

bool MVImageExtractionScrollView::touchesShouldBegin(const TouchSet& touches, UIEvent* event, UIView* view) {
    // With the loupe up the touch goes to the photo without asking the base class.
    return loupeIsUpIn(view) || UIScrollView::touchesShouldBegin(touches, event, view);
}

bool MVImageExtractionScrollView::touchesShouldCancelInContentView(UIView* view) {
    // Refusing to cancel keeps a drag with the loupe from turning into a scroll halfway.
    return !loupeIsUpIn(view) && UIScrollView::touchesShouldCancelInContentView(view);
}

}  // namespace mv
