// The calibration controller served by a running server under a stepped clock, driven by the
// scripted desktop client (`linkprobe calibrate`) in a process of its own and by a raw peer; the
// consent prompt is answered by a timer that presses its button the way a user would.
#include "DeviceLinkFixture.h"
#include "UITestSupport.h"

#include "colormodel/profile/CLProfile.h"
#include "peerscreens/MyVeltoraDisplayProfilingController.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/alerts/AlertView.h"

#include <algorithm>
#include <lcms2.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace mv {
namespace {

using test::near;
using test::pixelAt;
using test::renderView;

struct RecordingDelegate : MyVeltoraDisplayProfilingControllerDelegate {
    std::vector<std::string> calls;
    void displayProfilingControllerDidBegin(MyVeltoraDisplayProfilingController&) override { calls.push_back("begin"); }
    bool stores = true;  // whether the profile is kept
    bool displayProfilingControllerDidReceiveDisplayProfile(MyVeltoraDisplayProfilingController&,
                                                            const std::shared_ptr<CLProfile>&) override {
        calls.push_back("profile");
        return stores;
    }
    void displayProfilingControllerDidFinish(MyVeltoraDisplayProfilingController&) override {
        calls.push_back("finish");
    }
};

// Registers the one controller on every session, as the application does.
struct CalibrationServerDelegate : MVServerDelegate {
    std::shared_ptr<MyVeltoraDisplayProfilingController> controller;
    void serverWillBeginSession(MVServer&, const std::shared_ptr<MVServerSession>& session) override {
        session->setControllerClassInstance(controller, "displaycalibration");
    }
    void serverDidEndSession(MVServer&, const std::shared_ptr<MVServerSession>&) override {}
};

std::string sRGBProfileBytes() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

class DisplayCalibration : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("calibration-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        controller = std::make_shared<MyVeltoraDisplayProfilingController>();
        controller->setDelegate(recorder);
        controller->view();
        serverDelegate->controller = controller;
        server = std::make_shared<MVServer>(std::vector<std::string>{"displaycalibration"});
        server->setDelegate(serverDelegate);
        server->run();
        // Stands in for the user: presses `answer` on the consent prompt once it is up.
        answerer = Timer::scheduledTimer(0.25, true, [this](Timer&) {
            for (auto& panel : AlertPanel::visiblePanels()) {
                if (panel->title() != "Display Calibration" || answer < 0) continue;
                auto* alert = dynamic_cast<UIAlertView*>(panel.get());
                prompts.push_back(alert ? alert->message() : "");
                if (beforeAnswer && !beforeAnswer()) return;
                panel->pressButtonAtIndex(answer);
            }
            // The colour under the top-left corner, away from the information panel, at each change.
            auto fill = controller->view()->backgroundColor();
            if (controller->isInCalibration() && fill != lastFill) {
                lastFill = fill;
                samples.push_back({Clock::current().now().secondsSinceReferenceDate,
                                   pixelAt(renderView(*controller->view(), 1), CGPointMake(5, 5), 1)});
            }
        });
    }
    void TearDown() override {
        answerer->invalidate();
        server->stop();
        std::filesystem::remove_all(dir);
        UITest::TearDown();
    }

    std::string write(const std::string& name, const std::string& contents) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

