#pragma once
// A search result row: up to five chips side by side; a tapped chip pushes its colour's detail
// screen onto the searching controller's navigation stack.
#include "browsing/CLColorArraySource.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/scroll/TableViewCell.h"

#include <memory>
#include <string>

namespace mv {

class MVSearchResultCell : public UITableViewCell {
public:
    MVSearchResultCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<CLColorListView>& listView() const { return listView_; }
    const CLColorList& colors() const { return colors_; }
    void setColors(CLColorList colors);
    std::weak_ptr<UIViewController> viewController;

    void layoutSubviews() override;

private:
    void showColorFullScreen(CLColorView& chip);

    CLColorList colors_;
    std::shared_ptr<CLColorArraySource> source_;
    std::shared_ptr<CLColorListView> listView_;
};

}  // namespace mv
