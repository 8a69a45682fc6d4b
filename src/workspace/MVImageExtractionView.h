#pragma once
// The photo tab's content: a row of up to five extracted guide colours at the top, the palette's
// photo in a scroll view under it (with the colour loupe), the guide's index strip at the bottom,
// and an empty view in the photo's place while there is none.
#include "browsing/CLColorListView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/scroll/ScrollView.h"
#include "workspace/ColorSelectionImageView.h"

#include <memory>

namespace mv {

class MVImageExtractionView;

// Every call is optional.
class MVImageExtractionViewDelegate {
public:
    virtual ~MVImageExtractionViewDelegate() = default;
    // The colour under the finger, 8-bit, at every reading while the loupe may be used.
    virtual void imageExtractionViewDidSelect(MVImageExtractionView&, int /*red*/, int /*green*/, int /*blue*/) {}
    virtual void imageExtractionViewDidTapExtractedColor(MVImageExtractionView&, const CLColorRef&) {}
    virtual void imageExtractionViewDidStart(MVImageExtractionView&) {}
    virtual void imageExtractionViewDidEnd(MVImageExtractionView&) {}
};

// Keeps scrolling from taking a finger that has the loupe up.
class MVImageExtractionScrollView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;
    // The owner, which outlives this view.
    MVImageExtractionView* extractionView() const { return extractionView_; }
    void setExtractionView(MVImageExtractionView* view) { extractionView_ = view; }

    bool touchesShouldBegin(const TouchSet& touches, UIEvent* event, UIView* view) override;
    bool touchesShouldCancelInContentView(UIView* view) override;

private:
    bool loupeIsUpIn(UIView* view) const;
    MVImageExtractionView* extractionView_ = nullptr;
};

class MVImageExtractionView : public UIView, private ColorSelectionDelegate {
public:
    static constexpr float kColorRowHeight = 91, kShadowHeight = 11, kIndexStripHeight = 7;

    explicit MVImageExtractionView(CGRect frame = CGRectZero);
    ~MVImageExtractionView() override;

    // Shows the photo, or the empty view without one; the same image again changes nothing.
    void setImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& image() const { return colorSelectionImageView_->image(); }
    // A different list is copied and the row reloaded.
    void setColors(const CLColorList& colors);
    const CLColorList& colors() const { return colors_; }
    void setIndexImage(std::shared_ptr<UIImage> image) { indexStrip_->setImage(std::move(image)); }
    // Sized to the empty container, resizing with it; the previous one leaves the screen.
    void setEmptyView(std::shared_ptr<UIView> view);
    bool extractionColorsVisible() const { return colorsVisible_; }
    void setExtractionColorsVisible(bool visible, bool animated);
    bool canUseLoupe() const { return colorSelectionImageView_->canUseLoop(); }
    void setCanUseLoupe(bool can) { colorSelectionImageView_->setCanUseLoop(can); }
    std::shared_ptr<MVImageExtractionViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVImageExtractionViewDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<MVImageExtractionScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ColorSelectionImageView>& colorSelectionImageView() const { return colorSelectionImageView_; }
    const std::shared_ptr<CLColorListView>& colorListView() const { return colorListView_; }
    const std::shared_ptr<UIView>& emptyContainer() const { return emptyContainer_; }

private:
    class ColorRow;
    void colorSelectionImageViewDidSelect(ColorSelectionImageView&, int red, int green, int blue, bool finished) override;
    void colorSelectionImageViewDidStart(ColorSelectionImageView&) override;
    void colorSelectionImageViewDidEnd(ColorSelectionImageView&) override;
    void touchUpInColorView(const CLColorView& chip);
    void placeColorRow();

    std::shared_ptr<MVImageExtractionScrollView> scrollView_;
    std::shared_ptr<ColorSelectionImageView> colorSelectionImageView_;
    bool colorsVisible_ = false;
    std::shared_ptr<UIView> emptyContainer_;
    std::shared_ptr<UIView> emptyView_;
    CLColorList colors_;
    std::shared_ptr<ColorRow> colorRow_;
    std::shared_ptr<CLColorListView> colorListView_;
    std::shared_ptr<UIImageView> indexStrip_;
    std::shared_ptr<UIImageView> bottomShadow_;
    std::shared_ptr<UIImageView> topShadow_;
    std::weak_ptr<MVImageExtractionViewDelegate> delegate_;
};

}  // namespace mv
