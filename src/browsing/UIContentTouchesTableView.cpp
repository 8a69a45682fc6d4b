/*
 * Lets a touched content view decide whether a scroll may cancel its touches, and leaves other
 * views to the table's rule.
 */
#include "browsing/UIContentTouchesTableView.h"

#include "shell/UIScrollViewContentTouchCancelling.h"

namespace mv {

bool UIContentTouchesTableView::touchesShouldCancelInContentView(UIView* view) {
    if (auto decider = dynamic_cast<UIScrollViewContentTouchCancelling*>(view))
        return decider->scrollViewShouldCancelContentTouches(*this);
    return UITableView::touchesShouldCancelInContentView(view);
}

}  // namespace mv
