// Requests of nearby devices over the application's own server on loopback, on the stepped
// clock: palette and CMYK uploads under both controller names, their alerts and answers, the
// time-outs while another request is served inside the waiting loop, and the advertised profile.
#include "../devicelink/DeviceLinkFixture.h"
#include "CarriedPhotoArchives.h"
#include "PeerRequests.h"
#include "HostilePictures.h"
#include "ManyGroupsWebp.h"
#include "LaunchedApp.h"
#include "LogCapture.h"
#include "OwnLoopbackNetwork.h"

#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "shell/UIModalAlertView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace mv {
namespace {

using test::cmykSet;
using test::paletteArchive;
using test::paletteArchiveCarrying;
using test::paletteArchiveWithPhoto;
using test::Peer;
using test::PeerRequests;

TEST_F(PeerRequests, UploadsAreAnsweredByTheirRules) {
    const std::string palette = paletteArchive("Dune");
    const std::string set = cmykSet();
    struct Row {
        std::string path, body;
        std::optional<std::string> sender;
        std::vector<std::pair<std::string, int>> presses;  // alert title, button (absent: left to time out)
        std::string status;
        std::vector<std::string> messages;  // of the alerts shown, in order
    };
    const std::string offer = "Palette Sharing Request", cmyk = "CMYK Sharing Request", current = "CMYK Received";
    const std::vector<Row> rows = {
        {"/device2device/uploadpalette/Dune%2520Dusk", palette, "Anna's phone", {{offer, 1}}, "HTTP/1.1 200 OK",
         {"You have received 'Dune Dusk' from Anna's phone. Do you want to replace your current palette with this new palette?"}},
        {"/rovudicmyk/uploadpalette/Dune", palette, "Anna's phone", {{offer, 1}}, "HTTP/1.1 200 OK",
         {"You have received 'Dune' from Anna's phone. Do you want to replace your current palette with this new palette?"}},
        {"/device2device/uploadpalette", palette, "Ben", {{offer, 0}}, "HTTP/1.1 304 Not Modified",
         {"You have received 'Untitled Palette' from Ben. Do you want to replace your current palette with this new palette?"}},
        {"/device2device/uploadpalette/Dune", palette, "Ben", {}, "HTTP/1.1 304 Not Modified",
         {"You have received 'Dune' from Ben. Do you want to replace your current palette with this new palette?"}},
        {"/device2device/uploadpalette/Dune", "", "Ben", {}, "HTTP/1.1 404 Not Found", {}},
        {"/device2device/uploadpalette/Dune", "no archive at all", "Ben", {}, "HTTP/1.1 404 Not Found", {}},
        {"/device2device/uploadpalette/Dune", palette, std::nullopt, {}, "HTTP/1.1 404 Not Found", {}},
        {"/rovudicmyk/uploaddata/Office.db", set, "Studio Mac", {{cmyk, 1}, {current, 1}}, "HTTP/1.1 200 OK",
         {"Studio Mac wants to share 'Office' with you, do you accept?",
          "You have received 'Office' from Studio Mac. Do you want to use this as your current CMYK?"}},
        {"/device2device/uploaddata", set, "Studio Mac", {{cmyk, 1}, {current, 0}}, "HTTP/1.1 200 OK",
         {"Studio Mac wants to share 'Untitled Rovudi' with you, do you accept?",
          "You have received 'Untitled Rovudi' from Studio Mac. Do you want to use this as your current CMYK?"}},
        {"/rovudicmyk/uploaddata/Press", set, "Studio Mac", {{cmyk, 0}}, "HTTP/1.1 400 Bad Request",
         {"Studio Mac wants to share 'Press' with you, do you accept?"}},
        {"/rovudicmyk/uploaddata/Press", set, "Studio Mac", {}, "HTTP/1.1 400 Bad Request",
         {"Studio Mac wants to share 'Press' with you, do you accept?"}},
        // Names the store must refuse, or that do not decode, are refused before anyone is asked.
        {"/rovudicmyk/uploaddata/..%252F..%252Fpasswd", set, "Studio Mac", {}, "HTTP/1.1 400 Bad Request", {}},
        {"/rovudicmyk/uploaddata/%25ZZ", set, "Studio Mac", {}, "HTTP/1.1 400 Bad Request", {}},
        // Data the store refuses is never answered with 200.
        {"/rovudicmyk/uploaddata/Broken", "not a database", "Studio Mac", {{cmyk, 1}, {current, 1}},
         "HTTP/1.1 400 Bad Request",
         {"Studio Mac wants to share 'Broken' with you, do you accept?",
          "You have received 'Broken' from Studio Mac. Do you want to use this as your current CMYK?"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        step(PeerOfferAllowance::kDeclinedPause);  // past a NO of the row before
        answers.clear();
        seenAlerts.clear();
        for (const auto& [title, button] : row.presses) answers[title].push_back(button);
        const size_t replacedBefore = screen->replacements.size();
        const double before = clock->now().secondsSinceReferenceDate;
        Peer peer(port());
        peer.request(row.path, row.body, row.sender);
        EXPECT_EQ(peer.status(), row.status);
        std::vector<std::string> messages;
        for (const auto& seen : seenAlerts) {
            messages.push_back(seen.message);
            EXPECT_EQ(seen.buttons, (std::vector<std::string>{"NO", "YES"}));
        }
        EXPECT_EQ(messages, row.messages);
        const bool taken = row.status == "HTTP/1.1 200 OK" && row.path.find("uploadpalette") != std::string::npos;
        EXPECT_EQ(screen->replacements.size(), replacedBefore + (taken ? 1 : 0));
        if (row.presses.empty() && !row.messages.empty()) {
            EXPECT_GE(clock->now().secondsSinceReferenceDate - before, 30.0);  // the offer's time-out
        }
    }
    ASSERT_FALSE(screen->replacements.empty());
    EXPECT_EQ(screen->replacements.front()->name(), "Dune");
    const auto store = CMYKController::sharedCMYKController();
    const auto sets = store->allCMYKs();
    EXPECT_EQ(std::set<std::string>(sets.begin(), sets.end()), (std::set<std::string>{"Office", "Untitled Rovudi"}));
    EXPECT_EQ(store->currentCMYK(), "Office");
}

// The peer's texts are cut short so that the question is shown whole. After NO that peer's
// offers are declined at once for a while, other peers' are asked. A photo is read only once its
// palette is taken, at the size kept of it, and the work counts against its sender.
TEST_F(PeerRequests, APeersTextsAreCutShortItsOffersPauseAfterNoAndItsPhotoIsReadWhenTaken) {
    const std::string offer = "Palette Sharing Request", ellipsis = "\xE2\x80\xA6";
    answers[offer] = {0};
    Peer first(port());
    first.request("/device2device/uploadpalette/" + std::string(6000, 'N'), paletteArchive("Dune"), std::string(4000, 'D'));
    EXPECT_EQ(first.status(), "HTTP/1.1 304 Not Modified");
    ASSERT_EQ(seenAlerts.size(), 1u);
    EXPECT_EQ(seenAlerts[0].message, "You have received '" + std::string(23, 'N') + ellipsis + "' from " +
                                         std::string(23, 'D') + ellipsis +
                                         ". Do you want to replace your current palette with this new palette?");
    const struct {
        const char* from;
        std::string path, body;
        std::string status;
        size_t alerts;
    } rows[] = {
        {"127.0.0.1", "/device2device/uploadpalette/Dune", paletteArchive("Dune"), "HTTP/1.1 304 Not Modified", 1},
        {"127.0.0.1", "/rovudicmyk/uploaddata/Press", cmykSet(), "HTTP/1.1 400 Bad Request", 1},
        {"127.0.0.2", "/device2device/uploadpalette/Dune", paletteArchive("Dune"), "HTTP/1.1 304 Not Modified", 2},
    };
    answers[offer] = {0};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.from) + row.path);
        Peer peer(port(), row.from);
        peer.request(row.path, row.body, "Ben");
        EXPECT_EQ(peer.status(), row.status);
        EXPECT_EQ(seenAlerts.size(), row.alerts);
    }
    EXPECT_TRUE(screen->replacements.empty());

    // After the pause: asked again, and taken with its photo read at the size kept.
    step(PeerOfferAllowance::kDeclinedPause);
    answers[offer] = {1};
    Peer later(port());
    later.request("/device2device/uploadpalette/Lagoon", paletteArchiveWithPhoto("Lagoon", 6000, 4000), "Ben");
    EXPECT_EQ(later.status(), "HTTP/1.1 200 OK");
    ASSERT_EQ(screen->replacements.size(), 1u);
    const auto photo = screen->replacements[0]->extractionImage();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), CGSizeMake(480, 320));
    // Its 96 MB of pixels used up the sender's share: its next offer is declined unasked.
    Peer more(port());
    more.request("/device2device/uploadpalette/More", paletteArchive("More"), "Ben");
    EXPECT_EQ(more.status(), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(seenAlerts.size(), 3u);
}

