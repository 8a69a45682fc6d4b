// "Send to Other Device" end to end: two instances of the real program, each with its own home,
// device name and display, on the machine's Avahi daemon. The sender's palette gets a colour
// measured on its device (dragged from the measuring tab into the strip); it opens the palette action
// sheet from the bottom bar ("Actions"), picks the receiver in the device list, and the receiver answers
// "YES" in its blocking alert.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace mv::test {
namespace {

// The last shown view (the top one) whose text begins with `prefix`.
std::optional<DumpedView> lastStartingWith(const ViewTree& tree, const std::string& prefix, const std::string& className) {
    std::optional<DumpedView> found;
    for (const auto& view : tree.views)
        if (view.shown && view.className == className)
            for (const auto& text : view.texts)
                if (text.starts_with(prefix)) found = view;
    return found;
}

// The first chip of the palette strip on screen.
std::optional<DumpedView> stripChip(const ViewTree& tree) {
    for (const auto& view : tree.views)
        if (view.shown && view.className == "CLColorView" && view.y >= 339 && view.y < 436) return view;
    return std::nullopt;
}

TEST(EndToEndSend, ASecondInstanceSendsItsPaletteAndTheFirstTakesItAfterYes) {
    const std::string suffix = std::to_string(::getpid());
    RunningApp receiver("receiver-" + suffix);
    RunningApp sender("sender-" + suffix);
    DeviceSimulator device(sender.home() / "accessories");
    ASSERT_TRUE(device.started());
    ASSERT_TRUE(device.type("measure HC 180-61-7"));
    ASSERT_EQ(device.history().size(), 1u);
    ASSERT_TRUE(receiver.start());
    ASSERT_TRUE(sender.start());

    // A colour for the sender's palette: a measurement of its device dragged into the strip.
    const auto chip = sender.waitForText("", 30, "MVDeviceColorCell");
    ASSERT_TRUE(chip) << sender.viewTree().text;
    sender.drag(chip->midX(), chip->y + 30, 60, 380);
    std::optional<DumpedView> sent;
    ASSERT_TRUE(waitFor(10, [&] { return (sent = stripChip(sender.viewTree())).has_value(); })) << sender.viewTree().text;
    const auto sentColour = sender.pointColor(sender.screenshot("send-palette"), sent->midX(), sent->y + 20);

    // The palette action sheet from the bottom bar, its "Send to Other Device", and the receiver
    // in the device list. Other programs on the machine may be listed too, and the list may
    // change under the click: a transfer that set out for another device is cancelled and tried
    // again.
    bool picked = false;
    std::string lastList;
    for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
        ASSERT_TRUE(sender.tap("Actions")) << sender.viewTree().text;
        ASSERT_TRUE(sender.waitForText("Send to Other Device", 10)) << sender.viewTree().text;
        if (attempt == 0) sender.screenshot("send-action-sheet");
        ASSERT_TRUE(sender.tap("Send to Other Device"));
        // Rows move when a service comes or goes (the list is sorted): the row is clicked only
        // where two looks half a second apart found it.
        std::optional<DumpedView> seen;
        waitFor(40, [&] {
            const auto tree = sender.viewTree();
            const auto row = tree.find(receiver.name(), "UILabel");
            std::optional<DumpedView> table;
            for (const auto& view : tree.views)
                if (view.shown && view.className == "UITableView") table = view;
            if (!row || !table) return false;
            if (row->midY() < table->y + 8 || row->midY() > table->y + table->height - 8) {
                const double by = row->midY() > table->midY() ? -30 : 30;
                sender.drag(table->midX(), table->midY(), table->midX(), table->midY() + by);
                seen.reset();
                return false;
            }
            // The rows as listed now: each label in the table and where it is.
            std::string list;
            for (const auto& view : tree.views)
                if (view.shown && view.className == "UILabel" && view.y >= table->y && view.y < table->y + table->height &&
                    !view.texts.empty())
                    list += view.texts.front() + "@" + std::to_string(view.y) + "\n";
            const bool steady = seen && seen->y == row->y && list == lastList;
            seen = row;
            lastList = list;
            if (!steady) {
                QThread::msleep(500);
                return false;
            }
            sender.click(row->midX(), row->midY());
            return true;
        });
        std::optional<DumpedView> progress;
        waitFor(10, [&] { return (progress = sender.viewTree().find("", "ServerListAlertView")) && progress->texts.size() == 2 &&
                                 progress->texts[1].find("...") != std::string::npos; });
        ASSERT_TRUE(progress) << sender.viewTree().text;
        picked = progress->texts[1].find(" " + receiver.name() + "...") != std::string::npos;
        if (!picked) {
            ASSERT_TRUE(sender.tap("Cancel"));
            waitFor(10, [&] { return !sender.viewTree().find("", "ServerListAlertView"); });
        }
    }
    ASSERT_TRUE(picked) << sender.viewTree().text;
    sender.screenshot("send-sending");

    const auto request = receiver.waitForText("Palette Sharing Request", 30);
    ASSERT_TRUE(request) << receiver.viewTree().text << sender.viewTree().text;
    const auto message = lastStartingWith(receiver.viewTree(), "You have received '", "UIAlertView");
    ASSERT_TRUE(message);
    EXPECT_NE(message->texts.back().find("' from " + sender.name()), std::string::npos) << message->texts.back();
    receiver.screenshot("send-request");
    ASSERT_TRUE(receiver.tap("YES"));

    // The sender's alert goes once the receiver has answered 200; no error follows.
    EXPECT_TRUE(waitFor(30, [&] { return !sender.viewTree().find("Sharing palette"); })) << sender.viewTree().text;
    EXPECT_FALSE(sender.viewTree().find("Sharing Error"));
    // Once the YES's fade is over.
    EXPECT_TRUE(receiver.waitForDrawn());
    EXPECT_FALSE(receiver.viewTree().find("Palette Sharing Request"));
    // The receiver's current palette shows the colour.
    std::optional<DumpedView> received;
    ASSERT_TRUE(waitFor(10, [&] { return (received = stripChip(receiver.viewTree())).has_value(); }))
        << receiver.viewTree().text;
    EXPECT_EQ(receiver.pointColor(receiver.screenshot("send-received"), received->midX(), received->y + 20), sentColour);
    EXPECT_TRUE(receiver.close());
    EXPECT_TRUE(sender.close());
}

}  // namespace
}  // namespace mv::test
