#pragma once
// A peer offering palettes to the real program's device-link server over loopback, as a nearby
// device does: a session of its own and uploads with the sender's device name.
#include "RawPeer.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/KeyedArchiver.h"

#include <memory>
#include <string>

namespace mv::test {

inline std::string bytesOf(const Data& data) { return std::string(data.begin(), data.end()); }

// The archive of an empty palette of that name, as a device sends it.
inline std::string paletteArchive(const std::string& name) {
    registerPaletteCodingClasses();
    auto palette = std::make_shared<CLUserLibrary>();
    palette->setName(name);
    return bytesOf(KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette)));
}

// A peer with a session of its own on the program's server.
struct Uploader : RawPeer {
    std::string cookie;
    explicit Uploader(uint16_t port, const char* from = "127.0.0.1") : RawPeer(port, from) { cookie = openSession(); }
    // A request head with the cookie, `fields` (each ending in CRLF) and the body's length.
    std::string head(const std::string& path, size_t length, const std::string& fields) const {
        return "POST " + path + " HTTP/1.1\r\nCookie: " + cookie + "\r\n" + fields +
               "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    }
    void post(const std::string& path, const std::string& body,
              const std::string& fields = "x-myveltora-src-device-name: Mallory\r\n") {
        send(head(path, body.size(), fields) + body);
    }
    // The reply's status line; empty when the connection closed (or nothing came) first.
    std::string status(double seconds = 30) {
        const std::string reply = readReply(seconds);
        return reply.substr(0, reply.find("\r\n"));
    }
};

}  // namespace mv::test
