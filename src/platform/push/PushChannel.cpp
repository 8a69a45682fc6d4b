/*
 * Registers the application for push messages over a loopback socket and passes what arrives to
 * its delegate on the main queue. A registration becomes a request on the wire, connecting first
 * if needed, and one request at most is unanswered at a time; others are merged into it or held
 * back. Incoming bytes go through the frame reader, and each frame is either the token that
 * answers the request or a payload. A timeout or a closed connection ends the request with a
 * failure, after which a held-back one is sent on a new connection. The object must be owned by a
 * shared_ptr, because its callbacks hold weak references.
 */
#include "platform/push/PushChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "platform/foundation/Digest.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"

namespace mv {

std::filesystem::path pushRendezvousFile() {
    // An empty variable counts as unset. The fallback carries the user id, so user 1000 gets
    // /tmp/myVELTORA-1000/push and users do not share a folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / "myVELTORA" / "push";
    return std::filesystem::path("/tmp") / ("myVELTORA-" + std::to_string(getuid())) / "push";
}

namespace {

// The rendezvous is trusted only as the user's own: a regular file, and a folder, that belong to
// the user and that nobody else may write to (under /tmp anyone could have put them there).
bool ownedAndPrivate(const struct stat& status) {
    // Mode 0644 passes and 0664 does not, because the group could write. Reading by others is
    // allowed.
    return status.st_uid == getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<uint16_t> readPushRendezvous(const std::filesystem::path& file) {
    struct stat folder {};
    // lstat does not follow a link, so a folder that is a symbolic link fails S_ISDIR.
    if (::lstat(file.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || !ownedAndPrivate(folder))
        return std::nullopt;
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // hanging on a pipe that has no writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    char text[256] = {};
    ssize_t length = -1;
    // The checks use the open descriptor, so they hold for the very file that is read even if the
    // path is replaced meanwhile. A failed check leaves length at -1, which ends in nullopt below.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ownedAndPrivate(status))
        length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0) return std::nullopt;
    std::istringstream in(std::string(text, size_t(length)));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("port=", 0) != 0) continue;
        char* end = nullptr;
        const long port = std::strtol(line.c_str() + 5, &end, 10);
        // Digits must follow "port=" and run to the end of the line: "port=8080" gives 8080, while
        // "port=", "port=80x" and "port=70000" are passed over and the next line is tried.
        if (end != line.c_str() + 5 && *end == '\0' && port > 0 && port < 65536) return uint16_t(port);
    }
    return std::nullopt;
}

namespace {

std::optional<Data> tokenFromHex(const std::string& hex) {
    // Two digits make a byte, so an odd count cannot be a token; 256 digits allow at most 128
    // bytes.
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 256) return std::nullopt;
    Data token;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long byte = std::strtol(pair.c_str(), &end, 16);
        // strtol would also take a leading space or sign, as in "+4", so the first character is
        // checked as well. The end check catches a bad second one, as in "4g".
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return std::nullopt;
        token.push_back(uint8_t(byte));
    }
    return token;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the process. An error is not reported here: the
// request then ends through the closed connection or the timeout.
void sendAll(int fd, const Data& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) sent += size_t(n);
    }
}

}  // namespace

PushChannel::PushChannel() = default;

PushChannel::~PushChannel() { disconnect(); }

void PushChannel::registerForRemoteNotificationTypes(UIApplication&, unsigned types) {
    // A registration made while one is still unanswered (the activation right after the launch)
    // sends nothing at once: a second request would be given a token of its own, and its answer
    // taken for a message once the first had come. With the same types it is answered with that
    // one's token; with others it waits, and is sent when that one is answered or given up.
    if (sent_) {
        // Once something waits, even a call with sent_'s types joins it, so that the latest types
        // win. Calls with types 3, 3, 7, 3 leave sent_ at {3, 2} and waiting_ at {3, 2}.
        if (!waiting_ && types == sent_->types) ++sent_->registrations;
        else waiting_ = Request{types, (waiting_ ? waiting_->registrations : 0) + 1};
        return;
    }
    send({types, 1});
}

void PushChannel::send(Request request) {
    if (!isConnected() && !connectToService()) {
        fail(Error::withDescription(kPushChannelErrorDomain, kPushChannelUnavailable,
                                    "No push service is running (no rendezvous at " + pushRendezvousFile().string() + ")."),
             request.registrations);
        return;
    }
    Value::Dictionary hello{{"register", Value(request.types)}};
    // token_ outlives a disconnect, so a request on a new connection still names the token
    // received earlier.
    if (token_) hello["token"] = Value(hexString(*token_));
    // sent_ is set before the bytes go out and marks the request as unanswered until a token,
    // giveUp or disconnect clears it.
    sent_ = request;
    std::weak_ptr<PushChannel> weak = weak_from_this();
    timeout_ = Timer::scheduledTimer(kRegistrationTimeout, false, [weak](Timer&) {
        if (auto self = weak.lock())
            self->giveUp("the push service gave no token within " + std::to_string(int(kRegistrationTimeout)) + " s");
    });
    sendAll(fd_, encodePushFrame(encodePushPayload(hello)));
}

