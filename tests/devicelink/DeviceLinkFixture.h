#pragma once
// A running device-link server with a test controller "probe", and a raw loopback peer that
// sends exact bytes and reads whatever comes back, for the tests of the link.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "devicelink/MVServer.h"
#include "devicelink/MVServerSession.h"
#include "RawPeer.h"
#include "RunLoopSpin.h"
#include "ServingTool.h"

// Answers "ping" with 200 and records the arguments of every call; "hold" makes the session
// hold its connection, as a calibration does; "later" holds its reply (in `held`), as a question
// put to the user does.
class ProbeController : public mv::MVServerController {
public:
    std::vector<std::vector<std::string>> calls;
    std::vector<std::shared_ptr<mv::MVHeldReply>> held;
    ProbeController() {
        registerAction("later", [this](const auto&, const auto&, const std::shared_ptr<mv::MVServerSession>& session) {
            held.push_back(session->holdReply());
            return nullptr;
        });
        registerAction("ping", [this](const auto&, const std::vector<std::string>& args, const auto&) {
            calls.push_back(args);
            return mv::NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
        });
        registerAction("hold", [](const auto&, const auto&, const std::shared_ptr<mv::MVServerSession>& session) {
            session->setHoldsConnection(true);
            return mv::NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
        });
    }
};

// Registers the probe on every new session and records the server's delegate calls.
struct ProbeServerDelegate : mv::MVServerDelegate {
    std::shared_ptr<ProbeController> probe = std::make_shared<ProbeController>();
    std::vector<std::string> events;
    std::vector<std::shared_ptr<mv::MVServerSession>> begun;
    void serverWillBeginSession(mv::MVServer&, const std::shared_ptr<mv::MVServerSession>& session) override {
        session->setControllerClassInstance(probe, "probe");
        events.push_back("begin");
        begun.push_back(session);
    }
    void serverDidEndSession(mv::MVServer&, const std::shared_ptr<mv::MVServerSession>&) override {
        events.push_back("end");
    }
    // The addresses whose connections are kept when room is made, as peers the user said YES to.
    std::set<std::string> kept;
    bool serverKeepsPlaceOfHost(mv::MVServer&, const std::string& host) override { return kept.contains(host); }
};

// A running server named "probe-server-PID" with the probe delegate.
struct RunningServer {
    std::shared_ptr<ProbeServerDelegate> delegate = std::make_shared<ProbeServerDelegate>();
    std::shared_ptr<mv::MVServer> server;

    explicit RunningServer(std::vector<std::string> controllers = {"probe"}) {
        setenv("MYVELTORA_DEVICE_NAME", ("probe-server-" + std::to_string(getpid())).c_str(), 1);
        server = std::make_shared<mv::MVServer>(controllers);
        server->setDelegate(delegate);
        server->run();
    }
    ~RunningServer() {
        server->stop();
        delegate->probe->held.clear();  // each holds its session, which holds the probe
    }
    uint16_t port() const { return server->serverSocket()->localPort(); }
};

// `linkprobe serve` (or the probe's copy named `program`) in a process of its own; `output`
// reads what it prints after its first line.
struct ServingProbe : ServingTool {
    explicit ServingProbe(const char* program = "linkprobe") { start({program, "serve"}); }
};
