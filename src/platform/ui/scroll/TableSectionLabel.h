#pragma once
// The view a table makes for a section title: in a plain table a grey bar with the title in
// white, in a grouped table the title in dark grey-blue over the ground (headers left-aligned,
// footers centred).
#include "platform/ui/scroll/TableView.h"

#include <string>

namespace mv {

class UITableSectionLabel : public UIView {
public:
    UITableSectionLabel(std::string title, UITableViewStyle style, bool header);

    const std::string& title() const { return title_; }
    void drawRect(CGRect rect) override;

private:
    std::string title_;
    UITableViewStyle style_;
    bool header_;
};

}  // namespace mv
