// The measuring-device screen against the device simulator on a real pseudo-terminal: item
// size, entry matching, its four states, edit mode and deleting, through real touches on a
// stepped clock and checked by pixel probes.
#include "MeasuringScreen.h"
#include "UITestSupport.h"
#include "browsing/MVDeviceColorCell.h"
#include "device/TintoraCodes.h"
#include "platform/graphics/Animation.h"
#include "platform/graphics/Path.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv {
namespace {

using probe::MeasuringScreen;
using sim::SimMeasurement;

// Puts named measurements on a simulated device, lets the controller load them, and compares what
// the controller lists, what the grid draws and what the device still holds. The fixture's tests
// share one pattern: connect a device, change its history or faults or touch the screen, step the
// clock, then look. Stepping matters because replies arrive later than requests, so a check made
// straight after a call sees only what the controller does at once. The first two tests need no
// device and call the controller directly.
SimMeasurement of(const std::string& colorName) { return MeasuringScreen::measurementOf(colorName); }

// Reads the controller's records, not the cells, so it also covers rows scrolled out of sight.
// Each record must have a colour; an unmatched entry still has one, an empty colour that carries
// the device's name.
std::vector<std::string> numbersShown(const TintoraViewController& controller) {
    std::vector<std::string> numbers;
    for (const auto& record : controller.records()) numbers.push_back(record->color->veltoraNumber);
    return numbers;
}

// Gives the names as the device holds them, with no brand word removed. The result can equal
// numbersShown only for plain names: "VELTORA HC 180-61-7" here is "HC 180-61-7" there.
std::vector<std::string> numbersOnDevice(sim::SimulatedDevice& device) {
    std::vector<std::string> numbers;
    for (const auto& m : device.history) numbers.push_back(m.colorName);
    return numbers;
}

// Counts every delete command in the device's log, refused ones included. The count is never
// reset, so a later check has to add the earlier deletions.
size_t deleteCommands(sim::SimulatedDevice& device) {
    return size_t(std::count_if(device.received.begin(), device.received.end(),
                                [](const auto& command) { return command.first == kTintoraCommandCode_DELETE_RECORD_DATA; }));
}

// Gives null when the grid returns no cell for the item or a cell of another class. The section is
// always 0.
std::shared_ptr<MVDeviceColorCell> cellAt(TintoraViewController& controller, int64_t item) {
    return std::dynamic_pointer_cast<MVDeviceColorCell>(
        controller.collectionView()->cellForItemAtIndexPath(IndexPath::indexPathForItem(item, 0)));
}

TEST(MeasuringScreen, ItemsAreFourColumnsWideWhateverTheView) {
    const float tall = float(73 * 1.3166666);
    // Both positive widths leave 28 points beside the four columns: (320 - 28) / 4 = 73 and (480 -
    // 28) / 4 = 113. Without a usable width the item is 73 wide as well, and the height follows
    // from the width by the same factor.
    struct Case {
        float viewWidth;  // 0: the view is not loaded
        float width, height;
    } cases[] = {{-1, 73, tall}, {0, 73, tall}, {320, 73, tall}, {480, 113, float(113 * 1.3166666)}};
    for (const Case& c : cases) {
        RunLoop::ensureApplication();
        auto controller = std::make_shared<TintoraViewController>();
        // A negative width leaves the view alone, so the size checked is the one the controller
        // was made with. Width 0 does load the view and must not shrink the items.
        if (c.viewWidth >= 0) {
            controller->view()->setFrame(CGRectMake(0, 0, c.viewWidth, 400));
            controller->viewWillAppear(false);
        }
        EXPECT_EQ(controller->layout()->itemSize.width, c.width) << c.viewWidth;
        EXPECT_FLOAT_EQ(controller->layout()->itemSize.height, c.height) << c.viewWidth;
        EXPECT_NEAR(tall, 96.11667, 1e-4);
        // Made without a device, the screen starts no load.
        EXPECT_TRUE(controller->records().empty());
        EXPECT_FALSE(controller->entriesAreLoading());
    }
}

TEST(MeasuringScreen, EntriesBecomeTheGuideColoursTheyName) {
    struct Case {
        const char* guide;
        const char* colorName;
        const char* number;  // the guide colour found, or nothing
    } cases[] = {
        {"HUE CIRCLE", "HC 000-61-7", "HC 000-61-7"},
        {"HUE CIRCLE", "VELTORA HC 000-61-7 \n", "HC 000-61-7"},  // brand word and white space go
        {"HUE CIRCLE", " HC 101-85", "HC 101-85-1"},              // the first in book order it begins
        {"HUE CIRCLE 2", "HC 101-85-7", "HC 101-85-7"},           // the older firmware's name
        {"NEUTRAL STEPS", "VELTORA NS G50", "NS G50"},
        {"NO SUCH GUIDE", "HC 000-61-7", nullptr},
        {"HUE CIRCLE", "VELTORA ZZ 999", nullptr},
        {"HUE CIRCLE", " VELTORA ", nullptr},  // no number at all is no colour
    };
    RunLoop::ensureApplication();
    for (const Case& c : cases) {
        auto entry = std::make_shared<MVTintoraDeviceEntry>();
        entry->fandeckName = c.guide;
        entry->colorName = c.colorName;
        const MVDeviceColorPtr record = TintoraViewController::deviceColorFromEntry(entry);
        // A failed match still has to give a record and a colour, since the lines below and the
        // cell use both without a null check.
        ASSERT_TRUE(record && record->color) << c.colorName;
        // The record must hold this very entry, not an equal copy.
        EXPECT_EQ(record->entry, entry);
        // A new cell in each round, so canDrag can only come from this record and not from the one
        // before.
        MVDeviceColorCell cell(CGRectMake(0, 0, 73, 96));
        cell.setDeviceColor(record);
        if (c.number) {
            EXPECT_FALSE(record->color->isEmpty) << c.colorName;
            EXPECT_EQ(record->color->veltoraNumber, c.number);
            EXPECT_TRUE(cell.colorView()->canDrag) << c.colorName;
        } else {
            // An empty colour with the device's whole name, which cannot be dragged to a palette.
            EXPECT_TRUE(record->color->isEmpty) << c.colorName;
            // The name stays exactly as sent: " VELTORA " keeps its blanks and its brand word,
            // though matching ignores them.
            EXPECT_EQ(record->color->veltoraNumber, c.colorName);
            EXPECT_EQ(record->color->veltoraCompanyName, "");
            EXPECT_FALSE(cell.colorView()->canDrag) << c.colorName;
        }
    }
}

class Measuring : public ::testing::Test {
protected:
    // Googletest makes a new fixture for each test, so each one starts with its own screen and no
    // device connected.
    MeasuringScreen screen{std::getenv("MYVELTORA_HOME")};
    TintoraViewController& controller() { return *screen.controller; }
    bool editEnabled() { return controller().editButtonItem()->isEnabled(); }
    UILabel& label() { return *controller().infoLabel(); }
};

// One screen goes through all the states in turn, so each part starts from what the part before
// left, including the reply delay.
TEST_F(Measuring, EachStateShowsItsMessageAndItsEditButton) {
    // No device; the message names the computer the program runs on.
    EXPECT_EQ(label().text(), kTintoraNoDeviceMessage);
    EXPECT_NE(label().text().find("correctly paired to the computer."), std::string::npos);
    EXPECT_EQ(label().numberOfLines(), 10);
    EXPECT_FLOAT_EQ(label().alpha(), 1);
    const CGRect b = controller().view()->bounds(), f = label().frame();
    EXPECT_FLOAT_EQ(f.origin.x, (b.size.width - f.size.width) / 2);
    EXPECT_FLOAT_EQ(f.origin.y, (b.size.height - f.size.height) / 2);
    EXPECT_LE(f.size.width, 280);
    EXPECT_FALSE(editEnabled());

    // A device whose entries are still on their way: spinner, no message, no Edit.
    screen.connect({});
    // Assigning the history sends no message, so the controller learns of it only through
    // reloadEntries.
    screen.device().history = {of("HC 000-61-7")};
    // Longer than the 0.3 stepped below, so the checks fall while the list is still on its way.
    screen.device().faults.replyDelay = 1;
    controller().reloadEntries();
    screen.advance(0.3);
    EXPECT_TRUE(controller().entriesAreLoading());
    EXPECT_TRUE(controller().indicatorView()->isAnimating());
    EXPECT_FLOAT_EQ(label().alpha(), 0);
    EXPECT_FALSE(editEnabled());

    // Records, even when a list is loading again, keep Edit off until the list is in.
    ASSERT_TRUE(screen.stepUntilRecords(1));
    EXPECT_TRUE(editEnabled());
    EXPECT_FALSE(controller().indicatorView()->isAnimating());
    controller().reloadEntries();
    // Checked before the clock moves: starting a reload turns Edit off at once, although the old
    // record is still listed.
    EXPECT_FALSE(editEnabled());
    ASSERT_TRUE(screen.stepUntilRecords(1));
    // The count is 1 before and after this reload, so it cannot show that the new list is in; Edit
    // coming back does.
    EXPECT_TRUE(editEnabled());
    EXPECT_FLOAT_EQ(label().alpha(), 0);

    // A device without records.
    screen.device().faults.replyDelay = 0;
    screen.device().history.clear();
    controller().reloadEntries();
    ASSERT_TRUE(screen.waitForRecords(0));
    EXPECT_EQ(label().text(), kTintoraNoRecordsMessage);
    EXPECT_FLOAT_EQ(label().alpha(), 1);
    EXPECT_FALSE(editEnabled());

    // The device goes: the list empties at once.
    screen.device().history = {of("HC 000-61-7")};
    controller().reloadEntries();
    ASSERT_TRUE(screen.waitForRecords(1));
    controller().setDevice(nullptr);
    // The records must be gone before any time passes, while the message is looked at only after a
    // step.
    EXPECT_TRUE(controller().records().empty());
    screen.advance(0.3);
    EXPECT_EQ(label().text(), kTintoraNoDeviceMessage);
    EXPECT_FALSE(editEnabled());
}

TEST_F(Measuring, AFailedListShowsNoMeasurements) {
    ASSERT_TRUE(screen.connect({of("HC 000-61-7")}));
    // Set after connecting, so the first list succeeds and the failing reload has a record to
    // drop. A failure ends in the same message as an empty device.
    screen.device().faults.failCommands[kTintoraCommandCode_GET_RECORD_DATA] = kTintoraResultCode_FILE_SYSTEM;
    controller().reloadEntries();
    EXPECT_TRUE(screen.waitForRecords(0));
    EXPECT_EQ(label().text(), kTintoraNoRecordsMessage);
}

TEST_F(Measuring, TheGridShowsEachMeasurementInItsGuideColourAndANewOneAtTheTop) {
    ASSERT_TRUE(screen.connect({of("HC 252-49-7"), of("HC 101-85-7"), of("HC 000-61-7")}));
    EXPECT_EQ(numbersShown(controller()), (std::vector<std::string>{"HC 252-49-7", "HC 101-85-7", "HC 000-61-7"}));
    // Looks up each wanted colour by the item's present place in the records. Run again after a
    // new measurement, when the older chips have moved on by one, it shows that the cells moved
    // with their records.
    auto expectChips = [&] {
        for (int64_t item = 0; item < int64_t(controller().records().size()); ++item) {
            const QColor want = MeasuringScreen::colourOf(*controller().records()[size_t(item)]->color);
            EXPECT_TRUE(test::near(screen.pixel(screen.fieldCentreOf(item)), want, 4)) << "item " << item;
        }
    };
    expectChips();
    EXPECT_TRUE(screen.picture("measuring-grid.png"));
    // Each chip's shadow falls from its patch, not from the whole cell.
    for (const auto& shown : controller().collectionView()->visibleCells()) {
        CLColorView& chip = *dynamic_cast<MVDeviceColorCell&>(*shown).colorView();
        ASSERT_TRUE(chip.layer()->shadowPath());
        EXPECT_EQ(chip.layer()->shadowPath()->boundingBox(), chip.rectForPatch());
        // If the patch filled the whole chip, the check above would pass for a shadow around the
        // whole chip too.
        EXPECT_NE(chip.rectForPatch(), chip.bounds());
    }

    // No reload is asked for here: the device's own report has to bring the new record in. The
    // brand word shows that names are cleaned on this path as well.
    screen.device().takeMeasurement(of("VELTORA HC 180-61-7"));
    ASSERT_TRUE(screen.waitForRecords(4));
    EXPECT_EQ(numbersShown(controller()).front(), "HC 180-61-7");
    expectChips();
}

TEST_F(Measuring, TheNoDeviceMessageIsDrawnInTheMiddle) {
    // The message's own pixels: the window with it, less the window without it.
    const QImage shown = screen.window->renderImage(1);
    label().setHidden(true);
    const QImage hidden = screen.window->renderImage(1);
    label().setHidden(false);
    // Grown by 2 points on each side to take in the soft edges of letters. That leaves its middle
    // in place, so the same rectangle serves for the centring checks, where the height works out
    // as 64 + 416 / 2 = 272.
    const CGRect f = CGRectInset(label().convertRectToView(label().bounds(), screen.window.get()), -2, -2);
    int inside = 0, outside = 0, grey = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            // Only the label was hidden between the two pictures, so a pixel that is the same in
            // both does not belong to the message.
            if (shown.pixel(x, y) == hidden.pixel(x, y)) continue;
            (CGRectContainsPoint(f, {float(x) + 0.5f, float(y) + 0.5f}) ? inside : outside)++;
            grey += test::near(QColor::fromRgba(shown.pixel(x, y)), QColor(170, 170, 170), 12);
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(grey, 50);  // light grey letters
    // Under the 64 points of status and navigation bars, in the middle of the rest.
    EXPECT_NEAR(CGRectGetMidY(f), 64 + (480 - 64) / 2.0, 1);
    EXPECT_NEAR(CGRectGetMidX(f), 160, 1);
}

TEST_F(Measuring, ReusedCellsInEditModeRockAndCarryTheBadge) {
    std::vector<SimMeasurement> many;
    // The two remainders repeat together only after 42 steps, so the 40 names all differ. For i =
    // 8 the name is "HC 000-49-2": 25 + 12 * 2 and 1 + 1.
    for (int i = 0; i < 40; ++i) many.push_back(of("HC 000-" + std::to_string(25 + 12 * (i % 6)) + "-" + std::to_string(1 + i % 7)));
    ASSERT_TRUE(screen.connect(many));
    screen.tapEditButton();
    ASSERT_TRUE(controller().isEditing());
    // The rock runs on the chip's layer, not the cell's; the result is null when none is there.
    auto rockOf = [](MVDeviceColorCell& cell) { return cell.colorView()->layer()->animationForKey(MVDeviceColorCell::kWiggleKey); };
    // A failed ASSERT in here leaves only the lambda, and the test goes on after the call.
    auto expectEditing = [&] {
        int seen = 0;
        for (const auto& shown : controller().collectionView()->visibleCells()) {
            auto& cell = dynamic_cast<MVDeviceColorCell&>(*shown);
            ++seen;
            EXPECT_TRUE(cell.editing());
            EXPECT_FLOAT_EQ(cell.deleteButton()->alpha(), 1);
            const CGSize chip = cell.colorView()->bounds().size;
            // The negative insets stretch the content area past the top and right edges. For a
            // chip w by h it runs from 16 - h to h, with its middle at 8, and from 0 to 2w - 16,
            // with its middle at w - 8, which is where a centred picture lands.
            EXPECT_EQ(cell.deleteButton()->imageEdgeInsets(), (UIEdgeInsets{16 - chip.height, 0, 0, 16 - chip.width}));
            auto rock = std::dynamic_pointer_cast<CABasicAnimation>(rockOf(cell));
            ASSERT_TRUE(rock);
            const CATransform3D base = cell.layer()->transform();
            // The angles are radians, about 1.7 degrees to either side of the cell's own
            // transform.
            EXPECT_EQ(std::get<CATransform3D>(rock->fromValue), CATransform3DRotate(base, -0.03f, 0, 0, 1));
            EXPECT_EQ(std::get<CATransform3D>(rock->toValue), CATransform3DRotate(base, 0.03f, 0, 0, 1));
            EXPECT_DOUBLE_EQ(rock->duration, 0.1);
            // Reversing makes a full swing last 0.2 seconds, there and back, with no jump at the
            // end.
            EXPECT_TRUE(rock->autoreverses);
            EXPECT_FALSE(rock->removedOnCompletion);
        }
        // Without this count a grid that shows no cells would pass the loop unchecked.
        EXPECT_GE(seen, 12);
    };
    expectEditing();
    // The badge's picture sits 8 points inside the chip's top right corner.
    auto first = cellAt(controller(), 0);
    const CGRect picture = first->deleteButton()->imageView()->frame();
    EXPECT_NEAR(CGRectGetMidX(picture), first->bounds().size.width - 8, 1);
    EXPECT_NEAR(CGRectGetMidY(picture), 8, 1);

    // Scrolled through: the cells that come back from the queue are set up for edit mode.
    auto* grid = controller().collectionView().get();
    // The furthest offset that still fills the view. It takes the first rows out of sight, so
    // their cells can be used again for the last ones.
    grid->setContentOffset({0, grid->contentSize().height - grid->bounds().size.height});
    screen.advance(0.5);
    EXPECT_GT(grid->queuedCells("cell").size() + grid->visibleCells().size(), 0u);
    expectEditing();

    // The same value again keeps the running rock.
    first = std::dynamic_pointer_cast<MVDeviceColorCell>(grid->visibleCells().front());
    const auto running = rockOf(*first);
    first->setEditing(true);
    // Compares the animation objects: a restarted rock would be a new one, and the chip would
    // jump.
    EXPECT_EQ(rockOf(*first), running);

    screen.tapEditButton();
    EXPECT_FALSE(controller().isEditing());
    for (const auto& shown : grid->visibleCells()) {
        auto& cell = dynamic_cast<MVDeviceColorCell&>(*shown);
        EXPECT_FALSE(rockOf(cell));
        EXPECT_FLOAT_EQ(cell.deleteButton()->alpha(), 0);
        EXPECT_TRUE(cell.colorView()->canDrag);
    }
}

TEST_F(Measuring, DeletingAsksThenDeletesTheChosenEntryOnTheDevice) {
    ASSERT_TRUE(screen.connect({of("HC 252-49-7"), of("HC 101-85-7"), of("HC 000-61-7")}));
    screen.tapEditButton();

    // Cancel keeps everything.
    ASSERT_TRUE(screen.tapBadge(1));
    ASSERT_EQ(AlertPanel::visiblePanels().size(), 1u);
    // A plain pointer into the panel list, used only before the tap that closes the panel.
    auto* question = AlertPanel::visiblePanels().front().get();
    EXPECT_EQ(question->title(), "Delete Measurement");
    EXPECT_EQ(dynamic_cast<UIAlertView&>(*question).message(),
              "Deleting this measurement will also remove it from your Tintora. This action cannot be undone. Are you "
              "sure you want to continue?");
    ASSERT_TRUE(screen.tapAlertButton("Cancel"));
    // Gives a delete command sent by mistake time to reach the device before the counts are read.
    screen.advance(0.5);
    EXPECT_EQ(controller().records().size(), 3u);
    EXPECT_EQ(deleteCommands(screen.device()), 0u);

    ASSERT_TRUE(screen.tapBadge(1));
    ASSERT_TRUE(screen.tapAlertButton("Delete"));
    ASSERT_TRUE(screen.waitForRecords(2));
    // The middle row was chosen, so removing a neighbour by a wrong index would show in either
    // list.
    EXPECT_EQ(numbersShown(controller()), (std::vector<std::string>{"HC 252-49-7", "HC 000-61-7"}));
    EXPECT_EQ(numbersOnDevice(screen.device()), (std::vector<std::string>{"HC 252-49-7", "HC 000-61-7"}));

    // A deletion the device refuses leaves the row.
    screen.device().faults.failCommands[kTintoraCommandCode_DELETE_RECORD_DATA] = kTintoraResultCode_FILE_SYSTEM;
    ASSERT_TRUE(screen.tapBadge(0));
    ASSERT_TRUE(screen.tapAlertButton("Delete"));
    // Two, because the successful deletion above is in the log as well and the refused command
    // counts too.
    screen.waitFor([&] { return deleteCommands(screen.device()) == 2; });
    // The command has arrived by now; the extra time would let a wrongly removed row disappear.
    screen.advance(0.5);
    EXPECT_EQ(controller().records().size(), 2u);
    EXPECT_TRUE(controller().isEditing());

    // The last rows deleted: edit mode ends and the message shows.
    screen.device().faults.failCommands.clear();
    // Item 0 both times, as the second row moves up once the first has gone. The counts waited for
    // are 1 and then 0.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(screen.tapBadge(0));
        ASSERT_TRUE(screen.tapAlertButton("Delete"));
        ASSERT_TRUE(screen.waitForRecords(size_t(1 - i)));
    }
    EXPECT_FALSE(controller().isEditing());
    EXPECT_EQ(label().text(), kTintoraNoRecordsMessage);
    EXPECT_TRUE(screen.device().history.empty());
}

