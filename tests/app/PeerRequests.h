#pragma once
// The application launched with its server running, for tests of nearby devices' requests over
// loopback on the stepped clock, and a peer that opens a session and sends those requests.
#include "LaunchedApp.h"
#include "RawPeer.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Paths.h"

#include <functional>
#include <optional>
#include <string>

namespace mv::test {

struct Peer : RawPeer {
    std::string cookie;
    explicit Peer(uint16_t port, const char* from = "127.0.0.1") : RawPeer(port, from) { cookie = openSession(); }
    void request(const std::string& path, const std::string& body, const std::optional<std::string>& sender) {
        send("POST " + path + " HTTP/1.1\r\nCookie: " + cookie + "\r\n" +
             (sender ? "x-myveltora-src-device-name: " + *sender + "\r\n" : std::string()) +
             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // The reply's status line; the stepped clock moves on while it is awaited (a question's time-out).
    std::string status() { return statusStepping(); }
};

inline std::string paletteArchive(const std::string& name) {
    registerPaletteCodingClasses();
    auto palette = std::make_shared<CLUserLibrary>();
    palette->setName(name);
    const Data bytes = KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette));
    return std::string(bytes.begin(), bytes.end());
}

inline std::string cmykSet() {
    const auto bytes = readFile(pathForResource("DefaultCMYK", "db"));
    EXPECT_TRUE(bytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class PeerRequests : public test::LaunchedApp {
protected:
    void SetUp() override {
        LaunchedApp::SetUp();
        delegate->applicationDidBecomeActive(UIApplication::sharedApplication());
        ASSERT_TRUE(delegate->server()->serverSocket());
    }
    uint16_t port() const { return delegate->server()->serverSocket()->localPort(); }
    // Moves the stepped clock on `seconds` in steps of 50 ms, calling `each` with the time at
    // every step and serving real I/O in between.
    void stepThrough(double seconds, const std::function<void(double now)>& each) {
        const double start = clock->now().secondsSinceReferenceDate;
        while (clock->now().secondsSinceReferenceDate - start < seconds) {
            each(clock->now().secondsSinceReferenceDate);
            step(0.05);
            spinFor(0.001);
        }
    }
};

}  // namespace mv::test
