#pragma once
// The application's client of the push service: a loopback connection to the push stand-in
// (tools/pushsim), found through the rendezvous file the stand-in writes. Registering sends the
// types and the token held so far and gets the device token back; every later message of the
// connection is one payload, decoded and handed to the application's delegate on the main loop.
// A message that is too large or not a JSON object is logged and dropped. A registration the
// service leaves without a token for kRegistrationTimeout fails, and the connection is closed so
// that a late answer cannot be taken for a message.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/push/PushFrames.h"
#include "platform/ui/view/Application.h"

namespace mv {

class FileDescriptorSource;
class Timer;

// $XDG_RUNTIME_DIR/myVELTORA/push, else /tmp/myVELTORA-UID/push: one line "port=PORT".
std::filesystem::path pushRendezvousFile();
// The port the rendezvous file names; nothing when it is missing or names none, or when it or
// its folder is not the user's own (another owner, writable by others, a link, no regular file).
std::optional<uint16_t> readPushRendezvous(const std::filesystem::path& file = pushRendezvousFile());

class PushChannel : public RemoteNotificationService, public std::enable_shared_from_this<PushChannel> {
public:
    static constexpr TimeInterval kRegistrationTimeout = 30;

    PushChannel();
    ~PushChannel() override;

    // Connects when not connected; a registration on a live connection asks for the token again.
    void registerForRemoteNotificationTypes(UIApplication& application, unsigned types) override;
    bool isConnected() const { return fd_ >= 0; }
    const std::optional<Data>& deviceToken() const { return token_; }
    // Messages logged and dropped so far.
    size_t droppedCount() const { return dropped_; }

private:
    // One request to the service: the types it asks for and the registrations its answer answers.
    struct Request {
        unsigned types;
        size_t registrations;
    };

    bool connectToService();
    void send(Request request);
    void disconnect();
    // The unanswered request fails and the connection closes; a request waiting is sent anew.
    void giveUp(const std::string& why);
    void readAvailable();
    void handleFrame(const PushFrameReader::Frame& frame);
    void fail(Error error, size_t registrations = 1);

    int fd_ = -1;
    std::unique_ptr<FileDescriptorSource> source_;
    PushFrameReader reader_;
    std::optional<Data> token_;
    // The request on the wire, until a frame with a token answers it or it is given up.
    std::optional<Request> sent_;
    // Asked meanwhile with other types than sent_'s, the latest types winning: sent once sent_ ends.
    std::optional<Request> waiting_;
    std::shared_ptr<Timer> timeout_;
    size_t dropped_ = 0;
};

}  // namespace mv
