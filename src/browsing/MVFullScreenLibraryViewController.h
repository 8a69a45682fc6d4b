#pragma once
// Every colour of one guide in book order, a page each, filling the screen, starting at a given
// colour. It flips in over the controller it is shown from and flips back out. A tap on a page's
// detail button slides every visible page's information panel up or down; the panel's Done, or a
// tap on the colour, closes an open panel; else the tap leaves the full screen, as Back does.
#include "browsing/MVFullScreenColorView.h"
#include "colormodel/CLLibrary.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "shell/UIPagingScrollView.h"

#include <memory>
#include <vector>

namespace mv {

class UIGestureRecognizer;

class MVFullScreenLibraryViewController : public UIViewController, public UIPagingScrollViewDelegate {
public:
    static constexpr double kFlipDuration = 0.5;
    // How long a dismissed controller stays alive after its flip.
    static constexpr double kReleaseDelay = 0.1;
    // Points between the Back button and the screen's top left corner.
    static constexpr float kBackButtonMargin = 10;

    MVFullScreenLibraryViewController(std::shared_ptr<CLLibrary> library, CLColorRef initialColor);

    const std::shared_ptr<CLLibrary>& library() const { return library_; }
    const CLColorRef& initialColor() const { return initialColor_; }
    bool showingInfo() const { return showingInfo_; }
    const std::shared_ptr<UIPagingScrollView>& pagingScrollView() const { return pagingScrollView_; }
    UIViewController* presentedFromViewController() const { return presentedFrom_.get(); }
    // The controllers shown now (and those whose dismissal has just ended).
    static const std::vector<std::shared_ptr<MVFullScreenLibraryViewController>>& shownControllers();

    // Flips the presenting controller's view over to the full screen; the controller stays alive
    // in the list of shown controllers until shortly after its dismissal.
    void presentForViewController(const std::shared_ptr<UIViewController>& presenting);
    // Flips back; nothing when not shown.
    void dismiss();
    // Escape leaves the full-screen colour.
    bool keyPressed(const UIKeyPress& key) override;
    // The detail button: every visible page opens or closes its panel.
    void showInfoButtonPressed();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    unsigned numberOfPagesInPagingScrollView(UIPagingScrollView&) override;
    std::shared_ptr<UIView> pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager, unsigned index) override;
    void pagingScrollViewWillDisplayView(UIPagingScrollView&, UIView&, unsigned) override {}
    void pagingScrollViewDidChangeSelection(UIPagingScrollView&) override {}
    void pagingScrollViewDidStabilizeOnSelection(UIPagingScrollView&) override {}
    void pagingScrollViewPreparePageViewForReuse(UIPagingScrollView&, UIView& page) override;

private:
    void recognizedTapGesture(UIGestureRecognizer& gesture);

    std::shared_ptr<CLLibrary> library_;
    CLColorRef initialColor_;
    bool showingInfo_ = false;
    std::shared_ptr<UIPagingScrollView> pagingScrollView_;
    std::shared_ptr<UIButton> backButton_;
    std::shared_ptr<UIViewController> presentedFrom_;
};

}  // namespace mv
