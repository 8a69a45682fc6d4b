#include "browsing/FandeckInfoViewController.h"
#include "browsing/FandeckPickerController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "shell/FourCharacterTag.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::TouchInjector;

class Reports : public FandeckPickerControllerDelegate {
public:
    void fandeckPickerControllerDidPickLibrary(FandeckPickerController&, std::shared_ptr<CLLibrary> library) override {
        calls.push_back("pick " + (library ? library->name() : std::string("nothing")));
    }
    void fandeckPickerControllerDidCancel(FandeckPickerController&) override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// The picker in its navigation controller, shown in a window 180 points high, so that its table
// (136 points) holds a little over two of the four rows of 59 points.
class GuidePicker : public test::UITest {
protected:
    void show(std::shared_ptr<CLLibrary> selection) {
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        picker = std::make_shared<FandeckPickerController>(std::move(selection));
        picker->setDelegate(reports);
        navigation = std::make_shared<UINavigationController>(picker);
        navigation->view()->setFrame(CGRectMake(0, 0, 320, 180));
        window->addSubview(navigation->view());
        navigation->viewWillAppear(false);
        navigation->viewDidAppear(false);
        table = picker->tableView();
        turn();
    }
    // Rows with the check mark, in order.
    std::vector<int64_t> checkedRows() const {
        std::vector<int64_t> rows;
        for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row)
            if (auto cell = table->cellForRowAtIndexPath({0, row}); cell && cell->imageView()->image()) rows.push_back(row);
        return rows;
    }
    // A tap on a row's centre, or on its detail button, through the window.
    void tapRow(int64_t row, bool detailButton = false) {
        CGRect r = table->rectForRowAtIndexPath({0, row});
        CGPoint p = table->convertPointToView(CGPointMake(detailButton ? 320 - 10 - 14 : 100, r.origin.y + r.size.height / 2), nullptr);
        TouchInjector(*window).tap(p);
        step(0.5);
    }
    void pressBarButton(const std::shared_ptr<UIBarButtonItem>& item) {
        ASSERT_TRUE(item && item->view());
        CGRect b = item->view()->bounds();
        TouchInjector(*window).tap(item->view()->convertPointToView(CGPointMake(b.size.width / 2, b.size.height / 2), nullptr));
        turn();
    }

    const std::vector<std::shared_ptr<CLLibrary>>& guides = CLLibrary::veltoraFandecks();
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<FandeckPickerController> picker;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<UITableView> table;
};

TEST_F(GuidePicker, ListsTheGuidesWithTheMarkedOneInTheMiddleAndReportsItOnDone) {
    ASSERT_EQ(guides.size(), 4u);
    show(guides[2]);
    EXPECT_EQ(picker->title(), "Fandeck");
    EXPECT_EQ(table->rowHeight(), 59);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    // Row 2's centre (147.5) in the middle of the 136-point table.
    EXPECT_FLOAT_EQ(table->contentOffset().y, 147.5f - 68);
    EXPECT_EQ(checkedRows(), std::vector<int64_t>{2});
    auto cell = table->cellForRowAtIndexPath({0, 2});
    EXPECT_EQ(cell->imageView()->image(), UIImage::imageNamed("check.png"));
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::DetailDisclosureButton);
    auto* cover = dynamic_cast<UIImageView*>(cell->contentView()->viewWithTag(fourCharacterTag("imgv")));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->image(), guides[2]->coverImage());
    EXPECT_EQ(cover->contentMode(), UIViewContentMode::ScaleAspectFit);

    // Done without choosing reports the guide the picker opened with; it stays on screen.
    pressBarButton(picker->navigationItem()->rightBarButtonItem());
    pressBarButton(picker->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(reports->calls, (std::vector<std::string>{"pick " + guides[2]->name(), "cancel"}));
    EXPECT_EQ(navigation->view()->superview(), window.get());
    EXPECT_EQ(navigation->topViewController(), picker.get());
}

TEST_F(GuidePicker, ATapMovesTheMarkAndDoneReportsTheNewGuide) {
    show(guides[2]);
    table->setContentOffset({0, 0});
    tapRow(0);
    EXPECT_EQ(picker->librarySelection(), guides[0]);
    EXPECT_EQ(checkedRows(), std::vector<int64_t>{0});
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // The marked row again: only the deselection.
    tapRow(0);
    EXPECT_EQ(picker->librarySelection(), guides[0]);
    EXPECT_EQ(checkedRows(), std::vector<int64_t>{0});
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // The old row, scrolled back on screen, comes without the mark.
    table->setContentOffset({0, 100});
    turn();
    EXPECT_EQ(checkedRows(), std::vector<int64_t>{});
    pressBarButton(picker->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(reports->calls, std::vector<std::string>{"pick " + guides[0]->name()});
}

// The detail button opens the guide's information; back in the list, the marked guide's row is
// brought to the middle again, while a guide the list does not hold (none, or one no longer
// shipped) leaves the list where the user left it.
TEST_F(GuidePicker, ComingBackScrollsOnlyToAGuideTheListHolds) {
    struct Row {
        const char* what;
        std::shared_ptr<CLLibrary> selection;
        float offsetBack;
    } rows[] = {
        {"a shipped guide", guides[3], 100},
        {"no guide", nullptr, 30},
        {"a guide not shipped", std::make_shared<CLLibrary>(), 30},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        show(row.selection);
        EXPECT_EQ(table->contentOffset().y, row.selection == guides[3] ? 100 : 0);
        table->setContentOffset({0, 30});
        turn();
        tapRow(1, true);
        auto* info = dynamic_cast<FandeckInfoViewController*>(navigation->topViewController());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->library(), guides[1]);
        EXPECT_EQ(info->title(), guideTitleWithoutMark(guides[1]->name()));
        navigation->popViewControllerAnimated(true);
        step(0.5);
        EXPECT_EQ(navigation->topViewController(), picker.get());
        EXPECT_EQ(table->contentOffset().y, row.offsetBack);
        EXPECT_EQ(checkedRows().size(), row.selection == guides[3] ? 1u : 0u);
        reports->calls.clear();
        pressBarButton(picker->navigationItem()->rightBarButtonItem());
        EXPECT_EQ(reports->calls.size(), 1u);
    }
}

}  // namespace
}  // namespace mv
