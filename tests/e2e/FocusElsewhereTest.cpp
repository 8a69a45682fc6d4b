// The device link while our window is open and another window has the keyboard focus, as when the
// user works in a program beside ours: the real program under a window manager stays listed by
// Avahi and asks about a peer's palette; minimised it is not listed, and shown again it is, on
// the port peers found it at.
#include "PaletteUpload.h"
#include "RunningApp.h"

#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace mv::test {
namespace {

TEST(EndToEndFocusElsewhere, AnotherWindowWithTheFocusLeavesTheLinkServingOnItsPort) {
    RunningApp app("focus-elsewhere-" + std::to_string(::getpid()));
    ASSERT_TRUE(app.start());
    int port = 0;
    ASSERT_TRUE(waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; }));

    // A window beside ours takes the focus; ours stays on screen. The toolkit tells of a lost focus
    // only after a moment in which it may come back: the link is looked at once the program has
    // heard of it (its view dump says so), having heard of the focus given at the start first.
    const auto heardFocus = [&](bool focused) {
        return waitFor(30, [&] {
            if (app.viewTree().focused == focused) return true;
            QThread::msleep(100);
            return false;
        });
    };
    ASSERT_TRUE(heardFocus(true)) << app.keepEvidence("the program to hear that its window has the focus");
    app.display().focusOwnWindow();
    ASSERT_TRUE(heardFocus(false)) << app.keepEvidence("the program to hear that its window lost the focus");
    EXPECT_EQ(advertisedPort(app.name()), port) << "not listed while another window has the focus";
    Uploader peer{uint16_t(port)};
    ASSERT_FALSE(peer.cookie.empty()) << "no session on port " << port << " while another window has the focus";
    peer.post("/device2device/uploadpalette/Harbour", paletteArchive("Harbour"), "x-myveltora-src-device-name: Anna\r\n");
    ASSERT_TRUE(app.waitForText(
        "You have received 'Harbour' from Anna. Do you want to replace your current palette with this new palette?", 30))
        << app.keepEvidence("the offer's question");
    ASSERT_TRUE(app.tap("YES"));
    EXPECT_EQ(peer.status(), "HTTP/1.1 200 OK");

    app.display().requestMinimise(app.window());
    EXPECT_TRUE(waitFor(30, [&] { return advertisedPort(app.name()) == 0; })) << "still listed while minimised";
    app.display().requestActivate(app.window());
    int again = 0;
    EXPECT_TRUE(waitFor(30, [&] { return (again = advertisedPort(app.name())) != 0; }));
    EXPECT_EQ(again, port) << "shown again on another port";
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
