#pragma once
// The places every part of the beta-testing SDK shares: its cache folder and the files in it,
// the service endpoints and the image paths of its screens, and the process-wide choice of where
// network completions are delivered. (The recorder's instance side joins this class later.)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

class TFAirTrafficController {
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
};

}  // namespace mv::betasdk
