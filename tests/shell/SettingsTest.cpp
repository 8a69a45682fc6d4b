// The settings screens presented from the root container as the palette strip presents them,
// worked with real touches through the window on the stepped clock, over real profile files,
// CMYK sets, user defaults and the application's information file.
#include "DesktopOpenerStandIn.h"
#include "ProfileFixtures.h"
#include "RootTreeTest.h"
#include "RunLoopSpin.h"

#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/database/SLDatabase.h"
#include "colormodel/profile/CLProfile.h"
#include "devicelink/MVServer.h"
#include "online/push/MVAPNS.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controls/Switch.h"
#include "platform/ui/scroll/TableSectionLabel.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "settings/MVSettingsCMYKViewController.h"
#include "settings/MVSettingsProfileViewController.h"
#include "settings/MVSettingsViewController.h"
#include "shell/MVInsertController.h"
#include "shell/UIRevealController.h"
#include "shell/UISwitchTableViewCell.h"


#include <cstdlib>
#include <filesystem>

namespace mv {
namespace {

namespace fs = std::filesystem;

// Counts how often the "CMYK" row is built: once per reload while it is on screen.
class CountingSettings : public MVSettingsViewController {
public:
    int cmykRowBuilds = 0;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override {
        // Counts before handing over to the real screen, so the row itself is built as usual. Item
        // and section are both 1 here; in general indexPathForItem takes the item first and the
        // section second.
        if (indexPath == IndexPath::indexPathForItem(1, 1)) ++cmykRowBuilds;
        return MVSettingsViewController::cellForRowAtIndexPath(tableView, indexPath);
    }
};

// An sRGB display profile with the given description, stored among the received profiles.
fs::path storeDisplayProfile(const std::string& description) {
    // The file is named after the description, so each profile in a test needs a description of
    // its own; a second one of the same name would replace the first.
    const fs::path path = CLProfile::profilesFolder() / (description + ".icc");
    test::RGBProfileRecipe recipe;
    recipe.description = description;
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(writeFileAtomically(path, test::makeRGBProfile(recipe)));
    return path;
}

// Builds a small CMYK set as a real database file and returns its bytes, ready for
// addCMYKWithName. The cyan value is the only one that varies, so sets made with 10 and 20 differ
// in content as well as in name.
Data cmykSetBytes(int cyan) {
    static int made = 0;
    // The counter gives each call a file of its own, settings-set-1.db and then settings-set-2.db;
    // in a file used before, CREATE TABLE would fail because the table exists.
    const fs::path path = cachesDirectory() / ("settings-set-" + std::to_string(++made) + ".db");
    const auto db = SLDatabase::databaseWithPath(path.string());
    EXPECT_TRUE(db->open());
    EXPECT_TRUE(db->executeUpdate("CREATE TABLE cmyk(number TEXT, c INTEGER, m INTEGER, y INTEGER, k INTEGER)"));
    EXPECT_TRUE(db->executeUpdate("INSERT INTO cmyk(number, c, m, y, k) VALUES (?, ?, ?, ?, ?)", std::string("X 1"),
                                  cyan, 2, 3, 4));
    // Closed before the file is read, so that the bytes are those of a finished database.
    db->close();
    return *readFile(path);
}

// Fixture for the settings screens inside the root container. A test first prepares the stores,
// profiles or bundle it needs and then calls present(); until then navigation is null, and the
// helpers that go through it cannot be used.
class Settings : public test::RootTreeTest {
protected:
    // Presented as the palette strip presents it.
    void present() {
        navigation = std::make_shared<UINavigationController>(settings);
        root->presentModalViewController(navigation, true);
        // The presentation is animated, so the clock moves on until the screen is in place and can
        // take touches.
        step(1);
    }

    // The cast is to a reference, so a controller that is no table controller raises std::bad_cast
    // and does not yield a null table.
    UITableView& tableOf(UIViewController& controller) {
        return *dynamic_cast<UITableViewController&>(controller).tableView();
    }
    // Looks up the top of the stack at each call. After a push or a pop it gives another screen's
    // table, while a reference kept from before still means the old one.
    UITableView& topTable() { return tableOf(*navigation->topViewController()); }

