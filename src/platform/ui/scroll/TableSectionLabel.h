#pragma once
// The view a table makes for a section title: in a plain table a grey bar with the title in
// white, in a grouped table the title in dark grey-blue over the ground (headers left-aligned,
// footers centred). A header keeps to one line; a footer wraps over as many as it needs.
#include "platform/ui/scroll/TableView.h"

#include <string>

namespace mv {

class UITableSectionLabel : public UIView {
public:
    UITableSectionLabel(std::string title, UITableViewStyle style, bool header);

    // The height of the title's view in a table of that width.
    static float heightForTitle(const std::string& title, UITableViewStyle style, bool header, float width);

    const std::string& title() const { return title_; }
    void drawRect(CGRect rect) override;

private:
    std::string title_;
    UITableViewStyle style_;
    bool header_;
};

}  // namespace mv
