/*
 * Drives the colour detail screen as a user would, inside a real window and navigation controller,
 * and checks its rows, header, clipboard and pushed screens. The fixture puts one colour from the
 * first installed guide on the screen, and the tests compare what the table shows with values
 * taken straight from that colour or from the shared CMYK store. Cells exist just for rows in
 * view, so a row is scrolled to before its text is read or its centre tapped. The clipboard, the
 * CMYK store and the tag screen maker outlive a test, so tests set or restore them themselves.
 */
#include "browsing/MVColorDetailViewController.h"
#include "browsing/MVColorHarmonyViewController.h"
#include "browsing/MVColorXRefViewController.h"

#include "ChipFixtures.h"
#include "UITestSupport.h"
#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/alerts/MenuController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

#include <QTest>

namespace mv {
namespace {

using test::TouchInjector;

class ColorDetail : public test::UITest {
protected:
    // The order builds from the inside out: the colour is set before the screen enters the
    // navigation controller, and the window is made visible last, so the first layout already has
    // its rows. at(0) throws if no guide is installed.
    void SetUp() override {
        UITest::SetUp();
        guide = CLLibrary::veltoraFandecks().at(0);
        colour = guide->colorInBookOrderAtIndex(100);
        detail = std::make_shared<MVColorDetailViewController>();
        detail->setColor(colour);
        navigation = std::make_shared<UINavigationController>(detail);
        window = std::make_shared<UIWindow>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        turn();
    }
    void TearDown() override {
        // The maker is static and would carry over into the next test. The one installed below
        // captures locals of its test body by reference, so it must not be called once that body
        // has ended.
        MVColorDetailViewController::setTextTagScreenMaker(nullptr);
        step(1);
        UITest::TearDown();
    }
    UITableView& table() { return *detail->tableView(); }
    // Dereferences the cell without a check, so the row must be in view; callers scroll to it or
    // tap it first.
    std::string text(IndexPath path) { return table().cellForRowAtIndexPath(path)->textLabel()->text(); }
    std::string value(IndexPath path) { return table().cellForRowAtIndexPath(path)->detailTextLabel()->text(); }
    // Brings the row to the middle, then converts its rectangle to window coordinates (the null
    // view) because the injector taps in the window. The rectangle has to be taken after
    // scrolling, or the tap would land where the row used to be.
    void tapRow(IndexPath path) {
        table().scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
        turn();
        CGRect r = table().convertRectToView(table().rectForRowAtIndexPath(path), nullptr);
        TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    }