// Every offer answered 304 says why in the log: declined at once, answered NO, left to its
// time-out, and gone from the line before it was asked.
TEST_F(PeerRequests, EveryOfferAnsweredNotModifiedSaysWhyInTheLog) {
    const std::string offer = "Palette Sharing Request", palette = paletteArchive("Dune");
    test::LogCapture log;
    answers[offer] = {0};
    Peer no(port(), "127.0.0.2");
    no.request("/device2device/uploadpalette/Dune", palette, "Nora");
    EXPECT_EQ(no.status(), "HTTP/1.1 304 Not Modified");
    Peer again(port(), "127.0.0.2");
    again.request("/device2device/uploadpalette/Dune", palette, "Nora");
    EXPECT_EQ(again.status(), "HTTP/1.1 304 Not Modified");
    // A question left to its time-out, and an offer that goes while it waits its turn behind it.
    std::unique_ptr<Peer> going;
    onAlert = [&](const test::SeenAlert&) {
        going = std::make_unique<Peer>(port(), "127.0.0.4");
        going->request("/device2device/uploadpalette/Dune", palette, "Gus");
        spinFor(0.05);
        going->close();
    };
    Peer left(port(), "127.0.0.3");
    left.request("/device2device/uploadpalette/Dune", palette, "Lena");
    EXPECT_EQ(left.status(), "HTTP/1.1 304 Not Modified");
    onAlert = nullptr;
    turn();
    const std::string& text = log.text();
    for (const char* line : {"palette from Nora declined: the user said NO",
                             "palette from Nora declined: its last offer was declined or could not be read",
                             "palette from Lena declined: nobody answered in time",
                             "palette from Gus declined: it went before"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
}

// Photos costing far more than their size, carried in palettes taken after YES: each palette is
// taken without its photo, which is refused before any decoder runs or stopped at its reader's
// memory ceiling (the lossless streams of 65,536 groups of codes), and the user is told why.
TEST_F(PeerRequests, APhotoCostingFarMoreThanItsSizeIsLeftOutOfThePaletteTaken) {
    const std::string photos[] = {test::svgDrawing(60000000, true), test::png(10000, 10000, 8, 0),
                                  test::runLengthBmp(9000, 9000), test::animatedGif(10000, 10000, 100000),
                                  test::losslessWebpOfManyGroups(1024, 1024, 65536),
                                  test::lossyWebpWithAlphaOfManyGroups(1024, 1024, 65536)};
    const char* addresses[] = {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14", "127.0.0.15", "127.0.0.16"};
    for (size_t i = 0; i < std::size(photos); ++i) {
        SCOPED_TRACE(i);
        step(PeerOfferAllowance::kDeclinedPause);
        answers["Palette Sharing Request"] = {1};
        answers[kPhotoLeftOutTitle] = {0};
        seenAlerts.clear();
        Peer peer(port(), addresses[i]);
        peer.request("/device2device/uploadpalette/Lagoon", paletteArchiveCarrying("Lagoon", photos[i]), "Ben");
        EXPECT_EQ(peer.status(), "HTTP/1.1 200 OK");
        ASSERT_EQ(screen->replacements.size(), i + 1);
        EXPECT_EQ(screen->replacements[i]->name(), "Lagoon");
        EXPECT_FALSE(screen->replacements[i]->extractionImage());
        ASSERT_TRUE(stepUntil([&] { return seenAlerts.size() == 2; }));
        EXPECT_EQ(seenAlerts[1].title, kPhotoLeftOutTitle);
        const std::string said = "'Lagoon' from Ben was taken without its photo. ";
        EXPECT_EQ(seenAlerts[1].message.rfind(said, 0), 0u) << seenAlerts[1].message;
        EXPECT_GT(seenAlerts[1].message.size(), said.size() + 20) << "it says why";
    }
}

// A palette entry that, as it is read, has the main loop run `meanwhile` and waits until that
// lets it go on: read on the main thread, it would hold the loop until its wait gives up.
struct HeldEntry : CLUserColor {
    static inline std::function<void()> meanwhile;
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool released = false;
    static inline std::atomic<bool> gaveUp = false;
    static inline std::atomic<bool> finished = false;
    static inline std::atomic<int> started = 0;  // reads begun
    static void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        ++started;
        DispatchQueue::main()->async(meanwhile);
        std::unique_lock lock(mutex);
        gaveUp = !changed.wait_for(lock, std::chrono::seconds(10), [] { return released; });
        CLUserColor::initWithCoder(coder);
        finished = true;
    }
};

// A palette of one entry, under `name`: held as it is read while HeldEntry stands for its entries.
std::string oneEntryArchive(const std::string& name) {
    auto palette = CLUserLibrary::create();
    palette->setName(name);
    palette->setUserColors({std::make_shared<CLUserColor>()});
    const Data bytes = KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette));
    return std::string(bytes.begin(), bytes.end());
}

// Reads palette entries as HeldEntry for as long as it lives; lets a held read go and waits for it
// to end before reading them as before.
class HoldingReads {
public:
    explicit HoldingReads(std::function<void()> meanwhile) {
        registerCodingClass<HeldEntry>("CLUserColor");
        HeldEntry::released = false;
        HeldEntry::finished = false;
        HeldEntry::started = 0;
        HeldEntry::meanwhile = std::move(meanwhile);
    }
    ~HoldingReads() {
        HeldEntry::release();
        spinUntil([] { return HeldEntry::finished.load(); }, 15);
        registerCodingClass<CLUserColor>("CLUserColor");
    }
    HoldingReads(const HoldingReads&) = delete;
    HoldingReads& operator=(const HoldingReads&) = delete;
};

TEST_F(PeerRequests, AnArchiveIsReadWhileTheWindowIsServedAndAnUnreadableOnePausesItsSender) {
    const std::string offer = "Palette Sharing Request";
    const std::string palette = paletteArchive("Dune");

    // While the archive is read, the main loop serves other peers: another device's offer, and a
    // calibration's request, take their places in the line and are asked too. Then the reading
    // goes on.
    {
        std::unique_ptr<Peer> other, desktop;
        const HoldingReads holding([&] {
            other = std::make_unique<Peer>(port(), "127.0.0.2");
            other->request("/device2device/uploadpalette/Other", palette, "Ben");
            desktop = std::make_unique<Peer>(port(), "127.0.0.5");
            desktop->request("/displaycalibration/begin", "", "Studio Mac");
            HeldEntry::release();
        });
        answers[offer] = {0, 0};
        answers["Display Calibration"] = {0};
        Peer first(port());
        first.request("/device2device/uploadpalette/Held", oneEntryArchive("Held"), "Anna");
        EXPECT_EQ(first.status(), "HTTP/1.1 304 Not Modified");
        EXPECT_FALSE(HeldEntry::gaveUp) << "the archive was read on the main thread: nothing let it go on";
        ASSERT_TRUE(other && desktop);
        EXPECT_EQ(other->status(), "HTTP/1.1 304 Not Modified");
        EXPECT_EQ(desktop->status(), "HTTP/1.1 404 Not Found");
    }
    // All are asked, in their turns: the two reads race once the held one is let go.
    ASSERT_EQ(seenAlerts.size(), 3u);
    std::string asked;
    for (const auto& seen : seenAlerts) asked += seen.message + "\n";
    EXPECT_NE(asked.find("'Held' from Anna"), std::string::npos) << asked;
    EXPECT_NE(asked.find("'Other' from Ben"), std::string::npos) << asked;
    EXPECT_NE(asked.find("Studio Mac wants to profile the display"), std::string::npos) << asked;
    seenAlerts.clear();

    // An archive that cannot be read pauses its sender's network as a NO does; others are asked.
    step(PeerOfferAllowance::kDeclinedPause);
    const struct {
        const char* from;
        std::string body;
        std::string status;
        size_t alerts;
    } rows[] = {
        {"127.0.0.3", "no archive at all", "HTTP/1.1 404 Not Found", 0},
        {"127.0.0.3", palette, "HTTP/1.1 304 Not Modified", 0},
        {"127.0.0.4", palette, "HTTP/1.1 304 Not Modified", 1},
    };
    answers[offer] = {0};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from + (" " + row.status));
        Peer peer(port(), row.from);
        peer.request("/device2device/uploadpalette/Dune", row.body, "Mallory");
        EXPECT_EQ(peer.status(), row.status);
        EXPECT_EQ(seenAlerts.size(), row.alerts);
    }
    step(PeerOfferAllowance::kDeclinedPause);
    answers[offer] = {1};
    Peer later(port(), "127.0.0.3");
    later.request("/device2device/uploadpalette/Dune", palette, "Mallory");
    EXPECT_EQ(later.status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(seenAlerts.size(), 2u);
}

