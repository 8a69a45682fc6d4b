#include "ServiceStandIn.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <QSslCertificate>
#include <QSslConfiguration>

#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace mv::betasdk;

namespace {

// A file that cannot be opened reads as "", which decode() turns into null like other text that is
// no JSON.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

JXRef decode(const std::string& json) {
    return TrialFrameJSONDecoder::decoder()->objectWithUTF8String(reinterpret_cast<const uint8_t*>(json.data()),
                                                                 json.size(), nullptr);
}

}  // namespace

ServiceStandIn::ServiceStandIn(const fs::path& workdir) : workdir_(workdir) {
    fs::create_directories(workdir_);
    setKnobs("{}");
    // Empties a log left in the same folder, so requests() starts from nothing.
    std::ofstream(workdir_ / "log.jsonl").close();
    // MV_SOURCE_DIR must be set: a std::string cannot be built from a null pointer.
    const std::string script = std::string(std::getenv("MV_SOURCE_DIR")) + "/tests/betasdk/standins/trialframe_service.py";
    std::vector<std::string> arguments = {"python3",  script,
                                          "--workdir", workdir_.string(),
                                          "--ready",   (workdir_ / "ready.json").string(),
                                          "--knobs",   (workdir_ / "knobs.json").string(),
                                          "--log",     (workdir_ / "log.jsonl").string()};
    // The pointers lead into `arguments`, which must stay unchanged until the spawn has returned;
    // the list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("no python3");
    // It makes two throw-away keys as it starts: seconds, and more on a machine whose cores are
    // all busy. One that ended is not waited for.
    for (int i = 0; i < 4800 && !fs::exists(workdir_ / "ready.json"); ++i) {
        int status;
        // WNOHANG returns at once, with the pid only if the process has ended. It is reaped by
        // this call, so pid_ is reset to keep the destructor from signalling a number the system
        // may have given to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Both ways out of the loop arrive here, and a missing file gives null; pid_ then tells an
    // early end from the timeout of 4800 * 25 ms = 120 s.
    const JXRef ready = decode(slurp(workdir_ / "ready.json"));
    if (!ready)
        throw std::runtime_error(pid_ < 0 ? "the stand-in ended before it wrote ready.json"
                                          : "the stand-in wrote no ready.json within two minutes");
    httpPort_ = int(static_cast<const JXNumber&>(*member(ready, "http")).longLongValue());
    httpsPort_ = int(static_cast<const JXNumber&>(*member(ready, "https")).longLongValue());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QString::fromStdString(text(member(ready, "ca"))));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

ServiceStandIn::~ServiceStandIn() {
    unsetenv("MYVELTORA_SDK_URL");
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        // Waits for the end, so that no zombie is left and the process no longer uses its folder.
        waitpid(pid_, &status, 0);
    }
}

void ServiceStandIn::becomeTheService() const { setenv("MYVELTORA_SDK_URL", httpsBase().c_str(), 1); }

void ServiceStandIn::setKnobs(const std::string& json) const {
    // The temporary stream closes at the end of this statement, so the text is complete before the
    // rename puts it in place in one step. A reader sees the old knobs or the new ones, never half
    // a file.
    std::ofstream(workdir_ / "knobs.json.tmp") << json;
    fs::rename(workdir_ / "knobs.json.tmp", workdir_ / "knobs.json");
}

// Reads the whole log again on each call. A line that does not decode, such as one still being
// written, is left out and can appear in a later call.
std::vector<JXRef> ServiceStandIn::requests() const {
    std::vector<JXRef> all;
    std::ifstream in(workdir_ / "log.jsonl");
    std::string line;
    while (std::getline(in, line))
        if (JXRef entry = decode(line)) all.push_back(entry);
    return all;
}

std::vector<JXRef> ServiceStandIn::requests(const std::string& endpoint) const {
    std::vector<JXRef> some;
    for (const JXRef& entry : requests())
        if (text(member(entry, "endpoint")) == endpoint) some.push_back(entry);
    return some;
}

// Follows a path of keys separated by dots: "a.b" looks up "a", then "b" in what it found. The
// result is null when a key is missing or a step is not a dictionary; arrays are not entered, and
// a key that itself contains a dot cannot be reached.
JXRef member(const JXRef& object, const std::string& path) {
    JXRef at = object;
    size_t start = 0;
    while (at && start <= path.size()) {
        const size_t dot = path.find('.', start);
        const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const auto* dictionary = dynamic_cast<const TrialFrameJXDictionary*>(at.get());
        at = dictionary ? dictionary->objectForKey(key) : nullptr;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return at;
}

// Null gives "", so a missing member compares like an empty text; a number gives its description,
// such as "5".
std::string text(const JXRef& object) {
    if (!object) return "";
    if (const auto* string = dynamic_cast<const JXString*>(object.get())) return string->utf8();
    return object->description();
}
