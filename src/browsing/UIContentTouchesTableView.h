#pragma once
// A table whose content views may keep their touches when a scroll starts: a view that answers
// the content-touch question (a chip being dragged says no) decides for itself.
#include "platform/ui/scroll/TableView.h"

namespace mv {

class UIContentTouchesTableView : public UITableView {
public:
    using UITableView::UITableView;
    bool touchesShouldCancelInContentView(UIView* view) override;
};

}  // namespace mv