// A quit (the window closed, an end signal) ends whatever a request waits for, inside the
// application's own loop as the program runs: its archive's read (left to its thread, the offer
// declined), the user's answer (the question goes as declined), its photo after YES (the palette
// is taken without it), the calibration's question (declined). The loop waits again after it.
TEST_F(PeerRequests, AQuitEndsEveryWaitOfARequestAtOnceAndKeepsWhatWasTaken) {
    const std::string offer = "Palette Sharing Request", calibration = "Display Calibration";
    const auto quit = [] { QCoreApplication::quit(); };
    // The reply's status line to a request sent from inside the application's loop.
    const auto sendInsideTheLoop = [&](const char* from, const std::string& path, const std::string& body) {
        std::string status;
        // Shown as the program's window is: the quit closes it, and Qt posts another quit as it does.
        QWindow window;
        window.show();
        QTimer::singleShot(0, [&] {
            Peer peer(port(), from);
            peer.request(path, body, "Anna");
            status = peer.status();
            QCoreApplication::exit();  // where no quit came
        });
        EXPECT_EQ(RunLoop::main().runApplicationLoop(), 0);
        // That quit, delivered after the loop, ends nothing: what waits in a loop of Qt's own
        // then (the keychain's job at exit) waits for its end.
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(RunLoop::main().isEnding());
        QEventLoop later;
        QTimer::singleShot(10, &later, [&] { later.exit(1); });
        EXPECT_EQ(later.exec(), 1) << "ended by Qt's quit state";
        return status;
    };
    {
        const HoldingReads holding(quit);
        EXPECT_EQ(sendInsideTheLoop("127.0.0.2", "/device2device/uploadpalette/Held", oneEntryArchive("Held")),
                  "HTTP/1.1 304 Not Modified");
        EXPECT_FALSE(HeldEntry::finished) << "the answer waited for the read";
    }
    EXPECT_TRUE(seenAlerts.empty());

    // Each question is up when the quit comes, in the pass after it came up; YES was pressed as
    // it came, before the photo's read.
    onAlert = [&](const test::SeenAlert&) { RunLoop::main().performAfterDelay(this, "quit", quit, 0); };
    const struct {
        const char* from;
        std::string path, body;
        std::deque<int> presses;
        std::string status;
    } rows[] = {
        {"127.0.0.3", "/device2device/uploadpalette/Dune", paletteArchive("Dune"), {}, "HTTP/1.1 304 Not Modified"},
        {"127.0.0.4", "/device2device/uploadpalette/Lagoon", paletteArchiveWithPhoto("Lagoon", 60, 40), {1}, "HTTP/1.1 200 OK"},
        {"127.0.0.5", "/displaycalibration/begin", "", {}, "HTTP/1.1 404 Not Found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        step(PeerOfferAllowance::kDeclinedPause);  // past the question before, left unanswered
        answers[offer] = row.presses;
        EXPECT_EQ(sendInsideTheLoop(row.from, row.path, row.body), row.status);
    }
    std::vector<std::string> titles;
    for (const auto& seen : seenAlerts) titles.push_back(seen.title);
    EXPECT_EQ(titles, (std::vector<std::string>{offer, offer, calibration}));
    EXPECT_TRUE(AlertPanel::visiblePanels().empty());
    ASSERT_EQ(screen->replacements.size(), 1u);
    EXPECT_EQ(screen->replacements[0]->name(), "Lagoon");
    EXPECT_FALSE(screen->replacements[0]->extractionImage());
    EXPECT_FALSE(delegate->isProfilingDisplay());
}

// Offers and calibration requests from ever new addresses, one at a time, while the user answers
// NO, or every other one nothing: whoever sends them, at most three questions in any minute, none
// for a while after one went unanswered, and questions again once a minute has passed.
TEST_F(PeerRequests, AFloodFromManyAddressesShowsAtMostThreeQuestionsAMinute) {
    const std::string palette = paletteArchive("Flood");
    for (const bool leftUnanswered : {false, true}) {
        SCOPED_TRACE(leftUnanswered ? "every other left unanswered" : "all answered NO");
        step(2 * PeerOfferAllowance::kDeclinedQuestionsWindow);  // the run before is forgotten
        seenAlerts.clear();
        std::vector<double> asked;  // when each question came up
        const double start = clock->now().secondsSinceReferenceDate;
        onAlert = [&](const test::SeenAlert& seen) {
            asked.push_back(clock->now().secondsSinceReferenceDate - start);
            if (!leftUnanswered || seenAlerts.size() % 2 == 1) answers[seen.title].push_back(0);
        };
        for (int i = 0; clock->now().secondsSinceReferenceDate - start < 150; ++i) {
            Peer peer(port(), ("127.0." + std::to_string(leftUnanswered ? 3 : 2) + "." + std::to_string(1 + i % 250)).c_str());
            const bool calibration = i % 3 == 2;
            if (calibration) peer.request("/displaycalibration/begin", "", "Mallory");
            else peer.request("/device2device/uploadpalette/Flood", palette, "Mallory");
            EXPECT_EQ(peer.status(), calibration ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 304 Not Modified");
            step(1);
        }
        onAlert = nullptr;
        std::string times;
        for (const double time : asked) times += std::to_string(time) + " ";
        ASSERT_GE(asked.size(), 4u) << times;
        for (size_t i = 0; i + 3 < asked.size(); ++i) EXPECT_GE(asked[i + 3] - asked[i], 60.0) << times;
        // The second, fourth... were left to time out (30 s): the next came 30 s after that at the soonest.
        for (size_t i = 1; leftUnanswered && i + 1 < asked.size(); i += 2) EXPECT_GE(asked[i + 1] - asked[i], 60.0) << times;
    }
    EXPECT_TRUE(screen->replacements.empty());
}

TEST_F(PeerRequests, ASecondRequestIsServedWhileAnOfferWaitsAndAClosedWaiterIsDropped) {
    const uint16_t listening = port();
    Peer waiting(listening);
    std::string secondStatus;
    onAlert = [&](const test::SeenAlert& seen) {
        if (seen.title != "Palette Sharing Request" || !secondStatus.empty()) return;
        // Inside the offer's wait: the waiting device gives up and closes its connection, and
        // another device's CMYK offer is served (and times out) meanwhile.
        waiting.close();
        Peer second(listening);
        second.request("/rovudicmyk/uploaddata/Press", cmykSet(), "Studio Mac");
        secondStatus = second.status();
    };
    waiting.request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Ben");
    ASSERT_TRUE(stepUntil([&] { return AlertPanel::visiblePanels().empty() && !secondStatus.empty(); }, 2000));
    EXPECT_EQ(secondStatus, "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(screen->replacements.empty());
    turn();
    // Nothing is left of either connection or their sessions.
    EXPECT_EQ(delegate->server()->unsessionedConnectionCount(), 0u);
    EXPECT_EQ(delegate->server()->sessionCount(), 0u);
}

TEST_F(PeerRequests, UploadsWhileAConsentAlertIsUpAreDeclinedAtOnceNeverStacked) {
    const uint16_t listening = port();
    const std::string palette = paletteArchive("Burst"), set = cmykSet();
    // Ten uploads and a calibration "begin" in a burst while the first palette's offer is up, then
    // a palette while the display calibration asks: each is answered as declined without an alert
    // of its own.
    std::vector<std::string> statuses;
    size_t alertsUp = 0;
    bool burstSent = false, calibrationAsked = false;
    onAlert = [&](const test::SeenAlert& seen) {
        if (seen.title == "Palette Sharing Request" && !burstSent) {
            burstSent = true;
            std::vector<std::unique_ptr<Peer>> burst;
            for (int i = 0; i < 10; ++i) {
                burst.push_back(std::make_unique<Peer>(listening));
                if (i % 2 == 0)
                    burst.back()->request("/device2device/uploadpalette/Burst" + std::to_string(i), palette, "Ben");
                else
                    burst.back()->request("/rovudicmyk/uploaddata/Set" + std::to_string(i), set, "Studio Mac");
            }
            // The desktop program's calibration "begin" is no exception: no prompt over the offer.
            burst.push_back(std::make_unique<Peer>(listening));
            burst.back()->request("/displaycalibration/begin", "", "Studio Mac");
            for (auto& peer : burst) statuses.push_back(peer->status());
            alertsUp = AlertPanel::visiblePanels().size();
            answers[seen.title].push_back(1);
        } else if (seen.title == "Display Calibration" && !calibrationAsked) {
            calibrationAsked = true;
            Peer during(listening, "127.0.0.3");
            during.request("/device2device/uploadpalette/During", palette, "Ben");
            statuses.push_back(during.status());
            answers[seen.title].push_back(0);
        }
    };
    Peer first(listening);
    first.request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Ben");
    EXPECT_EQ(first.status(), "HTTP/1.1 200 OK");
    Peer desktop(listening);
    desktop.request("/displaycalibration/begin", "", "Studio Mac");
    EXPECT_EQ(desktop.status(), "HTTP/1.1 404 Not Found");

    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(i % 2 == 0 ? "HTTP/1.1 304 Not Modified" : "HTTP/1.1 400 Bad Request");
    expected.push_back("HTTP/1.1 404 Not Found");
    expected.push_back("HTTP/1.1 304 Not Modified");
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(alertsUp, 1u);
    std::vector<std::string> titles;
    for (const auto& seen : seenAlerts) titles.push_back(seen.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Palette Sharing Request", "Display Calibration"}));
    ASSERT_EQ(screen->replacements.size(), 1u);
    EXPECT_EQ(screen->replacements.front()->name(), "Dune");
    const auto sets = CMYKController::sharedCMYKController()->allCMYKs();
    EXPECT_EQ(std::count_if(sets.begin(), sets.end(), [](const std::string& name) { return name.starts_with("Set"); }), 0);
}

// The session behind a question ends while the question is up: the window is minimised (the
// server stops, and runs again on its port as the window is shown again), or the peer goes. The
// question goes with it at once and the peer still there gets its decline at once, for each kind
// of question; nothing of the request is taken or begun, but a CMYK set already accepted is kept
// (not made current) when its second question goes.
TEST_F(PeerRequests, AQuestionGoesWithItsSessionAndThePeerIsDeclinedAtOnce) {
    UIApplication& application = UIApplication::sharedApplication();
    application.becomeActive();
    const uint16_t listening = port();
    const std::string offer = "Palette Sharing Request", cmyk = "CMYK Sharing Request", current = "CMYK Received";
    const std::string palette = paletteArchive("Dune"), set = cmykSet();
    const auto store = CMYKController::sharedCMYKController();
    const auto setsBefore = store->allCMYKs();
    std::set<std::string> kept(setsBefore.begin(), setsBefore.end());
    for (const bool minimised : {true, false}) {
        const std::string keptName = minimised ? "Kept" : "KeptToo";
        const struct {
            std::string path, body;
            std::string endsDuring;  // the question up when the session ends
            std::string status;      // the peer's answer, where it is still there
        } rows[] = {
            {"/device2device/uploadpalette/Dune", palette, offer, "HTTP/1.1 304 Not Modified"},
            {"/rovudicmyk/uploaddata/Press", set, cmyk, "HTTP/1.1 400 Bad Request"},
            {"/rovudicmyk/uploaddata/" + keptName, set, current, "HTTP/1.1 200 OK"},
            {"/displaycalibration/begin", "", "Display Calibration", "HTTP/1.1 404 Not Found"},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE((minimised ? "minimised: " : "peer gone: ") + row.path);
            step(PeerOfferAllowance::kDeclinedPause);  // past the question before, left unanswered
            answers.clear();
            if (row.endsDuring == current) answers[cmyk] = {1};
            Peer peer(listening, "127.0.0.2");
            double endedAt = -1;
            onAlert = [&](const test::SeenAlert& seen) {
                if (seen.title != row.endsDuring || endedAt >= 0) return;
                endedAt = clock->now().secondsSinceReferenceDate;
                if (!minimised) {
                    peer.close();
                    return;
                }
                application.enterBackground();
                application.enterForeground();
                application.becomeActive();
            };
            peer.request(row.path, row.body, "Anna");
            if (minimised) EXPECT_EQ(peer.status(), row.status);
            else EXPECT_TRUE(stepUntil([&] { return endedAt >= 0 && !UIModalAlertView::isAnyWaiting(); }));
            ASSERT_GE(endedAt, 0) << "the question never came up";
            // A set accepted is read on a worker, on the machine's clock, before its sender is
            // answered: only its question must have gone at once.
            if (row.endsDuring == current) {
                EXPECT_TRUE(stepUntil([&] { return !store->isCopyingStoredSets() && std::ranges::count(store->allCMYKs(), keptName) == 1; }));
            } else {
                EXPECT_LT(clock->now().secondsSinceReferenceDate - endedAt, 2.0) << "the question waited for its time-out";
            }
            EXPECT_TRUE(AlertPanel::visiblePanels().empty());
            EXPECT_FALSE(delegate->isProfilingDisplay());
            EXPECT_EQ(port(), listening);
        }
        kept.insert(keptName);
    }
    onAlert = nullptr;
    EXPECT_TRUE(screen->replacements.empty());
    const auto sets = store->allCMYKs();
    EXPECT_EQ(std::set<std::string>(sets.begin(), sets.end()), kept);
    EXPECT_NE(store->currentCMYK(), "Kept");
    EXPECT_NE(store->currentCMYK(), "KeptToo");
    application.enterBackground();
}

// Devices that ask and go as soon as their question is up, each from an address of its own: each
// is asked, each pauses only its own address, nobody counts as having declined, and the next
// question of a new device waits a few seconds after each withdrawn one, so that they cannot
// keep one flashing. Another device asking a second later reaches the user; one
// that goes while its question waits its turn is never asked and charges nobody. A calibration's
// question withdrawn is no different.
TEST_F(PeerRequests, AWithdrawnQuestionPausesOnlyItsPeerAndTheNextWaitsTheLongerTheMoreWent) {
    const std::string offer = "Palette Sharing Request", calibration = "Display Calibration";
    const std::string palette = paletteArchive("Dune");
    std::vector<double> shown;  // when each question came up
    std::unique_ptr<Peer> asking;
    bool goesWhenAsked = true;
    onAlert = [&](const test::SeenAlert&) {
        shown.push_back(clock->now().secondsSinceReferenceDate);
        if (goesWhenAsked) asking->close();
    };
    // The status the device got, "gone" when it went first; once its request is done with.
    const auto ask = [&](const char* from, const std::string& path, const std::string& body) {
        asking = std::make_unique<Peer>(port(), from);
        asking->request(path, body, "Mallory");
        std::string status;
        EXPECT_TRUE(stepUntil([&] {
            if (delegate->server()->sessionCount() == 0) return !(status = "gone").empty();
            asking->poll();
            const std::string& head = asking->pending();
            if (head.find("\r\n\r\n") == std::string::npos) return false;
            status = head.substr(0, head.find("\r\n"));
            return true;
        }, 2000));
        return status;
    };
    const char* withdrawing[] = {"127.0.0.21", "127.0.0.22", "127.0.0.23"};
    for (size_t i = 0; i < std::size(withdrawing); ++i) {
        SCOPED_TRACE(withdrawing[i]);
        EXPECT_EQ(ask(withdrawing[i], "/device2device/uploadpalette/Dune", palette), "gone");
        ASSERT_EQ(shown.size(), i + 1) << "not asked";
        if (i > 0) {
            EXPECT_GE(shown[i] - shown[i - 1], PeerOfferAllowance::kNewPeerWithdrawnWait);
        }
    }
    // Asked a second later, it waits out the third second after the last withdrawal; one that
    // goes while it waits is never asked.
    step(1);
    bool waitedWhenGone = false;
    auto goes = Timer::scheduledTimer(1, false, [&](Timer&) {
        waitedWhenGone = !UIModalAlertView::isAnyWaiting();
        asking->close();
    });
    EXPECT_EQ(ask("127.0.0.24", "/device2device/uploadpalette/Dune", palette), "gone");
    goes->invalidate();
    EXPECT_TRUE(waitedWhenGone);
    EXPECT_EQ(shown.size(), 3u);
    goesWhenAsked = false;
    answers[offer] = {1};
    EXPECT_EQ(ask("127.0.0.25", "/device2device/uploadpalette/Dune", palette), "HTTP/1.1 200 OK");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_GE(shown[3] - shown[2], PeerOfferAllowance::kNewPeerWithdrawnWait);
    EXPECT_LT(shown[3] - shown[2], PeerOfferAllowance::kNewPeerWithdrawnWait + 1.5) << "the one never asked counted";
    EXPECT_EQ(screen->replacements.size(), 1u);

    // The one never asked is asked at once; those that went are not, for a while.
    answers[offer] = {0};
    EXPECT_EQ(ask("127.0.0.24", "/device2device/uploadpalette/Dune", palette), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_EQ(ask("127.0.0.21", "/device2device/uploadpalette/Dune", palette), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(shown.size(), 5u);

    // A calibration's question withdrawn: the next device is asked after the first moment.
    goesWhenAsked = true;
    EXPECT_EQ(ask("127.0.0.26", "/displaycalibration/begin", ""), "gone");
    goesWhenAsked = false;
    answers[offer] = {0};
    EXPECT_EQ(ask("127.0.0.27", "/device2device/uploadpalette/Dune", palette), "HTTP/1.1 304 Not Modified");
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_GE(shown[6] - shown[5], PeerOfferAllowance::kFirstWithdrawnWait);
    std::vector<std::string> titles;
    for (const auto& seen : seenAlerts) titles.push_back(seen.title);
    EXPECT_EQ(titles, (std::vector<std::string>{offer, offer, offer, offer, offer, calibration, offer}));
}

// An offer waiting its turn (the moment after a withdrawn question), nothing asked meanwhile,
// when the window is minimised: its session ends with the server's stop while its connection
// stays, and its peer is declined at once, told that the connection closes, not once the wait
// would have been over.
TEST_F(PeerRequests, AnOfferWaitingItsTurnIsDeclinedAtOnceWhenItsSessionEnds) {
    UIApplication& application = UIApplication::sharedApplication();
    application.becomeActive();
    const std::string palette = paletteArchive("Dune");
    auto going = std::make_unique<Peer>(port(), "127.0.0.21");
    onAlert = [&](const test::SeenAlert&) { going->close(); };
    going->request("/device2device/uploadpalette/Dune", palette, "Mallory");
    ASSERT_TRUE(stepUntil([&] { return seenAlerts.size() == 1 && !UIModalAlertView::isAnyWaiting(); }));
    onAlert = nullptr;
    Peer waiting(port(), "127.0.0.22");
    waiting.request("/device2device/uploadpalette/Dune", palette, "Anna");
    spinFor(0.5);  // its archive is read meanwhile: it is ready, and waits its turn
    const double stoppedAt = clock->now().secondsSinceReferenceDate;
    application.enterBackground();
    EXPECT_EQ(waiting.status(), "HTTP/1.1 304 Not Modified");
    EXPECT_LT(clock->now().secondsSinceReferenceDate - stoppedAt, PeerOfferAllowance::kNewPeerWithdrawnWait / 2);
    EXPECT_TRUE(waiting.waitForClose());
    EXPECT_EQ(seenAlerts.size(), 1u);
    application.enterForeground();
    application.becomeActive();
    application.enterBackground();
}

// Addresses that ask and go in turn keep an offer waiting its turn. Another device asking
// meanwhile waits beside it rather than being declined, and is asked after it once the wait
// after its withdrawal is over; a second offer from a network already waiting is declined at once; one
// that goes while waiting in the line is never asked and charges nobody.
TEST_F(PeerRequests, AnOfferWaitingItsTurnKeepsNoOtherDeviceFromBeingAsked) {
    const std::string offer = "Palette Sharing Request";
    const std::string palette = paletteArchive("Dune");
    std::vector<std::pair<std::string, double>> shown;  // whose question came up, when
    std::unique_ptr<Peer> mallory;
    onAlert = [&](const test::SeenAlert& seen) {
        std::string from = "Mallory";
        for (const char* name : {"Anna", "Carl"})
            if (seen.message.find(name) != std::string::npos) from = name;
        shown.emplace_back(from, clock->now().secondsSinceReferenceDate);
        if (from == "Mallory") mallory->close();
        else answers[offer] = {from == "Anna" ? 1 : 0};
    };
    Peer anna(port(), "127.0.0.40"), annaAgain(port(), "127.0.0.40"), carl(port(), "127.0.0.41");
    const auto malloryAsks = [&](const char* from) {
        mallory = std::make_unique<Peer>(port(), from);
        mallory->request("/device2device/uploadpalette/Dune", palette, "Mallory");
    };
    for (const char* from : {"127.0.0.31", "127.0.0.32"}) {
        malloryAsks(from);
        EXPECT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 3; })) << from;
    }
    // The third waits its few seconds; meanwhile Carl asks and goes, Anna asks, and asks again.
    std::vector<std::shared_ptr<Timer>> meanwhile;
    const auto at = [&](double seconds, std::function<void()> act) {
        meanwhile.push_back(Timer::scheduledTimer(seconds, false, [act](Timer&) { act(); }));
    };
    at(0.5, [&] { carl.request("/device2device/uploadpalette/Dune", palette, "Carl"); });
    at(0.75, [&] { anna.request("/device2device/uploadpalette/Dune", palette, "Anna"); });
    at(1, [&] { annaAgain.request("/device2device/uploadpalette/Dune", palette, "Anna"); });
    at(1.5, [&] { carl.close(); });
    malloryAsks("127.0.0.33");
    EXPECT_EQ(anna.status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(annaAgain.status(), "HTTP/1.1 304 Not Modified");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2].first, "Mallory");
    EXPECT_EQ(shown[3].first, "Anna");
    EXPECT_GE(shown[3].second - shown[2].second, PeerOfferAllowance::kNewPeerWithdrawnWait);
    EXPECT_EQ(screen->replacements.size(), 1u);
    // Carl's network was not paused: asked at once.
    Peer carlAgain(port(), "127.0.0.41");
    carlAgain.request("/device2device/uploadpalette/Dune", palette, "Carl");
    EXPECT_EQ(carlAgain.status(), "HTTP/1.1 304 Not Modified");
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[4].first, "Carl");
}

// Archives are read one at a time: of four devices' offers one is read while the others wait
// their turn. Two of those waiting go before their turn: they are never read, and their networks
// are paused as an unreadable archive's is, while the other two are read and asked and another
// device after them.
TEST_F(PeerRequests, ArchivesAreReadOneAtATimeAndOnesWhoseSendersWentUnreadPauseTheirNetworks) {
    const std::string offer = "Palette Sharing Request";
    std::vector<std::unique_ptr<Peer>> peers;
    {
        const HoldingReads holding([] {});
        for (int i = 0; i < 4; ++i) {
            peers.push_back(std::make_unique<Peer>(port(), ("127.0.0." + std::to_string(2 + i)).c_str()));
            peers.back()->request("/device2device/uploadpalette/Held", oneEntryArchive("Held"), "Anna");
        }
        const int atOnce = int(PeerQuestionLine::kMostReadsAtOnce);
        ASSERT_TRUE(spinUntil([&] { return HeldEntry::started == atOnce; }, 20));
        spinFor(0.2);  // time enough for a read that should wait to begin
        EXPECT_EQ(HeldEntry::started, atOnce);
        peers[2]->close();
        peers[3]->close();
        ASSERT_TRUE(spinUntil([&] { return delegate->server()->sessionCount() == 2; }));
        turn();
        answers[offer] = {0, 0};
    }
    EXPECT_EQ(peers[0]->status(), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(peers[1]->status(), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(HeldEntry::started, int(PeerQuestionLine::kMostReadsAtOnce)) << "an archive whose sender had gone was read";
    EXPECT_EQ(seenAlerts.size(), 2u);
    const struct {
        const char* from;
        size_t alerts;
    } rows[] = {{"127.0.0.4", 2}, {"127.0.0.5", 2}, {"127.0.0.6", 3}};
    answers[offer] = {0};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from);
        Peer peer(port(), row.from);
        peer.request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Anna");
        EXPECT_EQ(peer.status(), "HTTP/1.1 304 Not Modified");
        EXPECT_EQ(seenAlerts.size(), row.alerts);
    }
}

// A sender that goes before its archive is read and offers again from the same address in the
// same moment, its going and its new offer taken in one pass of the loop, before the line has
// looked at what waits: its network is paused before the new offer is judged, so the new one is
// declined at once, not left waiting for a read.
TEST_F(PeerRequests, ASenderThatWentUnreadAndOffersAgainInTheSameMomentIsDeclinedAtOnce) {
    const std::string offer = "Palette Sharing Request";
    std::vector<std::unique_ptr<Peer>> reading;
    const HoldingReads holding([] {});
    for (int i = 0; i < int(PeerQuestionLine::kMostReadsAtOnce); ++i) {
        reading.push_back(std::make_unique<Peer>(port(), ("127.0.0." + std::to_string(2 + i)).c_str()));
        reading.back()->request("/device2device/uploadpalette/Held", oneEntryArchive("Held"), "Anna");
    }
    ASSERT_TRUE(spinUntil([&] { return HeldEntry::started == int(PeerQuestionLine::kMostReadsAtOnce); }, 20));
    Peer going(port(), "127.0.0.9");
    going.request("/device2device/uploadpalette/Held", oneEntryArchive("Held"), "Mallory");
    // Its request taken (no connection waits for a head), its archive waits for a read.
    ASSERT_TRUE(spinUntil([&] { return delegate->server()->unsessionedConnectionCount() == 0; }));
    spinFor(0.2);
    Peer again(port(), "127.0.0.9");
    going.close();
    again.request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Mallory");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both are in before the pass
    RunLoop::main().runOnceBeforeDate(clock->now());
    EXPECT_EQ(again.readReply().substr(0, 26), "HTTP/1.1 304 Not Modified\r") << "the new offer waited for a read";
    answers[offer] = {0, 0};
}

// The main thread's stack as far as it has grown, in kB.
long mainStackKilobytes() {
    std::ifstream maps("/proc/self/smaps");
    bool stack = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.find(" [stack]") != std::string::npos) stack = true;
        else if (stack && line.starts_with("Size:")) return std::atol(line.c_str() + 5);
    }
    return -1;
}