    std::shared_ptr<CLLibrary> guide;
    CLColorRef colour;
    std::shared_ptr<MVColorDetailViewController> detail;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<UIWindow> window;
};

TEST_F(ColorDetail, TheRowsShowTheColoursValuesAsFormatted) {
    ASSERT_TRUE(colour);
    EXPECT_EQ(detail->title(), "Details");
    EXPECT_EQ(table().numberOfSections(), 4);
    const LabTriple* lab = colour->veltoraLabD502();
    const int* rgb = colour->veltorasRGB();
    std::array<int32_t, 4> cmyk{};
    // The condition runs first and fills cmyk, so the format below it sees the looked-up values. A
    // number missing from the set gives false, and the row then shows two dashes.
    const std::string cmykText = CMYKController::sharedCMYKController()->getCMYK(cmyk, colour->veltoraNumber)
                                     ? stringWithFormat("%d   %d   %d   %d", cmyk[0], cmyk[1], cmyk[2], cmyk[3])
                                     : "--";
    struct Row {
        IndexPath path;
        std::string title, value;
    };
    // Expected titles and values by section and row. The three numbers are joined by three spaces,
    // Lab with two decimals and sRGB as integers, so a colour of 10, 20, 30 reads "10   20   30".
    for (const Row& row : {Row{{0, 0}, "Lab", stringWithFormat("%.2f   %.2f   %.2f", lab->L, lab->a, lab->b)},
                           Row{{0, 1}, "sRGB", stringWithFormat("%d   %d   %d", rgb[0], rgb[1], rgb[2])},
                           Row{{0, 2}, "HTML", colour->veltoraHTML}, Row{{1, 0}, "Profile", "Default"},
                           Row{{1, 1}, "CMYK", cmykText}}) {
        table().scrollToRowAtIndexPath(row.path, UITableViewScrollPosition::Middle, false);
        EXPECT_EQ(text(row.path), row.title);
        EXPECT_EQ(value(row.path), row.value);
    }
    EXPECT_EQ(table().numberOfRowsInSection(2), 2);
    // Centring the second link keeps the first one in view too, so both cells can be read without
    // another scroll.
    table().scrollToRowAtIndexPath({2, 1}, UITableViewScrollPosition::Middle, false);
    EXPECT_EQ(text({2, 0}), "Harmonies");
    EXPECT_EQ(text({2, 1}), "Cross References");
    EXPECT_EQ(table().cellForRowAtIndexPath({2, 0})->accessoryType(), UITableViewCellAccessoryType::DisclosureIndicator);
    table().scrollToRowAtIndexPath({3, 0}, UITableViewScrollPosition::Bottom, false);
    EXPECT_EQ(text({3, 0}), "Show Full Screen");
    EXPECT_EQ(detail->titleForHeaderInSection(table(), 1), "Rovudi");
    EXPECT_EQ(detail->titleForFooterInSection(table(), 3),
              "Colors displayed here may not match VELTORA\u00AE standards. Consult current VELTORA Publications for "
              "accurate color.\n\n");
    EXPECT_EQ(detail->titleForFooterInSection(table(), 2), "");

    // A number the CMYK set does not hold; without the button only values and CMYK remain.
    auto unnamed = test::makeColour(10, 20, 30, "not-a-number");
    unnamed->veltoraFandeckIdentifier = guide->identifier();
    // Hiding the button takes the links section away with it, leaving sections 0 and 1. The colour
    // notice belongs to the last section, so its footer moves from section 3 to section 1.
    detail->setColor(unnamed);
    detail->setShowFullScreenButton(false);
    EXPECT_EQ(table().numberOfSections(), 2);
    EXPECT_EQ(detail->titleForFooterInSection(table(), 1).substr(0, 20), "Colors displayed her");
    table().scrollToRowAtIndexPath({1, 1}, UITableViewScrollPosition::Middle, false);
    EXPECT_EQ(value({1, 1}), "--");
    EXPECT_EQ(value({0, 1}), "10   20   30");
}

TEST_F(ColorDetail, TheHeaderShowsTheChipNameNumberAndGuide) {
    // The bar with its Done shows above the header: the way out on the desktop.
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(detail->navigationItem()->rightBarButtonItem()->title(), "Done");
    EXPECT_EQ(table().tableHeaderView(), detail->colorHeaderView());
    EXPECT_EQ(detail->colorView()->color(), colour);
    EXPECT_EQ(detail->colorNameLabel()->text(), colour->veltoraName);
    EXPECT_EQ(detail->colorNumberLabel()->text(), colour->veltoraNumber);
    EXPECT_EQ(detail->colorFandeckNameLabel()->text(), "Part of\n" + guide->name());
    EXPECT_FLOAT_EQ(detail->colorView()->layer()->shadowOpacity(), 0.3f);

    // The chip's field in the picture is the colour.
    step(0.5);
    // Samples the patch at its horizontal middle and 30 percent down, in window coordinates. The
    // comparison allows a difference of 12, so small rendering deviations do not fail it.
    CGRect chip = detail->colorView()->convertRectToView(detail->colorView()->rectForPatch(), nullptr);
    QColor field = test::pixelAt(window->renderImage(2), {CGRectGetMidX(chip), chip.origin.y + chip.size.height * 0.3f});
    const int* rgb = colour->veltorasRGB();
    EXPECT_TRUE(test::near(field, QColor(rgb[0], rgb[1], rgb[2]), 12)) << field.name().toStdString();

    // An empty name must blank both labels, and a null colour must be accepted and drop the "Part
    // of" line as a whole, not leave the prefix standing alone.
    auto nameless = test::makeColour(1, 2, 3, "");
    detail->setColor(nameless);
    EXPECT_EQ(detail->colorNameLabel()->text(), "");
    EXPECT_EQ(detail->colorNumberLabel()->text(), "");
    detail->setColor(nullptr);
    EXPECT_EQ(detail->colorFandeckNameLabel()->text(), "");

    detail->setShowColorHeader(false);
    EXPECT_EQ(table().tableHeaderView(), nullptr);
    // Called directly to show that appearing again without the header still leaves the bar, and
    // with it Done, in place.
    detail->viewWillAppear(false);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

TEST_F(ColorDetail, CopyInTheEditMenuPutsTheSelectedRowsTextOnTheClipboard) {
    // The clipboard is shared, so it is emptied first; otherwise text left from earlier could pass
    // for a copied value.
    UIPasteboard::generalPasteboard()->setString("");
    for (IndexPath path : {IndexPath{0, 1}, IndexPath{0, 0}, IndexPath{1, 0}}) {
        tapRow(path);
        UIMenuController& menu = UIMenuController::sharedMenuController();
        ASSERT_TRUE(menu.isMenuVisible());
        EXPECT_EQ(menu.visibleActions(), std::vector<std::string>{"copy:"});
        EXPECT_EQ(detail->menuIndexPath(), path);
        EXPECT_FALSE(table().indexPathForSelectedRow());
        // Read before Copy is tapped, while the row is known to be in view. The menu has a single
        // action, so the centre of its frame hits that item.
        const std::string shown = value(path);
        CGRect item = menu.menuFrame();
        TouchInjector(*window).tap({CGRectGetMidX(item), CGRectGetMidY(item)});
        EXPECT_FALSE(menu.isMenuVisible());
        EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), shown);
        // Copying forgets the row. The next Copy therefore needs a new tap, which the checks after
        // the loop rely on.
        EXPECT_FALSE(detail->menuIndexPath());
        step(0.5);
    }
    // Without a remembered row Copy changes nothing.
    UIPasteboard::generalPasteboard()->setString("kept");
    detail->copy();
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "kept");

