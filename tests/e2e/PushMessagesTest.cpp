// Push messages end to end: the real program on a display of its own, the push stand-in
// (`pushsim serve`) in a process of its own, messages given at launch (`--remote-notification`)
// and sent with `pushsim send`; what the window shows is read from its view tree and its pixels.
#include "PushStandIn.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> storedNotifications(const RunningApp& app) {
    std::vector<std::string> texts;
    const fs::path folder = app.home() / "Library" / "Application Support" / "Notifications";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        EXPECT_EQ(entry.path().extension(), ".notif");
        std::ifstream in(entry.path());
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return texts;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
    for (const auto& text : texts)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

// Sends until the program has registered with the stand-in.
void sendWhenRegistered(PushStandIn& standIn, const std::string& payload) {
    std::string sent;
    waitFor(60, [&] { return (sent = standIn.send(payload)) == "delivered to 1\n"; });
    ASSERT_EQ(sent, "delivered to 1\n");
}

// A loopback port that takes a request and never answers: a stalled image host.
struct StalledHost {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    unsigned port = 0;
    StalledHost() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(listener, 4), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    // The head of the first request, read without answering it (empty when none came).
    std::string takeRequest() {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20000) != 1) return {};
        client = ::accept(listener, nullptr, nullptr);
        std::string head;
        char bytes[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 20000) != 1) break;
            const ssize_t n = ::read(client, bytes, sizeof bytes);
            if (n <= 0) break;
            head.append(bytes, size_t(n));
        }
        return head;
    }
    ~StalledHost() {
        for (int fd : {client, listener})
            if (fd >= 0) ::close(fd);
    }
    int client = -1;
};

TEST(EndToEndPush, LaunchAndSentMessagesAreShownAndStoredAndAnImageDownloadShowsItsPanel) {
    const char* root = std::getenv("MYVELTORA_HOME");
    const fs::path folder = fs::path(root) / "push";
    fs::create_directories(folder / "images");
    PushStandIn standIn(folder / "images");
    ASSERT_GT(standIn.port, 0u);
    StalledHost imageHost;
    std::ofstream(folder / "launch.json") << R"({"aps":{"alert":"Opened for this"},"type":"Messages"})";

    RunningApp app("push", {"--remote-notification", QString::fromStdString((folder / "launch.json").string())},
                   {{"MYVELTORA_PUSH_IMAGE_HOST", "127.0.0.1:" + std::to_string(imageHost.port)},
                    // The registration goes to the hosted service, as in a real run; it is not reached.
                    {"MYVELTORA_PUSH_URL", ""}});
    ASSERT_TRUE(app.start(false));

    // The launch message, over the first launch's disclaimer or under it.
    auto launch = app.waitForText("Opened for this");
    ASSERT_TRUE(launch) << app.viewTree().text;
    EXPECT_TRUE(app.viewTree().find("You have received a message from VELTORA"));
    EXPECT_TRUE(anyContains(storedNotifications(app), "<string>Opened for this</string>"));
    for (const char* button : {"Close", "OK"}) {
        ASSERT_TRUE(app.waitForText(button, 10, "UIButton")) << app.viewTree().text;
        ASSERT_TRUE(app.tap(button));
        waitFor(10, [&] { return !app.viewTree().find(button, "UIButton"); });
    }
    ASSERT_FALSE(app.viewTree().find("Opened for this"));

    // The main screen as it shows without alerts, to compare the dimmed window with.
    const QImage undimmedShot = app.screenshot("push-before-message");

    // A message through the stand-in, a second later so in a file of its own.
    QThread::msleep(1100);
    sendWhenRegistered(standIn, R"({"aps":{"alert":"Hello from the stand-in"},"type":"Messages"})");
    ASSERT_TRUE(app.waitForText("Hello from the stand-in")) << app.viewTree().text;
    const QImage messageShot = app.screenshot("push-message");
    // The alert's navy box with its white title over the dimmed window.
    const auto close = app.viewTree().find("Close", "UIButton");
    ASSERT_TRUE(close);
    const auto navy = app.pointColor(messageShot, close->x - 5, close->midY());
    EXPECT_TRUE(navy[2] > 60 && navy[2] > navy[0] + 30) << navy[0] << " " << navy[1] << " " << navy[2];
    // The window under the alert is darkened by the panel's black at 0.4.
    const auto dimmed = app.pointColor(messageShot, 160, 100);
    const auto undimmed = app.pointColor(undimmedShot, 160, 100);
    EXPECT_LT(dimmed[0] + dimmed[1] + dimmed[2], 0.7 * (undimmed[0] + undimmed[1] + undimmed[2]));
    const auto titleLabel = app.viewTree().find("You have received a message from VELTORA", "UILabel");
    ASSERT_TRUE(titleLabel);
    int white = 0;
    for (double x = titleLabel->x; x < titleLabel->x + titleLabel->width; x += 0.5)
        for (double y = titleLabel->y; y < titleLabel->y + titleLabel->height; y += 2)
            if (app.pointColor(messageShot, x, y)[0] > 220) ++white;
    EXPECT_GT(white, 20);
    const auto stored = storedNotifications(app);
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_TRUE(anyContains(stored, "<string>Hello from the stand-in</string>"));
    ASSERT_TRUE(app.tap("Close"));
    ASSERT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Hello from the stand-in"); }));

    // An image: the offer, then the download panel while its host takes the request and never
    // answers, then the error alert.
    QThread::msleep(1100);
    sendWhenRegistered(standIn,
                       R"({"aps":{"alert":"A palette for you"},"type":"Images","uuid":"0D1CE5D6-6A1B-4C8E-9F0B-2B6A3F1E7C11","colors":["10"]})");
    ASSERT_TRUE(app.waitForText("You have received an image from VELTORA")) << app.viewTree().text;
    ASSERT_TRUE(app.viewTree().find("A palette for you"));
    app.screenshot("push-image-offer");
    ASSERT_TRUE(app.tap("Install")) << app.viewTree().text;
    const auto panel = app.waitForText("Downloading Image...", 20);
    ASSERT_TRUE(panel) << app.viewTree().text;
    EXPECT_TRUE(imageHost.takeRequest().starts_with("GET /myVELTORA.images/0D1CE5D6-6A1B-4C8E-9F0B-2B6A3F1E7C11.png HTTP/1.1\r\n"));
    const QImage panelShot = app.screenshot("download-panel");
    // The label's white text on the panel's dark ground, the panel in the middle of the window:
    // the row through the label's glyphs with the most white (where the glyphs sit in the label's
    // box follows the font's line height).
    white = 0;
    for (double y = panel->y; y < panel->y + panel->height; y += 0.5) {
        int row = 0;
        for (double x = panel->x; x < panel->x + panel->width; x += 0.5)
            if (app.pointColor(panelShot, x, y)[0] > 200) ++row;
        white = std::max(white, row);
    }
    EXPECT_GT(white, 3);
    const auto ground = app.pointColor(panelShot, panel->x - 4, panel->midY());
    EXPECT_LT(ground[0], 110);
    EXPECT_NEAR(panel->midX(), 160, 2);
    EXPECT_EQ(storedNotifications(app).size(), 3u);

    // The download's own time-out (60 s) ends the wait.
    ASSERT_TRUE(app.waitForText("Image installation Error", 80)) << app.viewTree().text;
    EXPECT_TRUE(waitFor(5, [&] { return !app.viewTree().find("Downloading Image..."); }));
    ASSERT_TRUE(app.tap("OK"));
    EXPECT_TRUE(app.close());
}

