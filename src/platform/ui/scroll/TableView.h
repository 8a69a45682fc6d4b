#pragma once
// A scrolling list of rows. So far it holds its style, which its cells read for their layout:
// a grouped table draws its rows as inset, rounded sections.
#include "platform/ui/scroll/ScrollView.h"

namespace mv {

enum class UITableViewStyle { Plain = 0, Grouped = 1 };

class UITableView : public UIScrollView {
public:
    explicit UITableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStyle::Plain);

    UITableViewStyle style() const { return style_; }

private:
    UITableViewStyle style_;
};

}  // namespace mv