    // Ctrl+C on the desktop copies as the menu does: the row it was shown for, else the HTML value.
    QWindow* host = window->hostWindow();
    // The loop left no remembered row, so the shortcut falls back to the HTML value, whereas
    // calling copy() directly in the same state changed nothing. After a tap on row {0, 1} the
    // shortcut takes the sRGB text and forgets the row, just as the menu does.
    QTest::keyClick(host, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), colour->veltoraHTML);
    tapRow({0, 1});
    QTest::keyClick(host, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), value({0, 1}));
    EXPECT_FALSE(detail->menuIndexPath());
}

TEST_F(ColorDetail, ACMYKSetChangeReloadsTheRows) {
    auto bytes = readFile(pathForResource("DefaultCMYK", "db"));
    ASSERT_TRUE(bytes);
    auto store = CMYKController::sharedCMYKController();
    // The added set becomes the current one at once, as the next line shows. Nothing here tells
    // the table to reload: the screen has to follow the store by itself.
    ASSERT_TRUE(store->addCMYKWithName("Proofing", *bytes, true));
    EXPECT_EQ(value({1, 0}), "Proofing");
    store->setCurrentCMYK(std::nullopt);
    EXPECT_EQ(value({1, 0}), "Default");
    // The store is shared with other tests, so the added set is taken out again after the default
    // has been restored.
    store->removeCMYK("Proofing");
}

TEST_F(ColorDetail, LinkRowsPushTheirScreensAndThePaletteColourGetsItsTagsRow) {
    tapRow({2, 0});
    step(1);
    // The cast gives null if another screen is on top, so the assertion checks the kind of screen
    // before its colour is read.
    auto harmonies = dynamic_cast<MVColorHarmonyViewController*>(navigation->topViewController());
    ASSERT_TRUE(harmonies);
    EXPECT_EQ(harmonies->color(), colour);
    navigation->popViewControllerAnimated(false);
    turn();
    tapRow({2, 1});
    step(1);
    auto references = dynamic_cast<MVColorXRefViewController*>(navigation->topViewController());
    ASSERT_TRUE(references);
    EXPECT_EQ(references->color(), colour);
    navigation->popViewControllerAnimated(false);
    turn();

    // A palette colour: three links, the third opening the tags screen through the data source.
    auto palette = CLUserLibrary::create();
    auto entry = std::make_shared<CLUserColor>();
    entry->setColor(colour);
    palette->addUserColor(entry);
    detail->setUserColor(entry);
    // Compares database identifiers, so the palette entry may hand back a different object for the
    // same colour.
    EXPECT_EQ(detail->color()->veltoraDatabaseIdentifier, colour->veltoraDatabaseIdentifier);
    ASSERT_EQ(table().numberOfRowsInSection(2), 3);
    table().scrollToRowAtIndexPath({2, 2}, UITableViewScrollPosition::Middle, false);
    EXPECT_EQ(text({2, 2}), "Tags & Voice Memo");

    tapRow({2, 2});  // nothing is installed yet: nothing opens
    step(1);
    EXPECT_EQ(navigation->topViewController(), detail.get());

    std::shared_ptr<TextTagListControllerDataSource> asked;
    auto tagScreen = std::make_shared<UIViewController>();
    // The maker receives a weak pointer to the data source. Locking it into a local lets the test
    // call the data source directly, in place of the tag screen.
    MVColorDetailViewController::setTextTagScreenMaker([&](std::weak_ptr<TextTagListControllerDataSource> source) {
        asked = source.lock();
        return tagScreen;
    });
    tapRow({2, 2});
    step(1);
    EXPECT_EQ(navigation->topViewController(), tagScreen.get());
    // The detail screen is its own data source. The cast yields the address of that base part,
    // which is what the shared pointer holds.
    ASSERT_EQ(asked.get(), static_cast<TextTagListControllerDataSource*>(detail.get()));
    TextTagListController* screen = nullptr;  // the screen itself is not needed to answer
    // Two tags are added and the first removed, so "hall" moves to index 0 and the count is 1. The
    // changes reach the palette entry itself, and index 5, past the end, answers with an empty
    // string.
    asked->textTagListControllerDidAddTag(screen, "kitchen");
    asked->textTagListControllerDidAddTag(screen, "hall");
    asked->textTagListControllerDidRemoveTag(screen, "kitchen");
    EXPECT_EQ(entry->textTags(), std::vector<std::string>{"hall"});
    EXPECT_EQ(asked->numberOfTagsInTextTagListController(screen), 1u);
    EXPECT_EQ(asked->textTagListControllerTagAtIndex(screen, 0), "hall");
    EXPECT_EQ(asked->textTagListControllerTagAtIndex(screen, 5), "");
}

}  // namespace
}  // namespace mv
