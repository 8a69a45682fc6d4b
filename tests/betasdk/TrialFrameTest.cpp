// The SDK started as the application starts it, driven by posted life-cycle notifications,
// against the service's stand-in: the real network thread, queue and access manager.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FreshDataRoot.h"
#include "NetworkTestSupport.h"
#include "ServiceStandIn.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFFeedbackViewController.h"
#include "betasdk/TFLogDispatcher.h"
#include "betasdk/TFNetworkManager.h"
#include "betasdk/TrialFrame.h"
#include "betasdk/TrialFrameJXArray.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTeamToken = "0123456789abcdef0123456789abcdef_QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk";

// Stands in for the user interface: it shows nothing and keeps what it was asked to show, so a
// test can inspect the offers and questions and count the closings.
struct RecordingScreens : TFScreens {
    std::vector<TFUpgradeOffer> upgrades;
    std::vector<TFQuestionRequest> questions;
    int closed = 0;
    void showUpgradeView(const TFUpgradeOffer& offer) override { upgrades.push_back(offer); }
    void showViewWithQuestionType(const TFQuestionRequest& question) override { questions.push_back(question); }
    void closeAllViews() override { ++closed; }
};

// What the system log writer shows on a terminal: standard error on a pseudo-terminal.
class TerminalStderr {
public:
    // Puts the terminal end of the pair in place of descriptor 2 and keeps a duplicate of the old
    // one for the destructor. O_NOCTTY stops the pair from becoming the controlling terminal of
    // the test process.
    TerminalStderr() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
        saved_ = dup(STDERR_FILENO);
        dup2(slave, STDERR_FILENO);
        // Descriptor 2 still refers to the terminal, so this extra descriptor is not needed.
        close(slave);
        // Without this, text() would block as soon as it had read what was written so far.
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    // Standard error goes back to its old target before the master end is closed, so later output
    // does not go to a terminal that has gone.
    ~TerminalStderr() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(master_);
    }
    // Drains what is waiting and returns everything read since construction, not just the new
    // part. A search for absent text therefore covers the whole lifetime of the object.
    std::string text() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(master_, buffer, sizeof buffer)) > 0) text_.append(buffer, size_t(n));
        return text_;
    }

private:
    int master_, saved_;
    std::string text_;
};

void post(const char* name) { mv::NotificationCenter::defaultCenter().postNotification(name); }

// Binary fields reach the test as an object with a "$hex" text. Two digits make one byte, so
// "4869" becomes 0x48 and 0x69, "Hi"; a lone last digit is ignored.
std::string hexBytes(const JXRef& value) {
    const std::string hex = text(member(value, "$hex"));
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

class TrialFrameTest : public FreshDataRoot {
protected:
    void SetUp() override {
        FreshDataRoot::SetUp();
        service_.emplace(root() / "standin");
        service_->becomeTheService();
        screens_ = std::make_shared<RecordingScreens>();
        TFFeedbackViewController::setScreens(screens_);
    }
    void TearDown() override {
        // The SDK lives for the process: leave it stopped for a later test of the same process.
        if (TrialFrame::isRunning()) post(mv::UIApplicationWillTerminateNotification);
        runUntil([] { return !TFNetworkManager::sharedNetworkManager().hasQueuedItems(); });
        // Whatever reached the service passed its own checks.
        for (const auto& request : service_->requests())
            EXPECT_EQ(text(member(request, "checks")), "()") << text(member(request, "path"));
        TFFeedbackViewController::setScreens(nullptr);
        service_.reset();
        FreshDataRoot::TearDown();
    }
    ServiceStandIn& service() { return *service_; }
    RecordingScreens& screens() { return *screens_; }
    TFAirTrafficController& recorder() { return *TFAirTrafficController::sharedAirTrafficController(); }

    // Every event the service received, in order.
    std::vector<JXRef> events() {
        // Joins the event lists of the session batches, so tests need not care how events were
        // divided among requests. A batch whose events member is not an array adds nothing.
        std::vector<JXRef> all;
        for (const auto& batch : service().requests("sessions"))
            if (const auto* list = dynamic_cast<const TrialFrameJXArray*>(member(batch, "body.events").get()))
                for (size_t i = 0; i < list->count(); ++i) all.push_back(list->objectAtIndex(i));
        return all;
    }
    std::vector<std::string> eventTypes() {
        std::vector<std::string> types;
        for (const auto& event : events()) types.push_back(text(member(event, "type")));
        return types;
    }
    // The "session_end" events the service received for one session.
    std::vector<JXRef> endsOf(const std::string& session) {
        std::vector<JXRef> ends;
        for (const auto& event : events())
            if (text(member(event, "type")) == "session_end" && text(member(event, "session_id")) == session)
                ends.push_back(event);
        return ends;
    }
    // Waits for at least the given totals, counted from the start of the test and not from the
    // previous call. It also needs the token reply handled and the queue empty, so an event
    // missing afterwards was not merely late. Extra requests do not make it fail; tests that need
    // an exact number compare it separately.
    bool settle(size_t handshakes, size_t batches) {
        return runUntil([&] {
            return service().requests("tokens").size() >= handshakes && service().requests("sessions").size() >= batches &&
                   !recorder().waitingForTeamToken() && !TFNetworkManager::sharedNetworkManager().hasQueuedItems();
        });
    }

private:
    std::optional<ServiceStandIn> service_;
    std::shared_ptr<RecordingScreens> screens_;
};

}  // namespace

