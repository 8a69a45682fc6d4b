/*
 * Switches a screen into and out of its waiting look. Beginning adds a tagged spinner to the
 * navigation bar, changes the title and disables the buttons; ending undoes this, finding the
 * spinner again by its tag, so no state is kept between the two calls. Without a navigation
 * controller only the title and buttons change.
 */
#include "onlinescreens/NavigationBusyState.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controls/ActivityIndicatorView.h"

#include <memory>

namespace mv {

namespace {

UINavigationBar* barOf(UIViewController& screen) {
    UINavigationController* navigation = screen.navigationController();
    return navigation ? navigation->navigationBar().get() : nullptr;
}

}  // namespace

void setBarButtonsEnabled(UIViewController& screen, bool enabled) {
    const auto& item = screen.navigationItem();
    if (item->leftBarButtonItem()) item->leftBarButtonItem()->setEnabled(enabled);
    if (item->rightBarButtonItem()) item->rightBarButtonItem()->setEnabled(enabled);
}

void beginNavigationBusyState(UIViewController& screen, const std::string& progressTitle) {
    if (UINavigationBar* bar = barOf(screen)) {
        auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Gray);
        // The size read below depends on this call.
        indicator->sizeToFit();
        indicator->startAnimating();
        indicator->setTag(kBusyIndicatorTag);
        const CGSize size = indicator->frame().size;
        const CGSize area = bar->bounds().size;
        // In a 320 by 44 bar a 20 by 20 spinner gets x = 150 - 60 = 90 and y = 12.
        indicator->setFrame(CGRectMake((area.width - size.width) / 2 - 60, (area.height - size.height) / 2, size.width,
                                       size.height));
        bar->addSubview(indicator);
    }
    screen.setTitle(progressTitle);
    setBarButtonsEnabled(screen, false);
}

void endNavigationBusyState(UIViewController& screen, const std::string& title) {
    setBarButtonsEnabled(screen, true);
    screen.setTitle(title);
    if (UINavigationBar* bar = barOf(screen)) {
        // Repeats until no view has the tag, so one end also clears the spinners of several
        // begins.
        while (UIView* indicator = bar->viewWithTag(kBusyIndicatorTag)) {
            const auto keep = indicator->sharedFromThis();  // the bar may hold the last reference
            keep->removeFromSuperview();
        }
    }
}

}  // namespace mv