// An accepted image: downloaded from the stand-in's image host, it becomes the current palette
// with the payload's colours, and the photo tab comes up showing the photo fitted into 320 points.
TEST(EndToEndPush, AnInstalledImageBringsUpThePhotoTabWithItsColoursInTheStrip) {
    const fs::path folder = fs::path(std::getenv("MYVELTORA_HOME")) / "push-image";
    fs::create_directories(folder / "images");
    QImage photo(480, 360, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    ASSERT_TRUE(photo.save(QString::fromStdString((folder / "images" / "5A0C7E2B.png").string()), "PNG"));
    PushStandIn standIn(folder / "images");
    RunningApp app("push-image", {}, {{"MYVELTORA_PUSH_IMAGE_HOST", "127.0.0.1:" + std::to_string(standIn.port)}});
    ASSERT_TRUE(app.start());

    sendWhenRegistered(standIn,
                       R"({"aps":{"alert":"Autumn"},"type":"Images","uuid":"5A0C7E2B","colors":["HC 000-61-7","HC 180-61-7"]})");
    ASSERT_TRUE(app.waitForText("You have received an image from VELTORA")) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Install"));
    ASSERT_TRUE(app.waitForText("Downloading Image...", 10));
    ASSERT_TRUE(waitFor(30, [&] { return !app.viewTree().find("Downloading Image..."); }));
    std::vector<DumpedView> chips;
    ASSERT_TRUE(waitFor(30, [&] {
        chips.clear();
        for (const auto& view : app.viewTree().views)
            if (view.shown && view.className == "CLColorView" && view.y >= 339 && view.y < 436) chips.push_back(view);
        return chips.size() == 2;
    })) << app.viewTree().text;
    const auto tabs = app.viewTree().find("Photo", "UISegmentedControl");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->selected, 1);
    // The two guide colours in the strip, once the chips have settled (the picture waits for them).
    const QImage shot = app.screenshot("push-image-installed");
    const auto ground = app.pointColor(shot, 10, 367);
    const auto first = app.pointColor(shot, chips[0].midX(), chips[0].y + 20);
    const auto second = app.pointColor(shot, chips[1].midX(), chips[1].y + 20);
    EXPECT_NE(first, second);
    EXPECT_NE(first, ground);
    EXPECT_NE(second, ground);
    // The photo on the tab, at its fitted size and in its own colour.
    const auto photoView = app.viewTree().find("", "ColorSelectionImageView");
    ASSERT_TRUE(photoView) << app.viewTree().text;
    EXPECT_EQ(photoView->width, 320);
    EXPECT_EQ(photoView->height, 240);
    const auto shown = app.pointColor(shot, photoView->midX(), photoView->midY());
    EXPECT_NEAR(shown[0], 200, 8);
    EXPECT_NEAR(shown[1], 120, 8);
    EXPECT_NEAR(shown[2], 40, 8);
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