TEST_F(TrialFrameTest, TakeOffShakesHandsAndSendsTheSessionStartInABatchOfFour) {
    service().setKnobs(R"({"valid": true, "send_logs": true})");
    TrialFrame::takeOff(kTeamToken);
    // Taking off produces two requests: the handshake with the token and a batch with the session
    // start.
    ASSERT_TRUE(settle(1, 1));
    const auto handshake = service().requests("tokens").at(0);
    EXPECT_EQ(text(member(handshake, "body.team_token")), kTeamToken);
    EXPECT_EQ(text(member(handshake, "body.bundle_info.team_token")), kTeamToken);
    EXPECT_EQ(text(member(handshake, "body.device_info.firmware")), "");
    EXPECT_TRUE(recorder().teamTokenValid());
    // The reply names only valid and send_logs, and two of the four permissions come out set.
    EXPECT_EQ(recorder().sendPermissions(), (TFSendPermissions{true, false, true, false}));

    const auto batch = service().requests("sessions").at(0);
    EXPECT_EQ(text(member(batch, "body.sdk_version")), kTFSDKVersion);
    // Stops the test here on a mismatch, because the next line takes the first event without
    // checking.
    ASSERT_EQ(eventTypes(), std::vector<std::string>{"session_start"});
    const JXRef start = events().at(0);
    EXPECT_EQ(text(member(start, "session_id")), TFAirTrafficController::currentSessionId().value());
    EXPECT_TRUE(member(start, "timestamp") && member(start, "duration"));
    // The state files the crash reporter reads.
    for (const char* file : {kTFTeamTokenFile, kTFSessionIdFile, kTFSessionStartFile, kTFSDKVersionFile,
                             kTFBundleInformationFile, kTFDeviceInformationFile})
        EXPECT_TRUE(fs::exists(TFAirTrafficController::cachePath() / file)) << file;

    // Checkpoints are not sent without the permission; feedback always is.
    TrialFrame::passCheckpoint("level 1");
    // The feedback is sent after the checkpoint, so once it has arrived the checkpoint's absence
    // means that it was dropped.
    TrialFrame::submitFeedback("nice");
    ASSERT_TRUE(settle(1, 2));
    EXPECT_EQ(eventTypes(), (std::vector<std::string>{"session_start", "feedback_custom"}));
}