// One offer kept waiting its turn (the moment after a withdrawn question) while thousands come
// from ever other addresses, each closing the one before: no request waits inside another's, so
// the main thread's stack stays as it was, and once the wait is over the first is asked and its
// YES answered at once, the last after it.
TEST_F(PeerRequests, ThousandsOfOffersEachClosingTheOneBeforeWaitInsideNoOther) {
    const std::string offer = "Palette Sharing Request", palette = paletteArchive("Dune");
    std::unique_ptr<Peer> going = std::make_unique<Peer>(port(), "127.0.4.1");
    onAlert = [&](const test::SeenAlert& seen) {
        if (seen.message.find("Mallory") != std::string::npos && going) going->close();
    };
    going->request("/device2device/uploadpalette/Dune", palette, "Mallory");
    ASSERT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 0; }));
    const long stackBefore = mainStackKilobytes();
    Peer first(port(), "127.0.4.2");
    first.request("/device2device/uploadpalette/First", palette, "Anna");
    std::unique_ptr<Peer> previous;
    const int offers = 3000;
    for (int i = 0; i < offers; ++i) {
        const std::string from = "127.0." + std::to_string(5 + i / 250) + "." + std::to_string(1 + i % 250);
        auto next = std::make_unique<Peer>(port(), from.c_str());
        next->request("/device2device/uploadpalette/Flood", palette, "Mallory" + std::to_string(i));
        if (previous) previous->close();
        previous = std::move(next);
    }
    EXPECT_LT(mainStackKilobytes() - stackBefore, 1024) << "requests waited inside each other";
    EXPECT_LE(delegate->server()->sessionCount(), 3u);
    EXPECT_EQ(seenAlerts.size(), 1u);
    // The wait is over: the first is asked, then the last.
    onAlert = nullptr;
    answers[offer] = {1, 0};
    double shown = -1;
    onAlert = [&](const test::SeenAlert&) { if (shown < 0) shown = clock->now().secondsSinceReferenceDate; };
    EXPECT_EQ(first.status(), "HTTP/1.1 200 OK");
    EXPECT_LT(clock->now().secondsSinceReferenceDate - shown, 1.0) << "the YES was answered late";
    EXPECT_EQ(previous->status(), "HTTP/1.1 304 Not Modified");
    ASSERT_EQ(seenAlerts.size(), 3u);
    EXPECT_NE(seenAlerts[1].message.find("'First' from Anna"), std::string::npos);
    EXPECT_NE(seenAlerts[2].message.find("from Mallory" + std::to_string(offers - 1)), std::string::npos);
}