TEST_F(Measuring, AMeasurementWhileTheQuestionIsUpStillDeletesTheChosenEntry) {
    ASSERT_TRUE(screen.connect({of("HC 252-49-7"), of("HC 101-85-7"), of("HC 000-61-7")}));
    screen.tapEditButton();
    ASSERT_TRUE(screen.tapBadge(1));
    // Moves the chosen "HC 101-85-7" from item 1 to item 2. A deletion by the remembered index
    // would hit "HC 252-49-7" instead.
    screen.device().takeMeasurement(of("HC 180-61-7"));
    ASSERT_TRUE(screen.waitForRecords(4));
    ASSERT_TRUE(screen.tapAlertButton("Delete"));
    ASSERT_TRUE(screen.waitForRecords(3));
    const std::vector<std::string> left{"HC 180-61-7", "HC 252-49-7", "HC 000-61-7"};
    EXPECT_EQ(numbersShown(controller()), left);
    EXPECT_EQ(numbersOnDevice(screen.device()), left);
}

TEST_F(Measuring, ARecordGoneWhileTheQuestionIsUpCostsNoOtherEntry) {
    ASSERT_TRUE(screen.connect({of("HC 252-49-7"), of("HC 101-85-7"), of("HC 000-61-7")}));
    screen.tapEditButton();
    ASSERT_TRUE(screen.tapBadge(1));
    // Deleted on the device itself meanwhile: the row goes and the list is read again.
    screen.device().deleteOnDevice(1);
    ASSERT_TRUE(screen.waitForRecords(2));
    // The question is still up though its row has gone. Item 1 is now "HC 000-61-7", which a
    // deletion by index would take, so no command may be sent at all.
    ASSERT_TRUE(screen.tapAlertButton("Delete"));
    screen.advance(0.5);
    EXPECT_EQ(deleteCommands(screen.device()), 0u);
    EXPECT_EQ(numbersOnDevice(screen.device()), (std::vector<std::string>{"HC 252-49-7", "HC 000-61-7"}));
    EXPECT_EQ(numbersShown(controller()), numbersOnDevice(screen.device()));
}

