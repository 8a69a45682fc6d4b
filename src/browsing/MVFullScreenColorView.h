#pragma once
// One page of the full-screen colours: the colour filling the page, and below it an information
// panel, 200 points high, holding the colour's detail table. Showing the information slides the
// colour up by the panel's height and the panel into view.
#include "browsing/MVColorDetailViewController.h"
#include "browsing/MVColorView.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controls/ImageView.h"

#include <memory>

namespace mv {

class MVFullScreenColorView : public UIView {
public:
    static constexpr float kInfoHeight = 200;

    explicit MVFullScreenColorView(CGRect frame = CGRectZero);
    ~MVFullScreenColorView() override;

    const std::shared_ptr<MVColorView>& colorView() const { return colorView_; }
    const std::shared_ptr<UIView>& infoView() const { return infoView_; }
    const std::shared_ptr<MVColorDetailViewController>& colorDetailController() const { return colorDetailController_; }
    const std::shared_ptr<UINavigationController>& navigationController() const { return navigationController_; }

    bool showingInfo() const { return showingInfo_; }
    void setShowingInfo(bool showing) { setShowingInfo(showing, false); }
    // An unchanged value does nothing; otherwise the page lays out again, over 0.3 s when animated.
    void setShowingInfo(bool showing, bool animated);

    bool canBecomeFirstResponder() const override { return true; }
    void layoutSubviews() override;

private:
    void layoutParts();

    std::shared_ptr<MVColorView> colorView_;
    std::shared_ptr<UIView> infoView_;
    std::shared_ptr<UIImageView> topShadow_;
    std::shared_ptr<MVColorDetailViewController> colorDetailController_;
    std::shared_ptr<UINavigationController> navigationController_;
    bool showingInfo_ = false;
};

}  // namespace mv