    std::string detail(UITableView& table, int64_t section, int64_t row) {
        auto cell = cellAt(table, section, row);
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : "<none>";
    }
    // A row that has no cell counts as not checked.
    bool checked(UITableView& table, int64_t section, int64_t row) {
        auto cell = cellAt(table, section, row);
        return cell && cell->accessoryType() == UITableViewCellAccessoryType::Checkmark;
    }
    void tapBack() {
        auto back = navigation->navigationBar()->backButtonItem();
        // On the first screen there is no back button. The assertion leaves only this helper, so
        // callers that depend on the pop check the stack or the row texts afterwards.
        ASSERT_TRUE(back);
        tapView(*back->barView());
    }
    // Deletes a row as the user does: edit, the row's delete control, its "Delete" button.
    void deleteRow(UITableView& table, int64_t section, int64_t row) {
        // The order matters: the right bar button starts editing, which gives the cell its editing
        // control, and tapping that control brings up the delete button. Each part is asserted
        // before it is touched. The screen on top must be the one that owns the table.
        tapItem(navigation->topViewController()->navigationItem()->rightBarButtonItem());
        auto cell = cellAt(table, section, row);
        ASSERT_TRUE(cell && cell->editingControl());
        tapView(*cell->editingControl());
        ASSERT_TRUE(cell->deleteButton());
        tapView(*cell->deleteButton());
    }

    std::shared_ptr<CountingSettings> settings = std::make_shared<CountingSettings>();
    std::shared_ptr<UINavigationController> navigation;
};

TEST_F(Settings, RowsReadTheirValuesAndTheVersionComesFromTheInformationFile) {
    // A bundle of short version 2.1, build 45: the build's resources with another Info.plist.
    const fs::path bundle = cachesDirectory() / "bundle";
    fs::create_directories(bundle);
    // Runs before the environment variable is set, while resourceDirectory() still means the
    // build's own resources. They are linked, not copied, and Info.plist is left out so that the
    // one written below can take its place.
    for (const auto& entry : fs::directory_iterator(resourceDirectory()))
        if (entry.path().filename() != "Info.plist") fs::create_symlink(entry.path(), bundle / entry.path().filename());
    // Holds the two version entries and no MVFAQURL, which is why the "F.A.Q." row has nothing to
    // open at first.
    Value::Dictionary info{{"CFBundleShortVersionString", Value("2.1")}, {"CFBundleVersion", Value("45")}};
    ASSERT_TRUE(writeFileAtomically(bundle / "Info.plist", *dataFromPropertyList(Value(info), PropertyListFormat::Xml)));
    // Set before the screen is presented, so that the version row is built from this bundle.
    setenv("MYVELTORA_RESOURCES", bundle.c_str(), 1);

    present();
    EXPECT_FALSE(serverRuns());
    UITableView& table = topTable();
    EXPECT_EQ(settings->title(), "Settings");
    EXPECT_EQ(table.numberOfSections(), 6);
    // The last section has no rows at all and exists for its footer, while the section before it
    // has a single row and no footer.
    const std::vector<int64_t> rows = {3, 3, 2, 3, 1, 0};
    for (int64_t section = 0; section < 6; ++section) EXPECT_EQ(table.numberOfRowsInSection(section), rows[size_t(section)]);
    EXPECT_EQ(settings->titleForHeaderInSection(table, 2), "Notifications");
    EXPECT_FALSE(settings->titleForFooterInSection(table, 5).empty());
    EXPECT_TRUE(settings->titleForFooterInSection(table, 4).empty());

    // The text joins the short version and the build number from the dictionary above: 2.1 and 45
    // give "2.1 (45)".
    EXPECT_EQ(detail(table, 3, 1), "2.1 (45)");
    EXPECT_EQ(detail(table, 1, 1), "Default");
    EXPECT_EQ(detail(table, 1, 2), "Default");
    // Without a push token both notification switches are off limits and their labels grey;
    // with one they can be used.
    for (bool token : {false, true}) {
        if (token) MVAPNS::apns().setDeviceToken(Data{1, 2, 3, 4});
        // The rows take in the token when they are built, so a reload is needed after each change.
        // The case without a token has to come first, because the token stays set until after the
        // loop.
        table.reloadData();
        for (int64_t row : {0, 1}) {
            auto cell = std::dynamic_pointer_cast<UISwitchTableViewCell>(cellAt(table, 2, row));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text(), row == 0 ? "Images" : "Messages");
            EXPECT_EQ(cell->switchView()->isEnabled(), token);
            EXPECT_TRUE(cell->textLabel()->textColor()->isEqual(
                *(token ? UIColor::blackColor() : UIColor::lightGrayColor())));
        }
    }
    MVAPNS::apns().setDeviceToken(std::nullopt);
    // The version row, the carousel row and "F.A.Q." of a bundle without an address leave the
    // stack alone and open nothing (the account and legal rows are tested with their screens).
    {
        test::DesktopOpenerStandIn desktop;
        for (auto [section, row] : std::vector<std::pair<int64_t, int64_t>>{{3, 1}, {1, 0}, {4, 0}}) {
            tapRow(table, section, row);
            EXPECT_EQ(navigation->viewControllers().size(), 1u);
            // A tapped row must not stay selected either, even when the tap leads nowhere.
            EXPECT_FALSE(table.indexPathForSelectedRow().has_value());
        }
        EXPECT_TRUE(desktop.addresses().empty());
        // The application's own bundle gives the address, for the desktop's browser.
        unsetenv("MYVELTORA_RESOURCES");
        // No reload or new presentation comes in between: the address is looked up at the tap, so
        // the change of bundle takes effect at once.
        tapRow(table, 4, 0);
        const std::string faq = mainBundleInfoDictionary()["MVFAQURL"].toString();
        // The address can arrive after the tap has returned, so it is polled for with a limit
        // instead of being read straight away.
        ASSERT_TRUE(spinUntil([&] { return !desktop.addresses().empty(); }, 10)) << "waited for the desktop's opener";
        EXPECT_EQ(desktop.addresses(), (std::vector<std::string>{faq}));
    }
    // No web browser takes it: an alert says so, names the address and copies it when asked.
    test::DesktopOpenerStandIn noBrowser(3);
    tapRow(table, 4, 0);
    ASSERT_TRUE(spinUntil([&] { return alertTitled("Cannot Open the F.A.Q.") != nullptr; }, 10)) << "waited for the alert";
    UIAlertView* alert = alertTitled("Cannot Open the F.A.Q.");
    const std::string faq = mainBundleInfoDictionary()["MVFAQURL"].toString();
    EXPECT_EQ(alert->message(), "No web browser opened the page. No program on this computer opens it.\n\n" + faq);
    // Asserted first, because the next line taps the button by its index alone.
    ASSERT_EQ(alert->buttonTitleAtIndex(1), "Copy Address");
    tapView(*alert->buttonAtIndex(1));
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), faq);
}