bool PushChannel::connectToService() {
    const auto port = readPushRendezvous();
    if (!port) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(*port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Loopback: the connection is made or refused at once.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor becomes a member only once connected, so isConnected never sees a half-made
    // connection. The new reader drops any partial frame of the previous connection, which would
    // shift every length read after it.
    fd_ = fd;
    reader_ = PushFrameReader();
    std::weak_ptr<PushChannel> weak = weak_from_this();
    source_ = std::make_unique<FileDescriptorSource>(fd_, FileDescriptorSource::Event::Readable, [weak] {
        if (auto self = weak.lock()) self->readAvailable();
    });
    return true;
}

void PushChannel::disconnect() {
    // The watcher goes before the descriptor is closed, since the system may reuse the number for
    // another file. Both requests are forgotten without telling the delegate; a caller that owes
    // an answer must copy them first, as giveUp does. Calling this when not connected is harmless.
    source_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (timeout_) timeout_->invalidate();
    timeout_.reset();
    sent_.reset();
    waiting_.reset();
}

void PushChannel::giveUp(const std::string& why) {
    logSystemf("push: %s", why.c_str());
    const auto unanswered = sent_;
    const auto waiting = waiting_;
    disconnect();
    if (unanswered)
        fail(Error::withDescription(kPushChannelErrorDomain, kPushRegistrationUnanswered,
                                    "The registration for push messages was not answered: " + why + "."),
             unanswered->registrations);
    if (waiting) send(*waiting);
}

void PushChannel::readAvailable() {
    // Keeps the channel alive to the end of the call, even if the handling below drops the last
    // other reference.
    auto self = shared_from_this();
    uint8_t chunk[16384];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    // Zero bytes means the peer closed the connection. The excluded errors only mean that nothing
    // can be read now.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        giveUp("the push service closed the connection");
        return;
    }
    if (n < 0) return;
    // A read may end inside a frame or hold several: the reader keeps the incomplete rest, and the
    // loop handles each whole frame.
    reader_.append(std::span(chunk, size_t(n)));
    while (auto frame = reader_.next()) handleFrame(*frame);
}

void PushChannel::handleFrame(const PushFrameReader::Frame& frame) {
    Error error;
    std::optional<Value::Dictionary> message;
    if (!frame.error) message = decodePushPayload(frame.body, &error);
    // A dropped frame does not end a pending registration, which goes on waiting for its token or
    // the timeout.
    if (!message) {
        ++dropped_;
        logSystemf("push: message dropped: %s", (frame.error ? *frame.error : error).localizedDescription().c_str());
        return;
    }
    // Only while a request is pending can a "token" entry be an answer. Without a valid hex token
    // the message is delivered as a payload and the request stays open.
    if (sent_) {
        const auto hex = message->find("token");
        const std::string* text = hex != message->end() ? hex->second.getString() : nullptr;
        if (auto token = text ? tokenFromHex(*text) : std::nullopt) {
            timeout_->invalidate();
            timeout_.reset();
            // Both requests are taken out of the members before send below, which fills sent_
            // again.
            const Request answered = *std::exchange(sent_, std::nullopt);
            size_t registrations = answered.registrations;
            auto waiting = std::exchange(waiting_, std::nullopt);
            // Types asked meanwhile that came back to those just answered need no request.
            if (waiting && waiting->types == answered.types) {
                // With {3, 2} answered and {3, 2} waiting, the delegate is called four times, once
                // for each registration.
                registrations += waiting->registrations;
                waiting.reset();
            }
            token_ = token;
            DispatchQueue::main()->async([token = *token, registrations] {
                UIApplication& application = UIApplication::sharedApplication();
                for (size_t i = 0; i < registrations; ++i)
                    if (auto delegate = application.delegate())
                        delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, token);
            });
            // Other types still need their own request; it goes out on the same connection and now
            // carries the new token.
            if (waiting) send(*waiting);
            return;
        }
    }
    // Each payload in a turn of its own, in order: a delegate that waits for its user inside the
    // call (a blocking alert) lets the next one in only through the main queue.
    DispatchQueue::main()->async([payload = std::move(*message)] {
        UIApplication& application = UIApplication::sharedApplication();
        if (auto delegate = application.delegate()) delegate->applicationDidReceiveRemoteNotification(application, payload);
    });
}

void PushChannel::fail(Error error, size_t registrations) {
    logSystemf("push: registration failed: %s", error.localizedDescription().c_str());
    // Queued rather than called directly, so the delegate never runs inside the registration call
    // that failed. It is called once for each registration the request stood for.
    DispatchQueue::main()->async([error = std::move(error), registrations] {
        UIApplication& application = UIApplication::sharedApplication();
        for (size_t i = 0; i < registrations; ++i)
            if (auto delegate = application.delegate())
                delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(application, error);
    });
}

}  // namespace mv