TEST_F(Measuring, DeleteReportsFromTheDevice) {
    ASSERT_TRUE(screen.connect({of("HC 252-49-7"), of("HC 101-85-7"), of("HC 000-61-7")}));
    // Needed as the sender when the controller's report methods are called by hand, without a
    // message from the simulator.
    MVTintoraDevice& device = *controller().device();

    // Ignored while a list loads.
    screen.device().faults.replyDelay = 1;
    controller().reloadEntries();
    controller().tintoraDeviceDidDeleteEntryAtIndex(device, 0);
    controller().tintoraDeviceDidDeleteAllEntries(device);
    // Had the reports been heeded, the first would have taken one row and the second the rest. The
    // clock has not moved, so the list is still loading.
    EXPECT_EQ(controller().records().size(), 3u);
    ASSERT_TRUE(screen.stepUntilRecords(3));
    screen.device().faults.replyDelay = 0;

    // An index without a row (the link's 0xFFFF) removes nothing at once; the reload follows and
    // brings the list up to what the device now holds.
    screen.device().history.erase(screen.device().history.begin() + 1);
    // The history was shortened without a message, so only the reload after this report can bring
    // the count down to 2.
    controller().tintoraDeviceDidDeleteEntryAtIndex(device, 0xFFFF);
    EXPECT_EQ(controller().records().size(), 3u);
    ASSERT_TRUE(screen.waitForRecords(2));
    EXPECT_EQ(numbersShown(controller()), numbersOnDevice(screen.device()));
    // Puts a third record back for the next part, at the end this time, so the order differs from
    // the start.
    screen.device().history.push_back(of("HC 101-85-7"));
    controller().reloadEntries();
    ASSERT_TRUE(screen.waitForRecords(3));

    // NSNotFound clears the grid at once and reads the list again.
    screen.device().history.pop_back();
    controller().tintoraDeviceDidDeleteEntryAtIndex(device, unsigned(NSNotFound));
    // Unlike an index that merely has no row, this value empties the list before the clock moves;
    // the two records come back with the reload.
    EXPECT_TRUE(controller().records().empty());
    ASSERT_TRUE(screen.waitForRecords(2));

    // All deleted on the device.
    screen.device().history.clear();
    // Sent by the simulator, so this report travels the whole way to the controller. The history
    // is cleared first, so a list read afterwards is empty too.
    screen.device().sendMessage(kTintoraMessageCode_DELETE_ALL_RECORDS);
    ASSERT_TRUE(screen.waitForRecords(0));
    EXPECT_EQ(label().text(), kTintoraNoRecordsMessage);
}

}  // namespace
}  // namespace mv