    // Runs the scripted client to its end while this process serves it; its output and status.
    std::pair<std::string, int> calibrate(const std::string& patches, const std::string& profile) {
        const std::string out = (dir / "out").string();
        const std::string command = std::string(std::getenv("MV_BUILD_DIR")) + "/bin/linkprobe calibrate 127.0.0.1 " +
                                    std::to_string(server->serverSocket()->localPort()) + " --patches " +
                                    write("patches", patches) + " --profile " + write("profile.icc", profile) +
                                    " > " + out + " 2>/dev/null";
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = -1;
        spinStepping([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 0.01);
        std::ifstream in(out);
        return {std::string(std::istreambuf_iterator<char>(in), {}), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    // When a colour was first seen full screen.
    std::optional<double> firstSeen(const QColor& colour) const {
        for (const auto& [time, seen] : samples) {
            if (near(seen, colour, 2)) return time;
        }
        return std::nullopt;
    }

    std::filesystem::path dir;
    std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();
    std::shared_ptr<MyVeltoraDisplayProfilingController> controller;
    std::shared_ptr<CalibrationServerDelegate> serverDelegate = std::make_shared<CalibrationServerDelegate>();
    std::shared_ptr<MVServer> server;
    std::shared_ptr<Timer> answerer;
    int answer = 1;
    std::function<bool()> beforeAnswer;
    std::vector<std::string> prompts;
    std::vector<std::pair<double, QColor>> samples;
    std::shared_ptr<UIColor> lastFill;
};

TEST_F(DisplayCalibration, AcceptedCalibrationShowsEachPatchForASecondAndHandsOverTheProfile) {
    const auto [output, status] = calibrate("255 0 0\n\n127.5 0 0\n", sRGBProfileBytes());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "200\n200\n200\n200\n200\n");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].find(" wants to profile the display, do you accept?"), prompts[0].size() - 45) << prompts[0];
    EXPECT_EQ(prompts[0].rfind("linkprobe calibrate ", 0), 0u) << prompts[0];
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "profile", "finish"}));
    EXPECT_FALSE(controller->isInCalibration());

    // Opaque red, then exactly half of full red, the next patch a second after the first.
    const auto red = firstSeen(QColor(255, 0, 0));
    const auto halfRed = firstSeen(QColor(128, 0, 0));
    ASSERT_TRUE(red && halfRed);
    EXPECT_NEAR(*halfRed - *red, 1.0, 0.26);
    // On a busy machine the calibration's own background may be seen before the first patch;
    // from that patch on, the two patches alone.
    const auto patches = std::find_if(samples.begin(), samples.end(),
                                      [](const auto& sample) { return near(sample.second, QColor(255, 0, 0), 2); });
    EXPECT_EQ(samples.end() - patches, 2);
    EXPECT_EQ(patches->second.alpha(), 255);
}

TEST_F(DisplayCalibration, DeclinedPromptAnswers404AndNothingBegins) {
    answer = 0;
    const auto [output, status] = calibrate("255 0 0\n", sRGBProfileBytes());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "404\n404\n404\n404\n");
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(samples.empty());
}

// Bad input never reaches the delegate: patches with too few arguments, words for numbers,
// profile bytes that are no ICC profile and a body past the server's limit.
TEST_F(DisplayCalibration, BadInputIsRefusedAndNothingIsStored) {
    struct Row {
        const char* name;
        std::string patches;
        std::string profile;
        std::string output;
        int status;
        QColor fill;
    };
    const std::string icc = sRGBProfileBytes();
    const std::vector<Row> rows = {
        {"short patch", "255 0\n", icc, "200\n404\n200\n200\n", 0, {}},
        {"text components", "red 0 0\n", icc, "200\n200\n200\n200\n", 0, QColor(0, 0, 0)},
        {"past the range", "300 -4 nan\ninf 0 -inf\n", icc, "200\n200\n200\n200\n200\n", 0, QColor(255, 0, 0)},
        {"garbage profile", "", "not a colour profile at all", "200\n404\n200\n", 0, {}},
        {"oversized body", "", std::string(size_t(MVServerSession::kMaxBodyLength) + 1, 'x'), "200\n", 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorder->calls.clear();
        samples.clear();
        lastFill.reset();
        const auto [output, status] = calibrate(row.patches, row.profile);
        EXPECT_EQ(output, row.output);
        EXPECT_EQ(status, row.status);
        const bool profileTaken = std::count(recorder->calls.begin(), recorder->calls.end(), "profile") > 0;
        EXPECT_EQ(profileTaken, row.profile == icc);
        if (row.fill.isValid()) {
            EXPECT_TRUE(firstSeen(row.fill).has_value());
        }
        // Every run leaves the controller ready for the next.
        if (controller->isInCalibration()) step(MVServerSession::kExpirationInterval + 1);
        EXPECT_FALSE(controller->isInCalibration());
    }
}

TEST(DisplayCalibrationComponents, AreClampedDecimalNumbers) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"127.5", 127.5}, {"0", 0},   {"300", 255},  {"-4", 0},  {"nan", 0},
        {"inf", 255},     {"-inf", 0}, {"red", 0},   {"12abc", 12}, {"", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(MyVeltoraDisplayProfilingController::patchComponent(text), value) << text;
    }
}

// A raw peer on one connection: its session, and its requests with their replies' status lines.
struct Peer : RawPeer {
    std::string cookie;
    explicit Peer(uint16_t port) : RawPeer(port) { cookie = openSession(); }
    void request(const std::string& path, const std::string& body = {}) {
        send((body.empty() ? "GET " : "POST ") + path + " HTTP/1.1\r\nCookie: " + cookie +
             "\r\nx-myveltora-src-device-name: Studio Mac\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n\r\n" + body);
    }
    // The clock moves on while it is awaited: a patch settles for a second before its reply.
    std::string status() { return statusStepping(0.01); }
};

