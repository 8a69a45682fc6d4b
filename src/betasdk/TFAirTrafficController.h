#pragma once
// The beta-testing SDK's recorder. The class side holds the places every part of the SDK shares:
// its cache folder and the files in it, the service endpoints and the image paths of its
// screens, and the process-wide choice of where network completions are delivered. The one
// instance (sharedAirTrafficController) holds the team token, runs sessions, records events and
// answers, packs them into msgpack batches for the network thread, performs the handshake with
// the service and acts on its reply.
//
// The black box is on while a handshake is pending (or failed at transport level) or the last
// reply said the token is valid; nothing is recorded while it is off.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "betasdk/JXObject.h"

namespace mv::betasdk {

inline constexpr const char* kTFSDKVersion = "__libTrialFrame_v1.1_c7ba611b7c05e2477a92133076e63042076ffb5d__";

// File names in the cache folder.
inline constexpr const char* kTFTeamTokenFile = "team_token.mpack";
inline constexpr const char* kTFSessionIdFile = "session_id.mpack";
inline constexpr const char* kTFSessionStartFile = "session_start.mpack";
inline constexpr const char* kTFSDKVersionFile = "sdk_version.mpack";
inline constexpr const char* kTFBundleInformationFile = "bundle_information.mpack";
inline constexpr const char* kTFDeviceInformationFile = "device_information.mpack";
inline constexpr const char* kTFQuestionManifestFile = "QuestionManifest.json";
inline constexpr const char* kTFAnswersManifestFile = "TFAnswersManifeset.json";
inline constexpr const char* kTFEventsJsonFile = "TFBlackBox.json";
inline constexpr const char* kTFAnswersJsonFile = "TFAnswers.json";
inline constexpr const char* kTFLocalManifestFile = "lookandfeel.html";
inline constexpr const char* kTFBacktraceFile = "backtrace.mpack";
inline constexpr const char* kTFProvisioningFile = "provisioning.plist";

class TFRunLoopOperation;

struct TFSendPermissions {
    bool sendsSessions = false;
    bool sendsCheckpoints = false;
    bool sendsLogs = false;
    bool sendsCrashes = false;
    bool operator==(const TFSendPermissions&) const = default;
};

// A list of records with its own lock.
struct TFRecordList {
    std::mutex lock;
    std::vector<JXRef> records;
};

class TFAirTrafficController : public std::enable_shared_from_this<TFAirTrafficController> {
public:
    static void setPerformNetworkCompletionsOnMainThread(bool onMainThread);
    static bool performNetworkCompletionsOnMainThread();

    // The recorder's team-token digest (lower-case hex SHA-1) and current session identifier.
    static void setTeamTokenSHA1(std::string digest);
    static std::string teamTokenSHA1();
    static void setCurrentSessionId(std::optional<std::string> sessionId);
    static std::optional<std::string> currentSessionId();

    // "https://<digest>.api.trialframe.net/": the first host label is the team-token digest.
    static std::string apiURL();
    static std::string tokenURL();    // the handshake (JSON)
    static std::string postURL();     // event batches (msgpack); also the crash upload path
    static std::string answersURL();  // answer batches (msgpack)
    static std::string webManifestPath();

    // The SDK's folder in the caches directory, made (without intermediates) when missing.
    static std::filesystem::path cachePath();
    // The cache folder joined with the current session identifier; nothing while there is none.
    static std::optional<std::filesystem::path> logPath();
    static std::filesystem::path questionManifestPath();
    static std::filesystem::path eventsJsonPath();
    static std::filesystem::path answersJsonPath();
    static std::filesystem::path localManifestPath();
    static std::filesystem::path previousAnswerURL();
    // "name@2x.ext" on a screen of scale 2.0, else "name.ext"; the name unchanged without an
    // extension; in the cache folder. The application's window is drawn at scale 2.
    static std::filesystem::path imagePath(std::string_view name, std::optional<std::string_view> extension,
                                           double screenScale = 2.0);

    // The recorder, made on first use (on the main thread).
    static const std::shared_ptr<TFAirTrafficController>& sharedAirTrafficController();
    // Reads the black box, the answers and the manifests left in the cache folder.
    TFAirTrafficController();

    void setTeamToken(std::string token);
    const std::string& teamToken() const { return teamToken_; }
    void startSession();
    // Records "session_end" with the session's log while the black box is on; the argument is
    // not read.
    void endSession(bool ending);
    void endSession();

    void checkpointHit(const std::optional<std::string>& name, const JXRef& parameters);
    void respondToQuestionWithId(const JXRef& questionId, const JXRef& answer, const std::string& checkpoint);
    void respondTofeedback(const std::string& text);
    void respondTofeedback(const std::string& text, const char* feedbackType);
    void respondToFeedbackCustom(const std::optional<std::string>& text);
    void crash(const JXRef& entries);
    void error(const JXRef& entries);
    void lowMemoryWarning();
    void setDeviceIdentifier(const std::string& identifier);
    void addCustomEnvironmentInformation(const std::optional<std::string>& value, const std::optional<std::string>& key);