// Addresses that keep the line full and withdraw each question as it is shown, beside a device
// whose questions are answered YES and that offers every 3 s: nearly all its offers reach the
// user, each answered as soon as the YES comes, and no question flashes more often than the wait
// for new peers after a withdrawn one allows.
TEST_F(PeerRequests, AnAnsweredPeerIsNotHeldBehindAddressesThatKeepTheLineFullAndWithdraw) {
    const std::string offer = "Palette Sharing Request", palette = paletteArchive("Dune");
    for (const int addresses : {5, 12}) {
        SCOPED_TRACE(addresses);
        step(2 * PeerOfferAllowance::kDeclinedQuestionsWindow);  // the run before is forgotten
        struct Attacker {
            std::string from, name;
            std::unique_ptr<Peer> peer;
            double nextTry = 0;
        };
        std::vector<Attacker> attackers;
        for (int i = 0; i < addresses; ++i)
            attackers.push_back({"127.0.6." + std::to_string(addresses + i), "Mallory" + std::to_string(i), nullptr, 0});
        struct GoodOffer {
            double sent, shown = -1, answered = -1;
            std::string status;
        };
        std::vector<GoodOffer> goods;
        std::unique_ptr<Peer> good;
        std::vector<double> flashes;
        onAlert = [&](const test::SeenAlert& seen) {
            const double now = clock->now().secondsSinceReferenceDate;
            if (seen.message.find("from Good") != std::string::npos) {
                goods.back().shown = now;
                answers[offer].push_back(1);
                return;
            }
            for (auto& attacker : attackers)
                if (attacker.peer && seen.message.find("from " + attacker.name + ".") != std::string::npos) {
                    attacker.peer.reset();  // withdrawn as it shows
                    flashes.push_back(now);
                }
        };
        const double start = clock->now().secondsSinceReferenceDate;
        double nextGood = start;
        while (clock->now().secondsSinceReferenceDate - start < 180) {
            const double now = clock->now().secondsSinceReferenceDate;
            for (auto& attacker : attackers) {
                if (attacker.peer) {
                    attacker.peer->poll();
                    if (attacker.peer->pending().find("\r\n\r\n") != std::string::npos) attacker.peer.reset();
                    if (!attacker.peer) attacker.nextTry = now + 0.5;
                }
                if (!attacker.peer && now >= attacker.nextTry) {
                    attacker.peer = std::make_unique<Peer>(port(), attacker.from.c_str());
                    attacker.peer->request("/device2device/uploadpalette/Dune", palette, attacker.name);
                }
            }
            if (good) {
                good->poll();
                if (const size_t end = good->pending().find("\r\n"); good->pending().find("\r\n\r\n") != std::string::npos) {
                    goods.back().status = good->pending().substr(0, end);
                    goods.back().answered = clock->now().secondsSinceReferenceDate;
                    good.reset();
                }
            }
            if (!good && now >= nextGood) {
                good = std::make_unique<Peer>(port(), "127.0.6.1");
                goods.push_back({clock->now().secondsSinceReferenceDate, -1, -1, {}});
                good->request("/device2device/uploadpalette/Good", palette, "Good");
                nextGood = std::max(nextGood + 3, now);
            }
            step(0.05);
            spinFor(0.001);
        }
        onAlert = nullptr;
        size_t finished = 0, shown = 0;
        for (const auto& offered : goods) {
            if (offered.answered < 0) continue;
            ++finished;
            if (offered.shown < 0) continue;
            ++shown;
            EXPECT_EQ(offered.status, "HTTP/1.1 200 OK");
            EXPECT_LT(offered.answered - offered.shown, 1.0) << "YES answered late";
        }
        EXPECT_GE(finished, 40u);
        EXPECT_GE(shown * 4, finished * 3) << shown << " of " << finished << " shown";
        EXPECT_GE(flashes.size(), 1u) << "no attacker was ever asked";
        for (size_t i = 1; i < flashes.size(); ++i)
            EXPECT_GE(flashes[i] - flashes[i - 1], PeerOfferAllowance::kNewPeerWithdrawnWait - 0.1);
        attackers.clear();
        good.reset();
        ASSERT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 0; }));
    }
}