TEST_F(TrialFrameTest, AnInvalidTokenStopsRecordingUntilTheNextSession) {
    service().setKnobs(R"({"valid": false})");
    TrialFrame::takeOff(kTeamToken);
    post(mv::UIApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(settle(1, 1));
    // The refusal switches recording off and leaves the permissions at their defaults.
    EXPECT_FALSE(recorder().blackBoxOn());
    EXPECT_EQ(recorder().sendPermissions(), TFSendPermissions{});
    // Feedback needs no permission in a recognized session, but here recording is off and it must
    // not even be queued.
    TrialFrame::submitFeedback("lost");
    post(mv::UIApplicationWillResignActiveNotification);  // no "session_end" either
    EXPECT_EQ(recorder().queuedEventCount(), 0u);
    // The totals were reached earlier, so this call only confirms that nothing is pending before
    // the events are compared.
    ASSERT_TRUE(settle(1, 1));
    EXPECT_EQ(eventTypes(), std::vector<std::string>{"session_start"});

    // The next session records and sends again before its own reply arrives.
    service().setKnobs(R"({"valid": "yes"})");  // not a number: nothing of the reply is used
    // Entering the foreground and becoming active come as a pair on return; together they must
    // start one session.
    post(mv::UIApplicationWillEnterForegroundNotification);
    post(mv::UIApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(settle(2, 2));
    const auto types = eventTypes();
    // One start for the launch and one for the return, none added by the activation that follows.
    EXPECT_EQ(std::count(types.begin(), types.end(), "session_start"), 2);
    EXPECT_FALSE(recorder().teamTokenValid());
    EXPECT_FALSE(recorder().blackBoxOn());
}

TEST_F(TrialFrameTest, LifeCycleNotificationsStartAndEndSessions) {
    service().setKnobs(R"({"valid": true, "send_logs": true})");
    TrialFrame::takeOff(kTeamToken);
    post(mv::UIApplicationDidBecomeActiveNotification);  // starts nothing after the launch
    TrialFrame::takeOff(kTeamToken);                      // does nothing while running
    ASSERT_TRUE(settle(1, 1));
    EXPECT_EQ(service().requests("tokens").size(), 1u);
    EXPECT_EQ(eventTypes(), std::vector<std::string>{"session_start"});

    // Resigning ends the session with its log; the line "End of Session" is in it.
    const std::string first = TFAirTrafficController::currentSessionId().value();
    post(mv::UIApplicationWillResignActiveNotification);
    EXPECT_FALSE(TrialFrame::isRunning());
    // The session's end makes the second batch, and no further handshake is expected for it.
    ASSERT_TRUE(settle(1, 2));
    ASSERT_EQ(endsOf(first).size(), 1u);
    const std::string log = hexBytes(member(endsOf(first).at(0), "log"));
    EXPECT_NE(log.find("TrialFrame: End of Session"), std::string::npos);
    EXPECT_NE(log.find("TrialFrame: Team Token is recognized"), std::string::npos);

    // An interruption that only resigns and re-activates starts the next session on activation.
    post(mv::UIApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(TrialFrame::isRunning());
    // Totals again: the second session adds one handshake and its start batch to the earlier one
    // and two.
    ASSERT_TRUE(settle(2, 3));
    const std::string second = TFAirTrafficController::currentSessionId().value();
    EXPECT_NE(second, first);

    // Entering the background while an upgrade installs ends no session, but closes the screens.
    recorder().setUpgrading(true);
    post(mv::UIApplicationDidEnterBackgroundNotification);
    recorder().setUpgrading(false);
    EXPECT_FALSE(TrialFrame::isRunning());
    // The count is 1 although the application resigned earlier, so resigning alone leaves the
    // screens open.
    EXPECT_EQ(screens().closed, 1);
    // The totals equal those before the background, so this waits only for the queue; the check
    // for a missing end would mean little with events still pending.
    ASSERT_TRUE(settle(2, 3));
    EXPECT_TRUE(endsOf(second).empty());
    post(mv::UIApplicationWillEnterForegroundNotification);
    post(mv::UIApplicationDidBecomeActiveNotification);
    // The new session starts normally even though the one before it got no end event.
    ASSERT_TRUE(settle(3, 4));
    EXPECT_EQ(service().requests("tokens").size(), 3u);

    // A takeOff after leaving the foreground starts a session but registers no observer twice:
    // one did-become-active after it starts nothing more.
    post(mv::UIApplicationWillResignActiveNotification);
    TrialFrame::takeOff(kTeamToken);
    post(mv::UIApplicationDidBecomeActiveNotification);
    // Five batches is a lower bound, so it holds whether the end of one session and the start of
    // the next travel together or apart.
    ASSERT_TRUE(settle(4, 5));
    // The exact count is the real check: another session started by the activation would show as a
    // fifth handshake.
    EXPECT_EQ(service().requests("tokens").size(), 4u);

    // Terminating: the line reaches the system log (here a terminal) but not the session's log.
    const std::string last = TFAirTrafficController::currentSessionId().value();
    {
        // The scope gives standard error back before the remaining checks, so their messages
        // appear in the normal output.
        TerminalStderr terminal;
        post(mv::UIApplicationWillTerminateNotification);
        EXPECT_NE(terminal.text().find("TrialFrame: End of Session"), std::string::npos) << terminal.text();
    }
    // Waits for the end event itself, because the number of batches sent by now is not fixed.
    ASSERT_TRUE(runUntil([&] { return !endsOf(last).empty(); }));
    EXPECT_EQ(hexBytes(member(endsOf(last).at(0), "log")).find("End of Session"), std::string::npos);
    // One closing came from the background and one from termination; the second resigning added
    // none.
    EXPECT_EQ(screens().closed, 2);
}

TEST_F(TrialFrameTest, QuestionsOfACheckpointShowThePreviousAnswerAndAnswersAreSent) {
    // The first question has a stored answer, filed under the text "7" although its question_id is
    // the number 7; question 8 has none. This lets one checkpoint cover both cases.
    service().setKnobs(R"({"valid": true, "send_checkpoints": true,
        "questions": {"cp1": [{"type": 1, "prompt": "Like it?", "question_id": 7, "possible_answers": ["yes", "no"]},
                              {"type": 2, "prompt": "Why?", "question_id": 8}]},
        "previous_answers": {"7": "yes"},
        "upgrade": {"title": "New build", "version": "2.0", "force_upgrade": 0}})");
    mv::UserDefaults::standardUserDefaults().setObject(mv::Value("2.0"), "TrialFrame: Skip Next Version");
    TrialFrame::takeOff(kTeamToken);
    ASSERT_TRUE(settle(1, 1));
    EXPECT_TRUE(screens().upgrades.empty());  // the skipped version is not offered again

    TrialFrame::passCheckpoint("cp1");
    // Both questions are expected as soon as passCheckpoint returns, with no waiting. The
    // assertion also guards the indexing that follows.
    ASSERT_EQ(screens().questions.size(), 2u);
    const TFQuestionRequest& first = screens().questions[0];
    EXPECT_EQ(text(first.prompt), "Like it?");
    EXPECT_EQ(text(first.previousAnswer), "yes");
    EXPECT_EQ(first.checkpointId, "cp1");
    EXPECT_FALSE(screens().questions[1].previousAnswer);

    // The reply differs from the earlier "yes", so the checks below can tell a replaced answer
    // from a kept one. The checkpoint name is handed back with it and must reach the service.
    recorder().respondToQuestionWithId(first.questionId, mv::betasdk::JXString::make("no"), "cp1");
    ASSERT_TRUE(runUntil([&] { return service().requests("answers").size() == 1; }));
    const auto answers = service().requests("answers").at(0);
    const auto* list = dynamic_cast<const TrialFrameJXArray*>(member(answers, "body.answers").get());
    // The cast gives null if the member is not an array, so the pointer is tested before the
    // count.
    ASSERT_TRUE(list && list->count() == 1);
    EXPECT_EQ(text(member(list->objectAtIndex(0), "question_id")), "7");
    EXPECT_EQ(text(member(list->objectAtIndex(0), "answer")), "no");
    EXPECT_EQ(text(member(list->objectAtIndex(0), "checkpoint_id")), "cp1");
    std::ifstream manifest(TFAirTrafficController::previousAnswerURL());
    const std::string saved((std::istreambuf_iterator<char>(manifest)), std::istreambuf_iterator<char>());
    // The new answer replaces the old entry: with "7":"yes" known before, the file must hold one
    // entry, "7":"no".
    EXPECT_EQ(saved, R"({"7":"no"})");
    ASSERT_TRUE(settle(1, 2));
    // The answer went out in its own request and must not appear among the session events; the
    // checkpoint does, because this reply permits checkpoints.
    EXPECT_EQ(eventTypes(), (std::vector<std::string>{"session_start", "checkpoint"}));
    EXPECT_EQ(text(member(events().at(1), "checkpoint_id")), "cp1");
}

TEST_F(TrialFrameTest, AForcedUpgradeIsOfferedEvenWhenSkipped) {
    service().setKnobs(R"({"valid": true, "upgrade": {"title": "New build", "version": "2.0", "force_upgrade": 1,
        "size": 12, "release_notes": "Fixes"}})");
    // The stored version equals the offered one, as in the test before, but force_upgrade is 1
    // this time and must override the skip.
    mv::UserDefaults::standardUserDefaults().setObject(mv::Value("2.0"), "TrialFrame: Skip Next Version");
    // Upgrades are offered only to builds with a profile.
    const fs::path resources = root() / "resources";
    fs::create_directories(resources);
    // The property list begins after another byte, much as a real profile embeds it in a signed
    // envelope, so it has to be located inside the file.
    std::ofstream(resources / "embedded.mobileprovision") << "x<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    // Set before takeOff and kept until the reply has been handled, so the profile can be found
    // throughout the handshake.
    setenv("MYVELTORA_RESOURCES", resources.c_str(), 1);
    TrialFrame::takeOff(kTeamToken);
    ASSERT_TRUE(settle(1, 1));
    // The environment belongs to the process, so a later test would otherwise still see this
    // profile.
    unsetenv("MYVELTORA_RESOURCES");
    ASSERT_EQ(screens().upgrades.size(), 1u);
    EXPECT_EQ(screens().upgrades[0].title, "New build");
    EXPECT_EQ(screens().upgrades[0].releaseNotes, "Fixes");
    EXPECT_FALSE(screens().upgrades[0].size);  // not a text: absent
    EXPECT_TRUE(screens().upgrades[0].forceUpgrade);
}

