/*
 * Gives every part of the SDK one answer to where its data lives and where it is sent. Two values,
 * the team-token digest and the session identifier, sit in a single locked record: the URL
 * builders read the digest, and the log path reads the session identifier. The other file paths
 * need neither and join a name to the cache folder, which is made on the way when missing. No
 * result is kept, so the digest must be set before a URL is asked for, and a URL taken earlier
 * keeps the old digest.
 */
#include "betasdk/TFAirTrafficController.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

namespace mv::betasdk {

namespace {

constexpr const char* kCacheFolderName = "net.trialframe.framedeck";
constexpr const char* kAPIHostSuffix = ".api.trialframe.net";

std::atomic<bool> completionsOnMainThread{false};

struct RecorderPlaces {
    std::mutex lock;
    std::string teamTokenSHA1;
    std::optional<std::string> sessionId;
};

// A function-local static is built once, at the first call, even when several threads arrive
// together.
RecorderPlaces& places() {
    static RecorderPlaces instance;
    return instance;
}

}  // namespace

void TFAirTrafficController::setPerformNetworkCompletionsOnMainThread(bool onMainThread) {
    completionsOnMainThread = onMainThread;
}

bool TFAirTrafficController::performNetworkCompletionsOnMainThread() { return completionsOnMainThread; }

void TFAirTrafficController::setTeamTokenSHA1(std::string digest) {
    std::lock_guard guard(places().lock);
    places().teamTokenSHA1 = std::move(digest);
}

// Returns a copy made under the lock; a reference would let the caller read the string while a
// setter replaces it.
std::string TFAirTrafficController::teamTokenSHA1() {
    std::lock_guard guard(places().lock);
    return places().teamTokenSHA1;
}

void TFAirTrafficController::setCurrentSessionId(std::optional<std::string> sessionId) {
    std::lock_guard guard(places().lock);
    places().sessionId = std::move(sessionId);
}

std::optional<std::string> TFAirTrafficController::currentSessionId() {
    std::lock_guard guard(places().lock);
    return places().sessionId;
}

// "scheme://host[:port]" of $MYVELTORA_SDK_URL, or nothing when it is unset or has no host.
static std::optional<std::string> serviceOverride() {
    const char* value = std::getenv("MYVELTORA_SDK_URL");
    if (value == nullptr) return std::nullopt;
    const std::string text(value);
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos || scheme == 0) return std::nullopt;
    const size_t end = text.find_first_of("/?#", scheme + 3);
    const std::string origin = text.substr(0, end);
    if (origin.size() == scheme + 3) return std::nullopt;
    return origin;
}

std::string TFAirTrafficController::apiURL() {
    // A stand-in service has one host for every team: the digest label becomes the first path
    // segment there.
    if (const auto origin = serviceOverride()) return *origin + "/" + teamTokenSHA1() + "/";
    return "https://" + teamTokenSHA1() + kAPIHostSuffix + "/";
}
std::string TFAirTrafficController::tokenURL() { return apiURL() + "framedeck/1.0/tokens.json"; }
std::string TFAirTrafficController::postURL() { return apiURL() + "framedeck/1.0/sessions.json"; }
std::string TFAirTrafficController::answersURL() { return apiURL() + "framedeck/1.0/answers.json"; }
std::string TFAirTrafficController::webManifestPath() { return apiURL() + "framedeck/1.0/manifest/"; }

std::filesystem::path TFAirTrafficController::cachePath() {
    const std::filesystem::path folder = mv::cachesDirectory() / kCacheFolderName;
    const FileManager& files = FileManager::defaultManager();
    // Checked at every call, so a folder deleted while the program runs is made again when the
    // next path is asked for.
    if (!files.fileExistsAtPath(folder)) files.createDirectoryAtPath(folder, false);
    return folder;
}

std::optional<std::filesystem::path> TFAirTrafficController::logPath() {
    const std::optional<std::string> session = currentSessionId();
    if (!session) return std::nullopt;
    return cachePath() / *session;
}

std::filesystem::path TFAirTrafficController::questionManifestPath() { return cachePath() / kTFQuestionManifestFile; }
std::filesystem::path TFAirTrafficController::eventsJsonPath() { return cachePath() / kTFEventsJsonFile; }
std::filesystem::path TFAirTrafficController::answersJsonPath() { return cachePath() / kTFAnswersJsonFile; }
std::filesystem::path TFAirTrafficController::localManifestPath() { return cachePath() / kTFLocalManifestFile; }
std::filesystem::path TFAirTrafficController::previousAnswerURL() { return cachePath() / kTFAnswersManifestFile; }

std::filesystem::path TFAirTrafficController::imagePath(std::string_view name, std::optional<std::string_view> extension,
                                                        double screenScale) {
    std::string file(name);
    if (extension) file += (screenScale == 2.0 ? "@2x." : ".") + std::string(*extension);
    return cachePath() / file;
}

}  // namespace mv::betasdk