// Sixteen addresses offer, over and over, each withdrawing its offer 1.5 s after sending it, and
// the user answers each of their questions NO. A device the user has not met offers every 10 s
// beside them: its first offer is asked within a minute (the others' NOs count against them, and
// their line keeps no place from it), and once answered YES it is asked for most of the rest.
TEST_F(PeerRequests, ANewPeerIsAskedBesideNeighboursThatPesterAndWithdraw) {
    const std::string offer = "Palette Sharing Request", palette = paletteArchive("Dune");
    struct Pesterer {
        std::string from;
        std::unique_ptr<Peer> peer;
        double sent = 0, nextTry = 0;
    };
    std::vector<Pesterer> pesterers;
    for (int i = 0; i < 16; ++i) pesterers.push_back({"127.0.40." + std::to_string(1 + i), nullptr});
    std::vector<double> newcomerAsked;
    onAlert = [&](const test::SeenAlert& seen) {
        const bool newcomer = seen.message.find("from Newcomer.") != std::string::npos;
        if (newcomer) newcomerAsked.push_back(clock->now().secondsSinceReferenceDate);
        answers[offer].push_back(newcomer ? 1 : 0);
    };
    std::unique_ptr<Peer> newcomer;
    std::vector<double> offered;
    const double start = clock->now().secondsSinceReferenceDate;
    double nextNewcomer = start + 5;
    while (clock->now().secondsSinceReferenceDate - start < 80) {
        const double now = clock->now().secondsSinceReferenceDate;
        for (auto& pesterer : pesterers) {
            if (pesterer.peer) {
                pesterer.peer->poll();
                if (pesterer.peer->pending().find("\r\n\r\n") != std::string::npos || now - pesterer.sent >= 1.5) {
                    pesterer.peer.reset();
                    pesterer.nextTry = now + 0.2;
                }
            }
            if (!pesterer.peer && now >= pesterer.nextTry) {
                pesterer.peer = std::make_unique<Peer>(port(), pesterer.from.c_str());
                pesterer.peer->request("/device2device/uploadpalette/Dune", palette, "Mallory");
                pesterer.sent = now;
            }
        }
        if (newcomer) {
            newcomer->poll();
            if (newcomer->pending().find("\r\n\r\n") != std::string::npos) newcomer.reset();
        }
        if (!newcomer && now >= nextNewcomer && offered.size() < 7) {
            newcomer = std::make_unique<Peer>(port(), "127.0.41.1");
            newcomer->request("/device2device/uploadpalette/Good", palette, "Newcomer");
            offered.push_back(now);
            nextNewcomer += 10;
        }
        step(0.05);
        spinFor(0.001);
    }
    onAlert = nullptr;
    std::string times;
    for (const double time : newcomerAsked) times += std::to_string(time - start) + " ";
    ASSERT_EQ(offered.size(), 7u);
    ASSERT_FALSE(newcomerAsked.empty()) << "the new peer was never asked";
    EXPECT_LT(newcomerAsked.front() - offered.front(), 60.0) << times;
    EXPECT_GE(newcomerAsked.size(), 4u) << times;
    pesterers.clear();
    newcomer.reset();
    ASSERT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 0; }, 1000));
}