TEST_F(Settings, TheCarouselSwitchWritesTheDefaultAtOnceAndAReusedCellKeepsOneSwitch) {
    present();
    UITableView& table = topTable();
    const fs::path file = userDefaultsFile();
    // The switch starts off, so the first tap turns it on. Three taps show both directions and a
    // return to on.
    for (bool expected : {true, false, true}) {
        auto cell = cellAt(table, 1, 0);
        // The switch is found by its tag in the cell that is on screen now, since a reload may
        // have brought another cell.
        auto* toggle = dynamic_cast<UISwitch*>(cell->contentView()->viewWithTag(MVSettingsViewController::kCarouselSwitchTag));
        ASSERT_NE(toggle, nullptr);
        tapView(*toggle);
        EXPECT_EQ(toggle->isOn(), expected);
        // Written to the file at each change, not only at the end.
        const auto stored = propertyListFromData(*readFile(file));
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored)[kCarouselInPortraitKey].toBool(), expected);
        // Makes the table build the row again from a cell already used. If each build added a
        // switch, the three reloads would leave several in one cell, which the count at the end
        // would show.
        table.reloadData();
        turn();
    }
    auto cell = cellAt(table, 1, 0);
    int switches = 0;
    // The comparison adds 1 for each subview that is a switch and 0 for the others.
    for (const auto& view : cell->contentView()->subviews()) switches += dynamic_cast<UISwitch*>(view.get()) != nullptr;
    EXPECT_EQ(switches, 1);
}