TEST_F(TrialFrameTest, OptionsApplyInOrderAndUnknownKeysAreLogged) {
    // Must exist before the options are set, since the complaint about the unknown key is written
    // during that call.
    TerminalStderr terminal;
    // The order matters: the unknown key is handled while the console is still on, and
    // logToConsole comes last. Were it first, the complaint would not reach the terminal.
    TrialFrame::setOptions({{"bogus", mv::Value(true)},
                            {"attachBacktraceToFeedback", mv::Value(false)},
                            {"sendLogOnlyOnCrash", mv::Value(true)},
                            {"completeNetworkRequestOnMainThread", mv::Value(false)},
                            {"logToConsole", mv::Value(false)}});
    EXPECT_NE(terminal.text().find("TrialFrame: The key bogus is not a valid option"), std::string::npos);
    EXPECT_TRUE(TrialFrame::attachBacktraceToFeedback());
    // Sending logs only on a crash means that ordinary sessions do not send theirs.
    EXPECT_FALSE(recorder().shouldSendLogs());
    EXPECT_FALSE(TFAirTrafficController::performNetworkCompletionsOnMainThread());
    EXPECT_FALSE(TFLogSwitches::logToConsole());
    // With the console off and no session running, nothing is written anywhere.
    tf_log("TrialFrame: quiet");
    // The collected text still contains the earlier complaint, so the search is for the new word
    // and not for empty output.
    EXPECT_EQ(terminal.text().find("quiet"), std::string::npos);
    // These switches outlive the test, so they are put back for later ones; the line logged next
    // also proves that the console can be turned on again.
    TrialFrame::setOptions({{"logToConsole", mv::Value(true)},
                            {"completeNetworkRequestOnMainThread", mv::Value(true)},
                            {"sendLogOnlyOnCrash", mv::Value(false)}});
    tf_log("TrialFrame: heard");
    EXPECT_NE(terminal.text().find("TrialFrame: heard"), std::string::npos);
}