TEST_F(DisplayCalibration, EachProfileReachesTheDelegateOneNotStoredIsAFailureAndThePeersCloseEndsTheCalibration) {
    Peer peer(server->serverSocket()->localPort());
    peer.request("/displaycalibration/begin");
    EXPECT_EQ(peer.status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(prompts.at(0), "Studio Mac wants to profile the display, do you accept?");
    for (int i = 0; i < 2; ++i) {
        peer.request("/displaycalibration/uploaddisplayprofile", sRGBProfileBytes());
        EXPECT_EQ(peer.status(), "HTTP/1.1 200 OK");
    }
    // A profile the delegate could not store is no success for the peer.
    recorder->stores = false;
    peer.request("/displaycalibration/uploaddisplayprofile", sRGBProfileBytes());
    EXPECT_EQ(peer.status(), "HTTP/1.1 507 Insufficient Storage");
    peer.request("/displaycalibration/displaymessage");
    EXPECT_EQ(peer.status(), "HTTP/1.1 200 OK");
    peer.request("/session/close");
    EXPECT_EQ(peer.status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "profile", "profile", "profile", "finish"}));
    EXPECT_FALSE(controller->isInCalibration());
}

TEST_F(DisplayCalibration, FiveMinutesWithoutARequestEndIt) {
    Peer peer(server->serverSocket()->localPort());
    peer.request("/displaycalibration/begin");
    EXPECT_EQ(peer.status(), "HTTP/1.1 200 OK");
    step(MVServerSession::kExpirationInterval - 10);
    EXPECT_TRUE(controller->isInCalibration());
    step(11);
    EXPECT_FALSE(controller->isInCalibration());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "finish"}));
}

TEST_F(DisplayCalibration, CancelClosesTheSessionAndEndsTheCalibration) {
    Peer peer(server->serverSocket()->localPort());
    peer.request("/displaycalibration/begin");
    EXPECT_EQ(peer.status(), "HTTP/1.1 200 OK");
    controller->cancel();
    EXPECT_FALSE(controller->isInCalibration());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "finish"}));
    // The cancelled session is gone: its cookie opens nothing any more.
    peer.request("/displaycalibration/displaymessage");
    EXPECT_NE(peer.status(), "HTTP/1.1 200 OK");
}

// A running calibration's steps are the beginning session's alone: another session gets 404 and
// changes nothing, and its end does not end the calibration.
TEST_F(DisplayCalibration, OnlyTheSessionThatBeganItTakesItsSteps) {
    Peer desktop(server->serverSocket()->localPort());
    desktop.request("/displaycalibration/begin");
    EXPECT_EQ(desktop.status(), "HTTP/1.1 200 OK");
    Peer other(server->serverSocket()->localPort());
    for (const std::string path : {"/displaycalibration/displaypatch/0/255/0", "/displaycalibration/displaymessage",
                                   "/displaycalibration/uploaddisplayprofile", "/displaycalibration/end"}) {
        other.request(path, path.ends_with("profile") ? sRGBProfileBytes() : std::string());
        EXPECT_EQ(other.status(), "HTTP/1.1 404 Not Found") << path;
    }
    other.request("/session/close");
    EXPECT_EQ(other.status(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(controller->isInCalibration());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin"}));
    desktop.request("/displaycalibration/displaymessage");
    EXPECT_EQ(desktop.status(), "HTTP/1.1 200 OK");
    desktop.request("/displaycalibration/end");
    EXPECT_EQ(desktop.status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "finish"}));
}

// One prompt at a time: a second "begin" while the first waits for the user gets 404 at once.
TEST_F(DisplayCalibration, SecondBeginDuringThePromptIsRefused) {
    Peer first(server->serverSocket()->localPort());
    Peer second(server->serverSocket()->localPort());
    bool sent = false;
    beforeAnswer = [&] {
        if (!sent) second.request("/displaycalibration/begin");
        sent = true;
        second.poll();
        return second.pending().find("\r\n\r\n") != std::string::npos;
    };
    first.request("/displaycalibration/begin");
    EXPECT_EQ(first.status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(second.status(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin"}));
}

}  // namespace
}  // namespace mv
