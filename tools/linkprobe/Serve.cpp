// linkprobe serve: a server with the controller "probe", whose action "ping" answers 200 and
// prints its arguments, one line per request. Runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/signalfd.h>
#include <unistd.h>

#include "LinkProbe.h"
#include "devicelink/MVServer.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/Timer.h"

namespace {

// Lines printed within this long go out together: a load test would otherwise pay a write to the
// output for every request.
constexpr mv::TimeInterval kOutputDelay = 0.02;

// Answers the requests and gathers their output. The action holds `this`, so the controller has to
// outlive its use.
class ProbeController : public mv::MVServerController {
public:
    ProbeController() {
        registerAction("ping", [this](const auto&, const std::vector<std::string>& args, const auto&) {
            std::string line;
            for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
            std::printf("%s\n", line.c_str());
            // Starts a timer only when none is pending, so the first line of a burst sets the
            // time: lines at 0, 5 and 15 ms go out together at about 20 ms. Restarting it for each
            // line would put the output off for as long as requests keep coming.
            if (!flush_ || !flush_->isValid())
                flush_ = mv::Timer::scheduledTimer(kOutputDelay, false, [](mv::Timer&) { std::fflush(stdout); });
            return mv::NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
        });
    }
    ~ProbeController() override {
        // Cancels a flush still to come; lines left in the buffer are written when the process
        // exits normally.
        if (flush_) flush_->invalidate();
    }

private:
    std::shared_ptr<mv::Timer> flush_;
};

class ProbeServerDelegate : public mv::MVServerDelegate {
public:
    void serverWillBeginSession(mv::MVServer&, const std::shared_ptr<mv::MVServerSession>& session) override {
        // Every session gets the same controller, so they all share its one flush timer.
        session->setControllerClassInstance(probe_, "probe");
    }
    void serverDidEndSession(mv::MVServer&, const std::shared_ptr<mv::MVServerSession>&) override {}

private:
    std::shared_ptr<ProbeController> probe_ = std::make_shared<ProbeController>();
};

}  // namespace

int serve() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocking keeps the signals' default action from ending the process and leaves them pending
    // for the descriptor. It comes before the server is made, as threads started later inherit the
    // mask.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFD = signalfd(-1, &signals, SFD_CLOEXEC);

    auto delegate = std::make_shared<ProbeServerDelegate>();
    auto server = std::make_shared<mv::MVServer>(std::vector<std::string>{"probe"});
    server->setDelegate(delegate);
    server->run();
    // run() hands back no result here, so a missing socket or port 0 is how a failure to listen
    // shows.
    if (!server->serverSocket() || server->serverSocket()->localPort() == 0) {
        std::fprintf(stderr, "linkprobe: could not listen\n");
        return 1;
    }
    std::printf("listening on %u\n", unsigned(server->serverSocket()->localPort()));
    // With the output going to a pipe, the port would otherwise sit in the buffer while the server
    // runs.
    std::fflush(stdout);

    // Set only by the signal source; the loop below renews its one-hour wait until then.
    bool done = false;
    mv::FileDescriptorSource stopSource(signalFD, mv::FileDescriptorSource::Event::Readable, [&] { done = true; });
    while (!done) runUntil(done, 3600);
    server->stop();
    close(signalFD);
    return 0;
}