TEST_F(Settings, ChoosingACMYKSetMovesTheCheckmarkAndTheSettingsRowFollowsEachChangeOnce) {
    auto store = CMYKController::sharedCMYKController();
    // Added with false, neither set becomes current. They fill section 1 in this order, Press A in
    // row 0 and Press B in row 1, while section 0 holds the default.
    ASSERT_TRUE(store->addCMYKWithName("Press A", cmykSetBytes(10), false));
    ASSERT_TRUE(store->addCMYKWithName("Press B", cmykSetBytes(20), false));
    present();
    // Appearing again several times must not add observations.
    for (int i = 0; i < 2; ++i) {
        tapRow(topTable(), 1, 1);
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        tapBack();
        ASSERT_EQ(navigation->viewControllers().size(), 1u);
    }
    // Taken after the screen has appeared three times, so builds caused by the visits do not
    // count. One change must then build the row exactly once more; an observation added at each
    // appearance could reload it again.
    const int before = settings->cmykRowBuilds;
    store->setCurrentCMYK("Press A");
    turn();
    EXPECT_EQ(settings->cmykRowBuilds, before + 1);
    EXPECT_EQ(detail(topTable(), 1, 1), "Press A");

    tapRow(topTable(), 1, 1);
    UITableView& sets = topTable();
    EXPECT_EQ(navigation->topViewController()->title(), "CMYK");
    EXPECT_TRUE(checked(sets, 1, 0));
    EXPECT_FALSE(checked(sets, 0, 0));
    // The checkmark moves on the cells at once, with no reload.
    auto cellB = cellAt(sets, 1, 1);
    tapView(*cellB);
    EXPECT_EQ(sets.cellForRowAtIndexPath(IndexPath::indexPathForItem(1, 1)), cellB);
    EXPECT_TRUE(checked(sets, 1, 1));
    EXPECT_FALSE(checked(sets, 1, 0));
    EXPECT_EQ(store->currentCMYK(), "Press B");
    tapBack();
    EXPECT_EQ(detail(topTable(), 1, 1), "Press B");
}

TEST_F(Settings, DeletingSetsLeavesThePlaceholderAndDeletingTheCurrentOneChecksDefault) {
    auto store = CMYKController::sharedCMYKController();
    // With true the set becomes the current one at once, so its row carries the checkmark when the
    // list opens.
    ASSERT_TRUE(store->addCMYKWithName("Only", cmykSetBytes(30), true));
    present();
    tapRow(topTable(), 1, 1);
    UITableView& sets = topTable();
    EXPECT_TRUE(checked(sets, 1, 0));
    deleteRow(sets, 1, 0);
    EXPECT_TRUE(store->allCMYKs().empty());
    // The store is empty, yet the section keeps one row: the placeholder stands where the last set
    // was. Code that maps rows to sets must allow for that.
    EXPECT_EQ(sets.numberOfRowsInSection(1), 1);
    EXPECT_TRUE(checked(sets, 0, 0));
    auto placeholder = cellAt(sets, 1, 0);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->textLabel()->text(), "No Shared Rovudis");
    // The placeholder offers no deletion and cannot be chosen.
    auto* screen = dynamic_cast<MVSettingsCMYKViewController*>(navigation->topViewController());
    EXPECT_FALSE(screen->canEditRowAtIndexPath(sets, IndexPath::indexPathForItem(0, 1)));
    tapView(*placeholder);
    // No value stands for the default, so choosing the placeholder must leave it without one.
    EXPECT_FALSE(store->currentCMYK().has_value());
    EXPECT_FALSE(sets.indexPathForSelectedRow().has_value());
}