    bool upgrading() const { return upgrading_; }
    void setUpgrading(bool upgrading) { upgrading_ = upgrading; }
    void setSendLogOnlyOnCrash(bool on) { sendLogOnlyOnCrash_ = on; }
    void setDisableInAppUpdates(bool on) { disableInAppUpdates_ = on; }
    bool shouldSendLogs() const { return !sendLogOnlyOnCrash_; }

    // Built on first use (main thread) and cached; the bundle's again after a new token.
    JXRef bundleInformation();
    JXRef deviceInformation();

    // Completions of the handshake and of every batch.
    void finishedHandshake(const std::shared_ptr<TFRunLoopOperation>& operation);
    void finishedSending(const std::shared_ptr<TFRunLoopOperation>& operation);
    // What a handshake reply's body does: the token's validity and the send permissions, the
    // upgrade offer, the questions and the previous answers. Values of the wrong kind count as
    // absent; a body that is no JSON object with a numeric "valid" changes nothing.
    void applyHandshakeReply(const mv::Data& body);

    // The session log pick-up: the current session's joined log, and the logs of earlier sessions.
    std::optional<mv::Data> getSystemLog();
    void checkForOldLogs();

    void recordEvent(const char* type);
    void recordEvent(const char* type, const std::vector<std::pair<std::string, JXRef>>& entries);
    void recordEvent(const JXRef& type, const std::vector<std::pair<std::string, JXRef>>& entries,
                     const std::optional<std::string>& session);
    void recordQuestion(const JXRef& questionId, const JXRef& answer, const std::string& checkpoint);

    bool blackBoxOn() const { return waitingForTeamToken_ || teamTokenValid_; }
    bool teamTokenValid() const { return teamTokenValid_; }
    bool waitingForTeamToken() const { return waitingForTeamToken_; }
    TFSendPermissions sendPermissions() const;
    size_t queuedEventCount();
    JXRef questionManifest() const { return questionManifest_; }
    // The questions kept apart from the manifest: none.
    JXRef getQuestions() const;
    // Takes every record equal to one of `records` out of the list, under its lock.
    static void removeObjects(const std::vector<JXRef>& records, TFRecordList& list);
    JXRef answerManifest() const { return answerManifest_; }

    // The SDK's own object for an event type of TFEventType.
    static const JXRef& eventType(const char* name);
    // Whether a batch may carry an event of that type: only the SDK's own type objects pass.
    static bool isAllowedType(const JXRef& type, const TFSendPermissions& permissions);
    // YES when the user default "TrialFrame: Skip Next Version" holds this version.
    static bool skipThisUpgrade(const std::optional<std::string>& version);

private:
    void doApiHandshake();
    void generateSessionId();
    void reportCommunicationError() const;
    void addAndQueueObject(JXRef record, TFRecordList& list);
    std::optional<mv::Data> convertArrayToMsgPack(TFRecordList& list);
    void sendAllData(TFRecordList& list);
    void send(const mv::Data& batch, const std::string& url);
    void offerUpgrade(const JXRef& reply);
    void checkForQuestion(const std::string& checkpoint);
    void writeAnswerManifest();

    TFRecordList eventData_;
    TFRecordList answerData_;
    std::vector<std::pair<std::string, std::string>> customEnvironmentInformation_;
    std::mutex informationLock_;
    JXRef bundleInfo_;
    JXRef deviceInfo_;
    JXRef questionManifest_;
    JXRef answerManifest_;  // mutable
    std::atomic<double> startTime_{0};
    std::string teamToken_;
    std::atomic<bool> teamTokenValid_{false};
    std::atomic<bool> waitingForTeamToken_{false};
    std::atomic<bool> isCrashing_{false};
    std::atomic<bool> sendsSessions_{false}, sendsCheckpoints_{false}, sendsLogs_{false}, sendsCrashes_{false};
    std::optional<std::string> deviceIdentifier_;
    std::atomic<bool> upgrading_{false};
    std::atomic<bool> sendLogOnlyOnCrash_{false};
    std::atomic<bool> disableInAppUpdates_{false};
};

// The event types the SDK records.
namespace TFEventType {
inline constexpr const char* SessionStart = "session_start";
inline constexpr const char* SessionEnd = "session_end";
inline constexpr const char* SessionPause = "session_pause";
inline constexpr const char* SessionResume = "session_resume";
inline constexpr const char* Checkpoint = "checkpoint";
inline constexpr const char* Log = "log";
inline constexpr const char* Crash = "crash";
inline constexpr const char* Feedback = "feedback";
inline constexpr const char* FeedbackCustom = "feedback_custom";
inline constexpr const char* Answer = "answer";
inline constexpr const char* LowMemory = "low_memory";
inline constexpr const char* Error = "error";
}  // namespace TFEventType

}  // namespace mv::betasdk
