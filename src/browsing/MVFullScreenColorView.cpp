/*
 * Builds a page from two stacked parts, a colour view and an information panel that hosts a
 * navigation controller. The constructor creates and nests the parts with provisional frames.
 * Their real places come from layoutParts, which reads showingInfo_ and runs both on a layout pass
 * and inside the animation that follows a change of that flag.
 */
#include "browsing/MVFullScreenColorView.h"

#include "platform/ui/controllers/NavigationBar.h"

namespace mv {

MVFullScreenColorView::MVFullScreenColorView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(true);
    colorView_ = std::make_shared<MVColorView>(CGRectZero);
    colorView_->setHasShadow(false);
    colorView_->setShowsDetails(true);
    colorView_->setUserInteractionEnabled(true);
    colorView_->colorView()->alignTop = true;
    addSubview(colorView_);

    infoView_ = std::make_shared<UIView>(CGRectMake(0, 0, kInfoHeight, 100));
    infoView_->setBackgroundColor(UIColor::scrollViewTexturedBackgroundColor());
    addSubview(infoView_);

    colorDetailController_ = std::make_shared<MVColorDetailViewController>();
    colorDetailController_->setShowColorHeader(false);
    colorDetailController_->setShowFullScreenButton(false);
    navigationController_ = std::make_shared<UINavigationController>(colorDetailController_);
    navigationController_->navigationBar()->setTintColor(UIColor::colorWithWhite(0.5f, 1));
    const auto& panel = navigationController_->view();
    // The appearance calls are made by hand around the insertion, because the navigation
    // controller's view is placed straight into infoView_ and no container controller makes them
    // here.
    navigationController_->viewWillAppear(false);
    panel->setFrame(infoView_->bounds());
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    infoView_->addSubview(panel);
    navigationController_->viewDidAppear(false);

    auto shadow = UIImage::imageNamed("TopShadow.png");
    topShadow_ = std::make_shared<UIImageView>(shadow);
    // A missing image gives the shadow zero height. Its width follows infoView_ through the
    // resizing mask.
    topShadow_->setFrame(CGRectMake(0, 0, kInfoHeight, shadow ? shadow->size().height : 0));
    topShadow_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    infoView_->addSubview(topShadow_);
}

MVFullScreenColorView::~MVFullScreenColorView() = default;

void MVFullScreenColorView::setShowingInfo(bool showing, bool animated) {
    if (showing == showingInfo_) return;
    showingInfo_ = showing;
    UIView::animateWithDuration(animated ? 0.3 : 0, [this] { layoutParts(); });
}

void MVFullScreenColorView::layoutSubviews() {
    UIView::layoutSubviews();
    layoutParts();
}

void MVFullScreenColorView::layoutParts() {
    const CGRect b = bounds();
    // In a page of 320 by 480 the hidden panel starts at y 480, just below the edge. Shown, it
    // starts at 280 and the colour moves to -200, keeping its full height.
    const float lift = showingInfo_ ? kInfoHeight : 0;
    colorView_->setFrame(CGRectMake(b.origin.x, b.origin.y - lift, b.size.width, b.size.height));
    infoView_->setFrame(CGRectMake(b.origin.x, b.origin.y + b.size.height - lift, b.size.width, kInfoHeight));
}

}  // namespace mv