TEST_F(Settings, ProfilesAreChosenShownResetAndDeletedDownToThePlaceholder) {
    // Stored before the screens open, so that the list already finds it when it is built.
    storeDisplayProfile("Studio Display");
    present();
    EXPECT_EQ(detail(topTable(), 1, 2), "Default");
    tapRow(topTable(), 1, 2);
    auto* display = dynamic_cast<MVSettingsProfileViewController*>(navigation->topViewController());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(detail(topTable(), 0, 0), "Default");
    EXPECT_EQ(detail(topTable(), 0, 1), "--");
    // The reset row does nothing without a profile.
    tapRow(topTable(), 1, 0);
    EXPECT_EQ(alertTitled("Reset to Default Profile"), nullptr);

    tapRow(topTable(), 0, 0);
    UITableView& list = topTable();
    EXPECT_EQ(navigation->topViewController()->title(), "Profiles");
    EXPECT_TRUE(checked(list, 0, 0));
    // Choosing the checked row posts nothing.
    int changes = 0;
    auto owner = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(owner, CLProfileDisplayProfileChangedNotification, nullptr,
                                                    [&](const Notification&) { ++changes; });
    tapRow(list, 0, 0);
    EXPECT_EQ(changes, 0);
    tapRow(list, 1, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(checked(list, 1, 0));
    EXPECT_FALSE(checked(list, 0, 0));
    tapBack();
    EXPECT_EQ(detail(topTable(), 0, 0), "Studio Display");
    // The expected date is formatted from the profile now in use, so the check depends on no fixed
    // date or format.
    EXPECT_EQ(detail(topTable(), 0, 1), profileDateText(CLProfile::calibratedDisplayProfile()->creationDate()));
    EXPECT_EQ(settings->navigationController(), navigation.get());

    // Reset, answered Cancel, changes nothing; answered Reset, brings back the default.
    for (const char* answer : {"Cancel", "Reset"}) {
        tapRow(topTable(), 1, 0);
        UIAlertView* question = alertTitled("Reset to Default Profile");
        ASSERT_NE(question, nullptr);
        // Reset is button 0 and Cancel is button 1.
        tapView(*question->buttonAtIndex(std::string(answer) == "Reset" ? 0 : 1));
        if (std::string(answer) == "Cancel") {
            EXPECT_NE(CLProfile::calibratedDisplayProfile(), nullptr);
            EXPECT_EQ(detail(topTable(), 0, 0), "Studio Display");
            EXPECT_EQ(changes, 1);
        }
    }
    EXPECT_EQ(CLProfile::calibratedDisplayProfile(), nullptr);
    EXPECT_EQ(detail(topTable(), 0, 0), "Default");
    EXPECT_EQ(detail(topTable(), 0, 1), "--");
    EXPECT_EQ(changes, 2);

    // The last received profile deleted: the placeholder takes its row in the same update.
    tapRow(topTable(), 0, 0);
    // Opening the list again makes a new screen, so its table is fetched again; the earlier
    // reference belongs to the list that was left.
    UITableView& again = topTable();
    deleteRow(again, 1, 0);
    EXPECT_TRUE(CLProfile::displayProfilePaths().empty());
    // One row goes and the placeholder comes, so the count stays 1 through the update. Had only
    // the deletion been made, the section would be empty.
    EXPECT_EQ(again.numberOfRowsInSection(1), 1);
    EXPECT_EQ(cellAt(again, 1, 0)->textLabel()->text(), "No Display Profiles Available");
    auto* profiles = dynamic_cast<MVSettingsProfileListViewController*>(navigation->topViewController());
    // Item 0 in section 1 is now the placeholder, which must offer no delete control.
    EXPECT_EQ(profiles->editingStyleForRowAtIndexPath(again, IndexPath::indexPathForItem(0, 1)),
              UITableViewCellEditingStyle::None);
}

// The grouped tables' section titles (bold, 17 points, 20 points from each side) show whole on
// their line: "Shared From VELTORA Trevasse" was cut in a wider font.
TEST_F(Settings, SectionTitlesOfTheProfileListShowWhole) {
    storeDisplayProfile("Studio Display");
    present();
    tapRow(topTable(), 1, 2);
    tapRow(topTable(), 0, 0);
    UITableView& list = topTable();
    ASSERT_EQ(navigation->topViewController()->title(), "Profiles");
    for (int64_t section = 0; section < list.numberOfSections(); ++section) {
        auto header = std::dynamic_pointer_cast<UITableSectionLabel>(list.headerViewForSection(section));
        // Sections without a title label have nothing to measure.
        if (!header) continue;
        // The 40 are the 20 points on both sides: a header 320 points wide leaves 280 for its
        // title.
        EXPECT_LE(sizeWithFont(header->title(), *UIFont::boldSystemFontOfSize(17)).width, header->bounds().size.width - 40)
            << header->title();
    }
    // Names the long title outright, so the test cannot pass just because the loop skipped that
    // header.
    EXPECT_EQ(std::dynamic_pointer_cast<UITableSectionLabel>(list.headerViewForSection(1))->title(),
              "Shared From VELTORA Trevasse");
}

TEST_F(Settings, DoneAfterPushesDismissesTheWholeStackAndRunsTheServer) {
    storeDisplayProfile("Office");
    present();
    tapRow(topTable(), 1, 2);
    tapRow(topTable(), 0, 0);
    // The settings, the display profile screen and the list of profiles are now on the stack.
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
    tapBack();
    tapBack();
    tapRow(topTable(), 1, 1);
    tapBack();
    // Pushing and popping inside the stack must not look like a dismissal: the server stays
    // stopped as long as the settings are up.
    EXPECT_FALSE(serverRuns());
    tapItem(settings->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(settings->navigationItem()->rightBarButtonItem()->title(), "Done");
    // Gives the animated dismissal time to end; only then is the container without a modal screen
    // and the server running again.
    step(1);
    EXPECT_EQ(root->modalViewController(), nullptr);
    EXPECT_TRUE(serverRuns());
}

}  // namespace
}  // namespace mv
