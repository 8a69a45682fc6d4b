#include "betasdk/TrialFrame.h"

#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFCrashReporter.h"
#include "betasdk/TFCrashUpload.h"
#include "betasdk/TFFeedbackViewController.h"
#include "betasdk/TFLogDispatcher.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/FirstFrame.h"

namespace mv::betasdk {

namespace {

// Plain state of the main thread; the running flag lives with the log dispatcher, which other
// threads read.
bool justStarted = false;
bool observersRegistered = false;
bool backtraceInFeedback = false;

// A session's end writes its log and events on the home's disk, which may hang as the program
// ends: named so where the end's bound lapses.
constexpr const char* kEndOfSession = "TrialFrame's end of session (its log and event files)";

std::shared_ptr<TFAirTrafficController> recorder() { return TFAirTrafficController::sharedAirTrafficController(); }

void setRunning(bool running) { TFLogSwitches::setRunning(running); }

void observeLifeCycle() {
    // The owner lives for the process: the observers are never removed.
    static const auto owner = std::make_shared<int>(0);
    auto& center = NotificationCenter::defaultCenter();
    const std::pair<const char*, void (*)()> observers[] = {
        // Multitasking is always supported here.
        {UIApplicationDidEnterBackgroundNotification, &TrialFrame::appSuspending},
        {UIApplicationWillEnterForegroundNotification, &TrialFrame::appResuming},
        {UIApplicationDidBecomeActiveNotification, &TrialFrame::appIsActive},
        {UIApplicationWillResignActiveNotification, &TrialFrame::appIsResigningActive},
        {UIApplicationWillTerminateNotification, &TrialFrame::appTerminating},
        {UIApplicationDidReceiveMemoryWarningNotification, &TrialFrame::applicationReceivedMemoryNotification},
    };
    for (const auto& entry : observers) {
        // A named copy: clang 14 cannot capture a structured binding.
        const auto observer = entry.second;
        center.addObserver(owner, entry.first, nullptr, [observer](const Notification&) { observer(); });
    }
}

void startSession() {
    tf_log("TrialFrame: Started Session");
    recorder()->startSession();
    justStarted = true;
}

// The start-up thread's work: resolving the crash host and sending saved reports may wait on the
// network.
void initializeNetworkingCode() { tf_prepare_crash_upload(); }

}  // namespace

bool TrialFrame::isRunning() { return TFLogSwitches::running(); }
bool TrialFrame::attachBacktraceToFeedback() { return backtraceInFeedback; }

void TrialFrame::takeOff(const std::string& teamToken) {
    if (isRunning()) return;
    setRunning(true);
    recorder()->setTeamToken(teamToken);
    startSession();
    if (!observersRegistered) {
        observersRegistered = true;
        observeLifeCycle();
    }
    tf_install_crash_handlers();
    // Its work need not come before the first window.
    afterFirstFrame([] { std::thread(initializeNetworkingCode).detach(); });
}

void TrialFrame::appResuming() {
    setRunning(true);
    if (justStarted) return;
    startSession();
}

void TrialFrame::appIsActive() {
    setRunning(true);
    if (!justStarted) startSession();
    justStarted = false;
}

void TrialFrame::appSuspending() {
    TFFeedbackViewController::closeAllViews();
    if (!isRunning()) return;
    setRunning(false);
    if (!recorder()->upgrading()) recorder()->endSession(true);
}

void TrialFrame::appIsResigningActive() {
    if (!isRunning()) return;
    const EndStep step(kEndOfSession);
    tf_log("TrialFrame: End of Session");
    setRunning(false);
    recorder()->endSession(true);
}

void TrialFrame::appTerminating() {
    if (!isRunning()) return;
    const EndStep step(kEndOfSession);
    TFFeedbackViewController::closeAllViews();
    setRunning(false);
    // The flag is clear by now, so this line reaches the system log but not the session's log.
    tf_log("TrialFrame: End of Session");
    recorder()->endSession(true);
}

void TrialFrame::applicationReceivedMemoryNotification() {
    if (isRunning()) recorder()->lowMemoryWarning();
}

void TrialFrame::setOptions(const std::vector<std::pair<std::string, mv::Value>>& options) {
    for (const auto& [key, value] : options) {
        if (key == "reinstallCrashHandlers") {
            if (value.toBool()) tf_install_crash_handlers();
        } else if (key == "completeNetworkRequestOnMainThread") {
            TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(value.toBool());
        } else if (key == "logToConsole") {
            TFLogSwitches::setLogToConsole(value.toBool());
        } else if (key == "logToSTDERR") {
            TFLogSwitches::setLogToSTDERR(value.toBool());
        } else if (key == "sendLogOnlyOnCrash") {
            recorder()->setSendLogOnlyOnCrash(value.toBool());
        } else if (key == "attachBacktraceToFeedback") {
            backtraceInFeedback = true;  // the key's presence turns it on; the value is not read
        } else if (key == "disableInAppUpdates") {
            recorder()->setDisableInAppUpdates(value.toBool());
        } else {
            tf_log("TrialFrame: The key %s is not a valid option", key.c_str());
        }
    }
}

void TrialFrame::passCheckpoint(const std::string& name) {
    if (!isRunning()) return;
    tf_log("TrialFrame: Checkpoint Passed - %s", name.c_str());
    recorder()->checkpointHit(name, nullptr);
}

void TrialFrame::openFeedbackView() {
    if (!isRunning()) return;
    std::optional<std::string> backTrace;
    if (backtraceInFeedback) {
        void* frames[128];
        const int count = backtrace(frames, 128);
        char** symbols = backtrace_symbols(frames, count);
        backTrace.emplace();
        for (int i = 0; symbols != nullptr && i < count; ++i) *backTrace += std::string("\n") + symbols[i];
        std::free(symbols);
    }
    TFFeedbackViewController::showViewForUnguidedFeedback(backTrace);
}

void TrialFrame::submitFeedback(const std::optional<std::string>& feedback) {
    if (isRunning()) recorder()->respondToFeedbackCustom(feedback);
}

void TrialFrame::setDeviceIdentifier(const std::string& identifier) { recorder()->setDeviceIdentifier(identifier); }

void TrialFrame::addCustomEnvironmentInformation(const std::optional<std::string>& value,
                                                 const std::optional<std::string>& key) {
    recorder()->addCustomEnvironmentInformation(value, key);
}

}  // namespace mv::betasdk
