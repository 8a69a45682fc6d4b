#include "platform/ui/scroll/TableView.h"

namespace mv {

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
    setBackgroundColor(style == UITableViewStyle::Grouped ? UIColor::colorWithRed(0.84f, 0.85f, 0.89f, 1)
                                                          : UIColor::whiteColor());
    setOpaque(true);
}

}  // namespace mv
