#pragma once
// The guide browser, tab 0 of the main screen: the current guide as a flow of page cards and one
// cover item, in the carousel or the fan. Tapping a page flips it open into a paging row of its
// chips laid over the browser: the title becomes the page's, the centred chip's tap offers its
// colour to the main screen, a chip off centre is scrolled to, and while the row is open
// scrolling the flow moves it to another page. The row closes when the colour was taken or on
// Done.
#include "browsing/CLColorView.h"
#include "browsing/MVColorFlipAnimationView.h"
#include "browsing/MVFlowView.h"
#include "browsing/UIChooserViewController.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "shell/UIPagingScrollView.h"

#include <memory>
#include <optional>
#include <string>

namespace mv {

class ClassicChooserViewController;

// The main screen, which owns the navigation bar.
class ClassicChooserViewControllerDelegate {
public:
    virtual ~ClassicChooserViewControllerDelegate() = default;
    // Restore the normal navigation bar.
    virtual void classicChooserViewControllerShouldUpdateNavigationBar(ClassicChooserViewController& chooser) = 0;
    // Set the title only.
    virtual void classicChooserViewControllerUpdateNavigationWithTitle(ClassicChooserViewController& chooser,
                                                                       const std::string& title) = 0;
    // Replace title, prompt, title view and both buttons.
    virtual void classicChooserViewControllerUpdateNavigation(ClassicChooserViewController& chooser, const std::string& title,
                                                              const std::string& prompt, std::shared_ptr<UIView> titleView,
                                                              std::shared_ptr<UIBarButtonItem> leftBarButton,
                                                              std::shared_ptr<UIBarButtonItem> rightBarButton) = 0;
    // Offered the centred chip's colour and the chip's rectangle in the browser's view: whether
    // it took the colour. No answer (the default) is a refusal.
    virtual std::optional<bool> classicChooserViewControllerDidPickColor(ClassicChooserViewController&, const CLColorRef&, CGRect) {
        return std::nullopt;
    }
};

class ClassicChooserViewController : public UIChooserViewController,
                                     public MVFlowViewDataSource,
                                     public UIPagingScrollViewDelegate {
public:
    // The item a newly shown guide of `pages` pages starts at.
    static unsigned initialItemForPageCount(uint32_t pages);

    const std::shared_ptr<MVFlowView>& flowView() const { return flowView_; }
    std::shared_ptr<ClassicChooserViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ClassicChooserViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // The colours of the open page without spacers, in book order; nothing while no page is open.
    const std::optional<CLColorList>& focusPageColors() const { return focusPageColors_; }
    bool isOpeningColorFocus() const { return isOpeningColorFocus_; }
    // The page of a flow item: the carousel runs cover first, the fan cover last; the cover is
    // no page (MVFlowViewNoIndex).
    unsigned realIndexForFlowViewIndex(unsigned index) const;

    // The screen's layout: the flow fills the view.
    void loadView() override;
    void viewDidLoad() override;

    // The flow's data.
    unsigned numberOfItemsInflowView(MVFlowView& flowView) override;
    std::shared_ptr<MVFlowItem> flowViewItemAtIndex(MVFlowView& flowView, unsigned index) override;
    std::shared_ptr<UIImage> flowViewImageForIndexReferenceOfSize(MVFlowView& flowView, CGSize size) override;
    void flowViewTappedItem(MVFlowView& flowView, MVFlowItem& item, CGPoint point) override;
    void flowViewSelectionDidChange(MVFlowView& flowView) override;

    // The row of chips of the open page, and the flip that opens it; null when not shown.
    UIPagingScrollView* focusRow() const;
    MVColorFlipAnimationView* flipView() const;

    // The row's pages: the open page's chips.
    unsigned numberOfPagesInPagingScrollView(UIPagingScrollView& pager) override;
    std::shared_ptr<UIView> pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager, unsigned index) override;
    void pagingScrollViewWillDisplayView(UIPagingScrollView& pager, UIView& page, unsigned index) override;
    void pagingScrollViewPreparePageViewForReuse(UIPagingScrollView& pager, UIView& page) override;
    void pagingScrollViewDidChangeSelection(UIPagingScrollView&) override {}
    void pagingScrollViewDidStabilizeOnSelection(UIPagingScrollView&) override {}

    // A chip's tap: one off centre is scrolled to, the centred one is offered to the delegate.
    void tappedFocusedColorView(CLColorView& chip);
    void focusViewItemWasTapped(CLColorView& chip);
    // The flip has ended: the row takes the chip's place and the chips slide in from the sides.
    void flipAnimationDidEnd(MVColorFlipAnimationView& flip);
    // Closes the open page (the Done button).
    void takeDoneActionForFocus();
    void closeFocusOnColor();

protected:
    void dataSourceChanged() override;
    void displayProfileChanged() override;

private:
    // The page's colours without its spacers.
    CLColorList pageColorsWithoutSpacers(unsigned page) const;
    // The page's centre colour flips over out of the middle of the browser.
    void showPageFlip(const CLColorRef& centre, unsigned page);
    void hideFlow();

    std::shared_ptr<MVFlowView> flowView_;
    std::weak_ptr<ClassicChooserViewControllerDelegate> delegate_;
    std::optional<CLColorList> focusPageColors_;
    bool isOpeningColorFocus_ = false;
};

}  // namespace mv