// Offers waiting their turn when the rules change meanwhile: after a question left to its
// time-out they are declined without being asked, at once; past the declined questions a minute
// allows, new peers waiting are not declined but asked in turn, as the minute lets them.
TEST_F(PeerRequests, OffersAlreadyWaitingAreDeclinedWhenTheRulesNoLongerLetThemBeAsked) {
    const std::string offer = "Palette Sharing Request", palette = paletteArchive("Dune");
    const struct {
        std::deque<int> presses;  // for the offers asked, in turn
        size_t asked;
    } rows[] = {{{}, 1}, {{0, 0, 0}, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        step(2 * PeerOfferAllowance::kDeclinedQuestionsWindow);
        seenAlerts.clear();
        answers.clear();
        // A question withdrawn: the others wait their turn after it, in the line.
        auto going = std::make_unique<Peer>(port(), ("127.0.7." + std::to_string(10 * row.asked)).c_str());
        onAlert = [&](const test::SeenAlert&) { if (going) going->close(); };
        going->request("/device2device/uploadpalette/Dune", palette, "Mallory");
        ASSERT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 0; }));
        going.reset();
        onAlert = nullptr;
        answers[offer] = row.presses;
        std::vector<std::unique_ptr<Peer>> waiting;
        for (size_t i = 0; i < PeerOfferAllowance::kMostWaitingOffers; ++i) {
            waiting.push_back(std::make_unique<Peer>(port(), ("127.0.7." + std::to_string(10 * row.asked + 1 + i)).c_str()));
            waiting.back()->request("/device2device/uploadpalette/Dune", palette, "Peer" + std::to_string(i));
        }
        double lastAsked = 0;
        onAlert = [&](const test::SeenAlert&) { lastAsked = clock->now().secondsSinceReferenceDate; };
        for (auto& peer : waiting) EXPECT_EQ(peer->status(), "HTTP/1.1 304 Not Modified");
        EXPECT_EQ(seenAlerts.size(), 1 + row.asked);
        EXPECT_LT(clock->now().secondsSinceReferenceDate - lastAsked, PeerOfferAllowance::kDeclinedPause + 1);
    }
}

// A new address offers every second while the user answers its questions NO, or leaves them to
// their time-out, beside a device whose questions the user answers YES, offering every 3 s: that
// device's offers wait their turn behind a question that is up, before the new addresses, and
// are spared the rules that the others' NOs and silences bring on all, so that at least three in
// four are taken. The new addresses are asked a while apart after one was declined, and none
// within 30 s after one left unanswered.
TEST_F(PeerRequests, APeerAnsweredYesIsAskedBesideAFloodOfNewAddressesAnsweredNoOrLeft) {
    const std::string offer = "Palette Sharing Request", palette = paletteArchive("Dune");
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "left unanswered" : "answered NO");
        step(2 * PeerOfferAllowance::kDeclinedQuestionsWindow);  // the run before is forgotten
        answers[offer] = {1};
        Peer known(port(), "127.0.8.1");
        known.request("/device2device/uploadpalette/Good", palette, "Good");
        ASSERT_EQ(known.status(), "HTTP/1.1 200 OK");
        known.close();

        std::vector<double> flooding;  // when each new address's question came up
        onAlert = [&](const test::SeenAlert& seen) {
            if (seen.message.find("from Good.") != std::string::npos) {
                answers[offer].push_back(1);
                return;
            }
            flooding.push_back(clock->now().secondsSinceReferenceDate);
            if (!left) answers[offer].push_back(0);
        };
        std::vector<std::unique_ptr<Peer>> flood;
        std::unique_ptr<Peer> good;
        size_t goodOffers = 0, taken = 0;
        const double start = clock->now().secondsSinceReferenceDate;
        double nextFlood = start, nextGood = start;
        for (int address = 1; clock->now().secondsSinceReferenceDate - start < 120;) {
            const double now = clock->now().secondsSinceReferenceDate;
            std::erase_if(flood, [](const auto& peer) {
                peer->poll();
                return peer->pending().find("\r\n\r\n") != std::string::npos;
            });
            if (now >= nextFlood) {
                flood.push_back(std::make_unique<Peer>(port(), ("127.0.9." + std::to_string(address++)).c_str()));
                flood.back()->request("/device2device/uploadpalette/Flood", palette, "Mallory");
                nextFlood += 1;
            }
            if (good) {
                good->poll();
                if (good->pending().find("\r\n\r\n") != std::string::npos) {
                    taken += good->pending().starts_with("HTTP/1.1 200 OK\r\n");
                    good.reset();
                }
            }
            if (!good && now >= nextGood) {
                good = std::make_unique<Peer>(port(), "127.0.8.1");
                good->request("/device2device/uploadpalette/Good", palette, "Good");
                ++goodOffers;
                nextGood = now + 3;
            }
            step(0.05);
            spinFor(0.001);
        }
        onAlert = nullptr;
        EXPECT_GE(goodOffers, left ? 10u : 30u);
        EXPECT_GE(taken * 4, goodOffers * 3) << taken << " of " << goodOffers << " taken";
        ASSERT_FALSE(flooding.empty()) << "no new address was ever asked";
        std::string times;
        for (const double time : flooding) times += std::to_string(time - start) + " ";
        for (size_t i = 0; i + 1 < flooding.size(); ++i)
            EXPECT_GE(flooding[i + 1] - flooding[i], left ? 60.0 : PeerOfferAllowance::kNewPeerDeclinedWait - 0.1) << times;
        flood.clear();
        good.reset();
        ASSERT_TRUE(stepUntil([&] { return delegate->server()->sessionCount() == 0; }, 1000));
    }
}

// While a calibration runs a palette's and a CMYK set's offers wait their turn: their questions
// come once it has ended, in the order they came.
// A binary property list of `count` references of a byte each to a one-letter string: some
// `count` bytes that would parse into a tree of 128 bytes a reference.
std::string referencesToOneString(uint32_t count) {
    std::string list = "bplist00";
    list += char(0xAF);
    list += {char(0x12), char(count >> 24), char(count >> 16), char(count >> 8), char(count)};
    list.append(count, char(1));
    const uint32_t string = uint32_t(list.size());
    list += {char(0x51), 'a'};
    const uint32_t table = uint32_t(list.size());
    for (const uint32_t offset : {8u, string})
        list += {char(offset >> 24), char(offset >> 16), char(offset >> 8), char(offset)};
    list += std::string(6, '\0') + char(4) + char(1);
    for (const uint64_t field : {uint64_t{2}, uint64_t{0}, uint64_t{table}})
        for (int shift = 56; shift >= 0; shift -= 8) list += char(field >> shift);
    return list;
}

// An archive that would cost far more to read than its bytes is refused as it arrives, as one
// that is no archive (404), holding no place; its network, paused, stands below new peers for a
// while after: a full line of its offers gives a place to a new peer, whose offer is read and
// asked first.
TEST_F(PeerRequests, AnArchiveTooDearToReadHoldsNoPlaceAndItsNetworkStandsBelowNewPeers) {
    const std::string offer = "Palette Sharing Request", dear = referencesToOneString(1'000'000);
    std::vector<std::string> asked;
    onAlert = [&](const test::SeenAlert& seen) {
        asked.push_back(seen.message.find("from Anna") != std::string::npos ? "Anna" : "Mallory");
        answers[offer] = {asked.back() == "Anna" ? 1 : 0};
    };
    std::vector<std::unique_ptr<Peer>> mallory;
    for (int i = 0; i < int(PeerOfferAllowance::kMostWaitingOffers); ++i) {
        mallory.push_back(std::make_unique<Peer>(port(), ("127.0.0." + std::to_string(30 + i)).c_str()));
        mallory.back()->request("/device2device/uploadpalette/Dune", dear, "Mallory");
        EXPECT_EQ(mallory.back()->status(), "HTTP/1.1 404 Not Found");
    }
    mallory[0]->request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Mallory");
    EXPECT_EQ(mallory[0]->status(), "HTTP/1.1 304 Not Modified") << "its network was not paused";
    step(PeerOfferAllowance::kDeclinedPause);
    {
        const HoldingReads holding([] {});
        for (const auto& peer : mallory) peer->request("/device2device/uploadpalette/Held", oneEntryArchive("Held"), "Mallory");
        ASSERT_TRUE(spinUntil([&] { return HeldEntry::started == 1; }, 20));
        Peer anna(port(), "127.0.0.40");
        anna.request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Anna");
        EXPECT_EQ(mallory.back()->readReply().substr(0, 26), "HTTP/1.1 304 Not Modified\r") << "the new peer found no place";
        HeldEntry::release();
        EXPECT_EQ(anna.status(), "HTTP/1.1 200 OK");
    }
    // Only the offer whose read had begun may come before hers.
    const auto anna = std::ranges::find(asked, "Anna");
    EXPECT_TRUE(anna != asked.end() && anna - asked.begin() <= 1) << asked.size();
    for (size_t i = 0; i + 1 < mallory.size(); ++i) EXPECT_EQ(mallory[i]->status(), "HTTP/1.1 304 Not Modified") << i;
}

