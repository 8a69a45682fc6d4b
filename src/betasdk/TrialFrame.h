#pragma once
// The door into the beta-testing SDK: takeOff starts it once per process with the team token;
// the rest follows the application's life cycle through its notifications
// (platform/foundation/ApplicationNotifications.h). Main thread only.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace mv::betasdk {

class TrialFrame {
public:
    // Starts the recorder's first session and follows the life cycle; nothing while a session
    // runs. After the application left the foreground it only starts a new session: the
    // observers are registered once.
    static void takeOff(const std::string& teamToken);

    // Applied in the given order; unknown keys are logged and skipped.
    static void setOptions(const std::vector<std::pair<std::string, mv::Value>>& options);

    static void passCheckpoint(const std::string& name);
    static void openFeedbackView();
    static void submitFeedback(const std::optional<std::string>& feedback);
    static void setDeviceIdentifier(const std::string& identifier);
    static void addCustomEnvironmentInformation(const std::optional<std::string>& value,
                                                const std::optional<std::string>& key);

    // The life-cycle observers.
    static void appResuming();
    static void appIsActive();
    static void appSuspending();
    static void appIsResigningActive();
    static void appTerminating();
    static void applicationReceivedMemoryNotification();

    static bool isRunning();
    static bool attachBacktraceToFeedback();
};

}  // namespace mv::betasdk
