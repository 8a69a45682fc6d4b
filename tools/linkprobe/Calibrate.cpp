// linkprobe calibrate HOST PORT --patches FILE --profile ICC: plays the desktop program's side of
// a display calibration on one connection: opens a session, sends "begin", one "displaypatch" per
// non-blank line of FILE (its words as the path's arguments, normally "R G B"), uploads the ICC
// file, sends "end" and closes the session. Prints the status of every reply, one per line. With
// --pause it waits that long after each patch's reply, the connection quiet, as the desktop
// program does while its instrument measures.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "LinkProbe.h"
#include "devicelink/HTTPURL.h"
#include "devicelink/MVClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLEncoding.h"

namespace {

// The prompt waits up to 30 s and a second more; every other reply comes within seconds.
constexpr double kReplyTimeout = 45.0;

struct Step {
    std::string method;
    std::string path;
    mv::Data body;
};

class Calibrator : public mv::MVClientDelegate {
public:
    std::vector<Step> steps;
    size_t next = 0;
    bool done = false;
    int status = 1;
    double pauseAfterPatch = 0;

    void clientSessionDidOpenWithError(mv::MVClient& client, const std::optional<mv::Error>& error) override {
        if (error) return finish("could not open a session: status " + std::to_string(error->code));
        sendNext(client);
    }
    void clientDidReceiveResponse(mv::MVClient& client, const std::shared_ptr<mv::NSHTTPMessage>& response,
                                  const std::shared_ptr<mv::NSHTTPMessage>&) override {
        std::printf("%d\n", response->responseStatusCode());
        std::fflush(stdout);
        const bool patch = steps[next - 1].path.starts_with("/displaycalibration/displaypatch");
        if (!patch || pauseAfterPatch <= 0) return sendNext(client);
        mv::MVClient* waiting = &client;
        mv::RunLoop::main().performAfterDelay(this, "sendNext", [this, waiting] { sendNext(*waiting); }, pauseAfterPatch);
    }
    void clientSessionDidCloseWithError(mv::MVClient&, const std::optional<mv::Error>& error) override {
        if (error) return finish("closing the session gave status " + std::to_string(error->code));
        status = 0;
        done = true;
    }
    void clientDidDisconnect(mv::MVClient&) override {
        if (!done) finish("the connection was closed");
    }

private:
    void sendNext(mv::MVClient& client) {
        if (next == steps.size()) return client.closeSession();
        const Step& step = steps[next++];
        auto request = mv::NSHTTPMessage::requestWithMethod(
            step.method, mv::HTTPURLWithHost(client.connectedHost(), client.connectedPort(), step.path), "HTTP/1.1");
        if (!step.body.empty()) request->setBody(step.body);
        client.sendRequest(request);
    }
    void finish(const std::string& message) {
        std::fprintf(stderr, "linkprobe: %s\n", message.c_str());
        status = 1;
        done = true;
    }
};

bool readFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "linkprobe: cannot read %s\n", path.c_str());
        return false;
    }
    contents.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

}  // namespace

int calibrate(const std::string& host, const std::string& port, const std::string& patchesFile,
              const std::string& profileFile, double pauseAfterPatch) {
    std::string patches;
    std::string profile;
    if (!readFile(patchesFile, patches) || !readFile(profileFile, profile)) return 2;

    auto calibrator = std::make_shared<Calibrator>();
    calibrator->pauseAfterPatch = pauseAfterPatch;
    calibrator->steps.push_back({"GET", "/displaycalibration/begin", {}});
    std::istringstream lines(patches);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string path = "/displaycalibration/displaypatch";
        bool any = false;
        for (std::string word; words >> word; any = true) path += "/" + mv::URLEncodedString(word);
        if (any) calibrator->steps.push_back({"GET", path, {}});
    }
    calibrator->steps.push_back(
        {"POST", "/displaycalibration/uploaddisplayprofile", mv::Data(profile.begin(), profile.end())});
    calibrator->steps.push_back({"GET", "/displaycalibration/end", {}});

    int status = 0;
    auto client = connectedClient(host, port, calibrator, status);
    if (!client) return status;
    client->openSession();
    runUntil(calibrator->done, (kReplyTimeout + pauseAfterPatch) * double(calibrator->steps.size() + 2));
    if (!calibrator->done) {
        std::fprintf(stderr, "linkprobe: no answer in time\n");
        return 1;
    }
    return calibrator->status;
}