// A YES spares the address answered from the rules on all peers, not the other addresses of its
// network (every device of a link, by their link-local addresses), which are paced with it.
TEST_F(PeerRequests, AYesBelongsToTheAddressAnsweredNotToItsNetwork) {
    PeerOfferAllowance allowance;
    const PeerOrigin answered{"fe80::1%eth0", "fe80::/64%eth0"}, neighbour{"fe80::2%eth0", "fe80::/64%eth0"};
    allowance.accepted(answered);
    allowance.declined(PeerOrigin{"10.0.0.9", "10.0.0.9"}, QuestionEnd::Unanswered);  // the user is away
    step(PeerOfferAllowance::kDeclinedPause / 2);
    EXPECT_EQ(allowance.reasonToDecline(answered), nullptr);
    EXPECT_NE(allowance.reasonToDecline(neighbour), nullptr);
    EXPECT_EQ(allowance.standingOf(answered), PeerOfferAllowance::Standing::Answered);
    EXPECT_EQ(allowance.standingOf(neighbour), PeerOfferAllowance::Standing::New);
    allowance.unreadable(neighbour.network);
    EXPECT_NE(allowance.reasonToDecline(answered), nullptr) << "a network is paused whole";
    EXPECT_EQ(allowance.standingOf(answered), PeerOfferAllowance::Standing::Wary);
}

// Addresses of one /64 share their network's places in the line: one address holding an offer
// (and offering again) shuts out no other device of it; the network holds two places at most.
TEST_F(PeerRequests, OneAddressCannotShutOutTheOtherDevicesOfItsNetwork) {
    const std::vector<std::string> addresses{"fd93::1", "fd93::2", "fd93::3"};
    if (!enterOwnLoopbackNetwork(addresses)) GTEST_SKIP() << "this machine gives no network namespace of one's own";
    // The server listens again, in this thread's network.
    delegate->applicationWillResignActive(UIApplication::sharedApplication());
    delegate->applicationDidBecomeActive(UIApplication::sharedApplication());
    const std::string offer = "Palette Sharing Request";
    answers[offer] = {1, 1};
    std::unique_ptr<Peer> neighbour;
    {
        const HoldingReads holding([] {});
        Peer holder(port(), "fd93::1"), again(port(), "fd93::1");
        holder.request("/device2device/uploadpalette/Held", oneEntryArchive("Held"), "Mallory");
        ASSERT_TRUE(spinUntil([&] { return HeldEntry::started == 1; }, 20));
        again.request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Mallory");
        EXPECT_EQ(again.status(), "HTTP/1.1 304 Not Modified") << "an address held two places";
        neighbour = std::make_unique<Peer>(port(), "fd93::2");
        neighbour->request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Anna");
        Peer third(port(), "fd93::3");
        third.request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Carl");
        EXPECT_EQ(third.status(), "HTTP/1.1 304 Not Modified") << "a network held more than its places";
        HeldEntry::release();
        EXPECT_EQ(holder.status(), "HTTP/1.1 200 OK");
    }
    EXPECT_EQ(neighbour->status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(screen->replacements.size(), 2u);
}

// The shown button of the window titled `title`, found where a touch would find it.
UIButton* shownButton(UIWindow& window, UIView& under, const std::string& title) {
    for (const auto& view : under.subviews()) {
        if (auto* button = dynamic_cast<UIButton*>(view.get()); button && button->currentTitle() == title) {
            const CGRect frame = button->convertRectToView(button->bounds(), nullptr);
            const CGPoint middle = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
            return window.hitTest(middle, nullptr) == button ? button : nullptr;
        }
        if (auto* button = shownButton(window, *view, title)) return button;
    }
    return nullptr;
}

// Offers wait while a calibration runs, however long the desktop keeps it going (a request every
// 120 s for ten minutes): none is told it was declined meanwhile. The user ends it at any moment,
// a patch showing, with Cancel or with Escape; the offers are asked then.
TEST_F(PeerRequests, OffersWaitWhileACalibrationRunsUntilTheUserEndsIt) {
    const std::string offer = "Palette Sharing Request", cmyk = "CMYK Sharing Request";
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        seenAlerts.clear();
        screen->replacements.clear();
        answers["Display Calibration"] = {1};
        Peer desktop(port(), "127.0.0.5");
        desktop.request("/displaycalibration/begin", "", "Studio Mac");
        ASSERT_EQ(desktop.status(), "HTTP/1.1 200 OK");
        ASSERT_TRUE(delegate->isProfilingDisplay());
        desktop.request("/displaycalibration/displaypatch/255/255/255", "", "Studio Mac");
        ASSERT_EQ(desktop.status(), "HTTP/1.1 200 OK");
        Peer palette(port(), escape ? "127.0.0.16" : "127.0.0.6"), set(port(), escape ? "127.0.0.17" : "127.0.0.7");
        palette.request("/device2device/uploadpalette/Dune", paletteArchive("Dune"), "Anna");
        set.request("/rovudicmyk/uploaddata/Press", cmykSet(), "Studio Mac");
        for (int minute = 0; minute < 10; minute += 2) {
            for (int i = 0; i < 120; ++i) {
                step(1);
                spinFor(0.001);
            }
            desktop.request("/displaycalibration/displaymessage", "", "Studio Mac");
            ASSERT_EQ(desktop.status(), "HTTP/1.1 200 OK") << minute;
        }
        EXPECT_EQ(seenAlerts.size(), 1u) << seenAlerts.back().title << " was asked over the calibration";
        EXPECT_FALSE(palette.poll());
        EXPECT_TRUE(palette.pending().empty()) << palette.pending();
        EXPECT_TRUE(set.pending().empty()) << set.pending();
        answers[offer] = {1};
        answers[cmyk] = {0};
        UIWindow& window = *delegate->window();
        UIButton* cancel = shownButton(window, window, "Cancel");
        ASSERT_NE(cancel, nullptr) << "no Cancel to press over the patch";
        if (escape) {
            window.sendKey(UIKeyPress{Qt::Key_Escape, "", 0});
        } else {
            const CGRect frame = cancel->convertRectToView(cancel->bounds(), nullptr);
            test::TouchInjector(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
        }
        EXPECT_FALSE(delegate->isProfilingDisplay());
        EXPECT_EQ(palette.status(), "HTTP/1.1 200 OK");
        EXPECT_EQ(set.status(), "HTTP/1.1 400 Bad Request");
        std::vector<std::string> titles;
        for (const auto& seen : seenAlerts) titles.push_back(seen.title);
        EXPECT_EQ(titles, (std::vector<std::string>{"Display Calibration", offer, cmyk}));
        EXPECT_EQ(screen->replacements.size(), 1u);
        step(PeerOfferAllowance::kDeclinedPause);
    }
}

TEST_F(PeerRequests, ANewDisplayProfileChangesTheAdvertisedNameAndDate) {
    const auto server = delegate->server();
    const auto before = server->dictionaryForServiceTextRecord();
    auto profile = test::sRGBDisplayProfile();
    ASSERT_TRUE(profile);
    auto controller = std::make_shared<MyVeltoraDisplayProfilingController>();
    delegate->displayProfilingControllerDidReceiveDisplayProfile(*controller, profile);
    ASSERT_TRUE(CLProfile::calibratedDisplayProfile());
    EXPECT_EQ(server->displayProfileName(), CLProfile::calibratedDisplayProfile()->name());
    EXPECT_EQ(server->displayProfileDate(), CLProfile::calibratedDisplayProfile()->creationDate());
    EXPECT_TRUE(server->displayProfileName());
    EXPECT_NE(server->dictionaryForServiceTextRecord(), before);
}

}  // namespace
}  // namespace mv
