/*
 * Runs TCP listeners and connections on non-blocking descriptors driven by main-loop callbacks. A
 * listener makes a new socket for each connection it accepts, while an outgoing connection waits
 * for its descriptor to become writable. Both kinds of connection meet in didOpenStreams, which
 * sets up the read and write sources and tells the delegate. An error on a started connection
 * passes through closeWithError into close, and a plain disconnect goes straight to close. The
 * kDidStartDelegate flag decides whether closing is reported, and loop callbacks hold the socket
 * weakly.
 */
#include "platform/network/MVSocket.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include "platform/foundation/Exception.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/MVSocketError.h"

namespace mv {

namespace {

// Fills the caller's static on the first call and returns the same object afterwards. Emptiness
// marks an unfilled one, so the list must hold at least one byte.
const Data& constant(std::initializer_list<uint8_t> bytes, Data& storage) {
    if (storage.empty()) storage.assign(bytes);
    return storage;
}

// Non-blocking so that connecting or accepting cannot stall the loop, and closed on exec so that a
// child program does not inherit it.
int newSocket(int family) { return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP); }

// Port numbers IPv4 picks for a listener before one is found free on IPv6 too.
constexpr int kPortTries = 16;

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Small request/reply exchanges would otherwise wait for delayed acknowledgements.
void setNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

SocketAddress addressOf(int fd, bool peer) {
    SocketAddress address;
    address.length = sizeof address.storage;
    auto* raw = reinterpret_cast<sockaddr*>(&address.storage);
    if ((peer ? getpeername(fd, raw, &address.length) : getsockname(fd, raw, &address.length)) != 0)
        address = SocketAddress{};
    return address;
}

SocketAddress numericAddress(const char* numeric, uint16_t port) {
    SocketAddress address;
    SocketAddress::fromNumericHost(numeric, port, address);
    return address;
}

// getaddrinfo is called under one lock, as the resolver of some systems is not reentrant.
std::mutex& resolverLock() {
    static std::mutex lock;
    return lock;
}

// Blocks until the resolver answers, then keeps the first address of each family: from IPv6, IPv4,
// IPv4 it takes the first two entries. The found flags are written only after a successful lookup,
// so they mean nothing after a lookup error.
bool resolve(const std::string& host, uint16_t port, bool passive, SocketAddress* v4, SocketAddress* v6,
             bool& found4, bool& found6, Error* error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* result = nullptr;
    int status;
    {
        std::lock_guard guard(resolverLock());
        status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result);
    }
    if (status != 0) {
        if (error != nullptr) *error = netDBError(status);
        return false;
    }
    found4 = found6 = false;
    for (addrinfo* info = result; info != nullptr; info = info->ai_next) {
        SocketAddress* slot = info->ai_family == AF_INET ? v4 : info->ai_family == AF_INET6 ? v6 : nullptr;
        bool& found = info->ai_family == AF_INET ? found4 : found6;
        if (slot == nullptr || found || info->ai_addrlen > sizeof slot->storage) continue;
        std::memcpy(&slot->storage, info->ai_addr, info->ai_addrlen);
        slot->length = info->ai_addrlen;
        found = true;
    }
    freeaddrinfo(result);
    return found4 || found6;
}

}  // namespace

std::shared_ptr<MVSocket> MVSocket::socket(std::weak_ptr<MVSocketDelegate> delegate, long userData) {
    return std::make_shared<MVSocket>(std::move(delegate), userData);
}

MVSocket::MVSocket(std::weak_ptr<MVSocketDelegate> delegate, long userData)
    : delegate_(std::move(delegate)), userData_(userData) {}

MVSocket::~MVSocket() {
    // Released: close without telling anyone.
    for (auto* timer : {&readTimer_, &writeTimer_})
        if (*timer) (*timer)->invalidate();
    releaseDescriptors();
}

void MVSocket::releaseDescriptors() {
    RunLoop::main().cancelPreviousPerformRequests(this);
    for (auto* step : {&readStep_, &writeStep_})
        if (*step) (*step)->invalidate();
    readStep_.reset();
    writeStep_.reset();
    if (connectTimer_) connectTimer_->invalidate();
    connectTimer_.reset();
    if (acceptPauseTimer_) acceptPauseTimer_->invalidate();
    acceptPauseTimer_.reset();
    // Each source watches a descriptor by number, so it goes before the close; otherwise it could
    // be left watching a number already reused.
    source4_.reset();
    source6_.reset();
    readSource_.reset();
    writeSource_.reset();
    closeDescriptor(listen4_);
    closeDescriptor(listen6_);
    closeDescriptor(fd_);
    family_ = 0;
}

// Fires once and does not keep the socket alive while waiting. Locking gives the handler a strong
// reference for the whole call, even if the delegate drops the socket meanwhile.
std::shared_ptr<Timer> MVSocket::scheduleTimeout(TimeInterval seconds, void (MVSocket::*handler)()) {
    std::weak_ptr<MVSocket> weak = weak_from_this();
    return Timer::scheduledTimer(seconds, false, [weak, handler](Timer&) {
        if (auto s = weak.lock()) ((*s).*handler)();
    });
}

const Data& MVSocket::HTTPHeaderEndData() {
    static Data d;
    return constant({'\r', '\n', '\r', '\n'}, d);
}
const Data& MVSocket::CRLFData() {
    static Data d;
    return constant({'\r', '\n'}, d);
}
const Data& MVSocket::CRData() {
    static Data d;
    return constant({'\r'}, d);
}
const Data& MVSocket::LFData() {
    static Data d;
    return constant({'\n'}, d);
}
const Data& MVSocket::ZeroData() {
    static Data d;
    return constant({0}, d);
}

bool MVSocket::canSafelySetDelegate() const {
    return readQueue_.empty() && writeQueue_.empty() && !currentRead_ && !currentWrite_;
}

// A delegate that was never set counts as expired too. A connect still under way is also refused,
// since fd_ is set from the start of the attempt.
void MVSocket::requireIdle(const char* action) const {
    if (delegate_.expired())
        throw Exception(kMVSocketException,
                        std::string("Attempting to ") + action + " without a delegate. Set a delegate first.");
    if (listen4_ >= 0 || listen6_ >= 0 || fd_ >= 0)
        throw Exception(kMVSocketException, std::string("Attempting to ") + action +
                                                " while connected or accepting connections. Disconnect first.");
}

// ---- Listening and accepting

bool MVSocket::acceptOnPort(uint16_t port, Error* error) { return acceptOnAddress("", port, error); }

// The empty address and the two loopback names are handled without the resolver and ask for both
// families, hence the flags that start true. Any other name may yield just one family.
bool MVSocket::acceptOnAddress(const std::string& address, uint16_t port, Error* error) {
    requireIdle("accept");
    SocketAddress v4, v6;
    bool has4 = true, has6 = true;
    if (address.empty()) {
        v4 = numericAddress("0.0.0.0", port);
        v6 = numericAddress("::", port);
    } else if (address == "localhost" || address == "loopback") {
        v4 = numericAddress("127.0.0.1", port);
        v6 = numericAddress("::1", port);
    } else if (!resolve(address, port, true, &v4, &v6, has4, has6, error)) {
        return false;
    }
    return listenOn(has4 ? &v4 : nullptr, has6 ? &v6 : nullptr, error);
}

bool MVSocket::listenOn(const SocketAddress* v4, const SocketAddress* v6, Error* error) {
    auto fail = [&] {
        closeDescriptor(listen4_);
        closeDescriptor(listen6_);
        if (error != nullptr) *error = MVSocketError(MVSocketCFSocketError);
        return false;
    };
    const int on = 1;
    const auto open = [&] {
        if (v4 != nullptr) {
            listen4_ = newSocket(AF_INET);
            if (listen4_ < 0) return false;
            setsockopt(listen4_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        if (v6 != nullptr) {
            listen6_ = newSocket(AF_INET6);
            // A machine without IPv6 listens on IPv4 alone.
            if (listen6_ < 0 && errno != EAFNOSUPPORT) return false;
            if (listen6_ >= 0) {
                setsockopt(listen6_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                // Keeps this listener to IPv6; a dual-stack one would claim the port for IPv4 too
                // and clash with the IPv4 listener bound to it.
                setsockopt(listen6_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            }
        }
        return listen4_ >= 0 || listen6_ >= 0;
    };
    // Any port: IPv4 picks one and IPv6 takes the same number, which an IPv6-only socket of
    // another program may hold; both then start afresh on a number IPv4 picks anew.
    for (int tries = 1;; ++tries) {
        if (!open()) return fail();
        if (listen4_ >= 0 && (bind(listen4_, v4->sockaddrPointer(), v4->length) != 0 || listen(listen4_, SOMAXCONN) != 0))
            return fail();
        if (listen6_ < 0) break;
        // Say IPv4 asks for port 0 and gets 50000: IPv6 must then bind 50000 too. If it is taken,
        // both close and IPv4 asks again, and the 16th such failure is final. A fixed port gets
        // one try.
        const bool samePort = listen4_ >= 0 && v6->port() == 0;
        SocketAddress address = *v6;
        // Written into a copy, because v6 must keep port 0 for the next try to count as any port.
        // localPort answers for the IPv4 listener, already bound here.
        if (samePort) reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = htons(localPort());
        if (bind(listen6_, address.sockaddrPointer(), address.length) == 0 && listen(listen6_, SOMAXCONN) == 0) break;
        if (!samePort || errno != EADDRINUSE || tries == kPortTries) return fail();
        closeDescriptor(listen4_);
        closeDescriptor(listen6_);
    }
    std::weak_ptr<MVSocket> weak = weak_from_this();
    if (listen4_ >= 0)
        source4_ = std::make_unique<FileDescriptorSource>(listen4_, FileDescriptorSource::Event::Readable, [weak] {
            if (auto self = weak.lock()) self->doAccept(self->listen4_);
        });
    if (listen6_ >= 0)
        source6_ = std::make_unique<FileDescriptorSource>(listen6_, FileDescriptorSource::Event::Readable, [weak] {
            if (auto self = weak.lock()) self->doAccept(self->listen6_);
        });
    flags_ |= kDidStartDelegate;
    return true;
}

// Delegate calls may close this socket or drop its last outside reference, so self keeps it alive
// and the listener is checked again after each connection.
void MVSocket::doAccept(int listener) {
    auto self = shared_from_this();
    for (int count = 0; count < kAcceptsPerPass; ++count) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // The connection stays queued in the kernel and the listener stays readable.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pauseAccepting();
            return;  // drained (or a transient error: the next readiness retries)
        }
        auto accepted = MVSocket::socket(delegate_);
        // Told before the descriptor is attached, so the delegate can keep the new socket and give
        // it another delegate in time for onSocketWillConnect. A socket that nobody keeps is
        // destroyed, closing its descriptor.
        if (auto delegate = delegate_.lock()) delegate->onSocketDidAcceptNewSocket(self, accepted);
        accepted->adoptConnectedDescriptor(fd);
        if (listener != listen4_ && listener != listen6_) return;  // closed by the delegate
    }
}

// Stops both listeners, since a shortage of descriptors or memory affects them alike. Calls made
// while the timer is pending return at once and do not lengthen the pause.
void MVSocket::pauseAccepting() {
    if (acceptPauseTimer_) return;
    for (auto* source : {source4_.get(), source6_.get()})
        if (source != nullptr) source->setEnabled(false);
    std::weak_ptr<MVSocket> weak = weak_from_this();
    acceptPauseTimer_ = Timer::scheduledTimer(kAcceptPause, false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self) return;
        self->acceptPauseTimer_.reset();
        for (auto* source : {self->source4_.get(), self->source6_.get()})
            if (source != nullptr) source->setEnabled(true);
    });
}

// Owns the descriptor from the first line on, so a refusal by the delegate closes it. That happens
// before kDidStartDelegate is set, hence no report.
void MVSocket::adoptConnectedDescriptor(int fd) {
    fd_ = fd;
    lastActivityDate_ = Clock::current().now();
    setNoDelay(fd_);
    auto self = shared_from_this();
    auto delegate = delegate_.lock();
    if (delegate && !delegate->onSocketWillConnect(self)) {
        close();  // not started: reports nothing
        return;
    }
    flags_ |= kDidStartDelegate;
    // The connection is reported from a later pass, as a stream pair reports opening.
    std::weak_ptr<MVSocket> weak = self;
    RunLoop::main().performAfterDelay(this, "didOpenStreams", [weak] {
        if (auto s = weak.lock(); s && s->fd_ >= 0) s->serve(&MVSocket::didOpenStreams);
    }, 0);
}

// ---- Connecting

bool MVSocket::connectToHost(const std::string& host, uint16_t port, Error* error) {
    return connectToHost(host, port, -1.0, error);
}

// The lookup blocks, and the time-out starts only after it: with 5 seconds, a lookup that takes 2
// still leaves the connect its full 5. IPv4 wins when both families are found, and IPv6 is not
// tried if the IPv4 connect fails.
bool MVSocket::connectToHost(const std::string& host, uint16_t port, TimeInterval timeout, Error* error) {
    requireIdle("connect");
    SocketAddress v4, v6;
    bool has4 = false, has6 = false;
    if (!resolve(host, port, false, &v4, &v6, has4, has6, error)) return false;
    return connectToAddress(has4 ? v4 : v6, timeout, error);
}

bool MVSocket::connectToAddress(const SocketAddress& address, Error* error) {
    return connectToAddress(address, -1.0, error);
}

// True means only that the attempt has begun; the outcome comes later through the delegate.
// Earlier failures show in the return value and error alone, as kDidStartDelegate is still unset.
bool MVSocket::connectToAddress(const SocketAddress& address, TimeInterval timeout, Error* error) {
    requireIdle("connect");
    auto fail = [&](const Error& e) {
        close();
        if (error != nullptr) *error = e;
        return false;
    };
    if (address.family() != AF_INET && address.family() != AF_INET6) return fail(MVSocketError(MVSocketCFSocketError));
    fd_ = newSocket(address.family());
    if (fd_ < 0) return fail(MVSocketError(MVSocketCFSocketError));
    setNoDelay(fd_);
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock(); delegate && !delegate->onSocketWillConnect(self))
        return fail(MVSocketError(MVSocketCanceledError));
    // The errno value is put into the Error before fail calls close, whose own system calls could
    // overwrite it.
    if (::connect(fd_, address.sockaddrPointer(), address.length) != 0 && errno != EINPROGRESS)
        return fail(POSIXError(errno));
    std::weak_ptr<MVSocket> weak = self;
    // The descriptor turns writable when the attempt ends, in success or failure, so
    // doConnectFinished asks SO_ERROR which it was. An immediate success takes the same path.
    writeSource_ = std::make_unique<FileDescriptorSource>(fd_, FileDescriptorSource::Event::Writable, [weak] {
        if (auto s = weak.lock()) s->serve(&MVSocket::doConnectFinished);
    });
    startConnectTimeout(timeout);
    flags_ |= kDidStartDelegate;
    return true;
}

void MVSocket::startConnectTimeout(TimeInterval timeout) {
    if (timeout >= 0) connectTimer_ = scheduleTimeout(timeout, &MVSocket::doConnectTimeout);
}

void MVSocket::doConnectTimeout() { closeWithError(MVSocketError(MVSocketConnectTimeoutError)); }

void MVSocket::doConnectFinished() {
    int status = 0;
    socklen_t length = sizeof status;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &status, &length) != 0) status = errno;
    if (status != 0) {
        closeWithError(POSIXError(status));
        return;
    }
    writeSource_.reset();
    didOpenStreams();
}

// Both open flags are set before the delegate call, so that isConnected already answers true
// inside it.
void MVSocket::didOpenStreams() {
    auto self = shared_from_this();
    flags_ |= kDidCompleteOpenForRead | kDidCompleteOpenForWrite;
    family_ = addressOf(fd_, false).family();
    std::weak_ptr<MVSocket> weak = self;
    readSource_ = std::make_unique<FileDescriptorSource>(fd_, FileDescriptorSource::Event::Readable, [weak] {
        if (auto s = weak.lock()) s->serve(&MVSocket::doReadable);
    });
    writeSource_ = std::make_unique<FileDescriptorSource>(fd_, FileDescriptorSource::Event::Writable, [weak] {
        if (auto s = weak.lock()) s->serve(&MVSocket::doSendBytes);
    });
    // An idle connection is nearly always writable, so an enabled source with nothing to send
    // would keep waking the loop.
    writeSource_->setEnabled(false);
    if (auto delegate = delegate_.lock()) delegate->onSocketDidConnectToHost(self, connectedHost(), connectedPort());
    if (connectTimer_) connectTimer_->invalidate();
    connectTimer_.reset();
    if (fd_ < 0) return;  // closed by the delegate
    maybeDequeueRead();
    maybeDequeueWrite();
}

// ---- Closing

void MVSocket::disconnect() { close(); }

// Waits for reads only: with no read queued or in progress, two waiting writes do not hold the
// disconnect back.
void MVSocket::disconnectAfterReading() {
    flags_ |= kForbidReadsWrites | kDisconnectAfterReads;
    maybeScheduleDisconnect();
}

void MVSocket::disconnectAfterWriting() {
    flags_ |= kForbidReadsWrites | kDisconnectAfterWrites;
    maybeScheduleDisconnect();
}

void MVSocket::disconnectAfterReadingAndWriting() {
    flags_ |= kForbidReadsWrites | kDisconnectAfterReads | kDisconnectAfterWrites;
    maybeScheduleDisconnect();
}

// A side counts as done when its flag is unset, or when its queue and current packet are both
// empty. With neither flag set both sides count as done, so callers set a flag first.
void MVSocket::maybeScheduleDisconnect() {
    const bool readsDone = !(flags_ & kDisconnectAfterReads) || (readQueue_.empty() && !currentRead_);
    const bool writesDone = !(flags_ & kDisconnectAfterWrites) || (writeQueue_.empty() && !currentWrite_);
    if (readsDone && writesDone) scheduleDisconnect();
}

void MVSocket::scheduleDisconnect() {
    std::weak_ptr<MVSocket> weak = weak_from_this();
    RunLoop::main().performAfterDelay(this, "disconnect", [weak] {
        if (auto s = weak.lock(); s && s->fd_ >= 0) s->finishDisconnecting();
    }, 0);
}

// The delegate hears the reason before close runs, because unreadData needs the flag, the buffer
// and the descriptor still in place. The local self keeps the object alive through both delegate
// calls.
void MVSocket::closeWithError(const std::optional<Error>& error) {
    auto self = shared_from_this();
    flags_ |= kClosingWithError;
    if (flags_ & kDidStartDelegate) {
        if (currentRead_) {
            const auto& buffer = currentRead_->buffer;
            // Bytes already in the current read arrived before the buffered ones, so they go in
            // front: 10 done and 5 buffered make unreadData start with those 15 in order.
            partialReadBuffer_.insert(partialReadBuffer_.begin(), buffer.begin(),
                                      buffer.begin() + static_cast<long>(currentRead_->bytesDone));
            endCurrentRead();
        }
        readQueue_.clear();
        writeQueue_.clear();
        if (auto delegate = delegate_.lock()) delegate->onSocketWillDisconnectWithError(self, error);
    }
    close();
}

// Works in any state, and reports at most once for each start, because the started flag is read
// and cleared before the delegate is called.
void MVSocket::close() {
    auto self = weak_from_this().lock();  // absent while the socket is being released
    endCurrentRead();
    endCurrentWrite();
    // Given back, not only emptied: a closed socket may be kept a while by its owner.
    std::deque<AsyncReadPacket>().swap(readQueue_);
    std::deque<AsyncWritePacket>().swap(writeQueue_);
    unsentBytes_ = 0;
    Data().swap(partialReadBuffer_);
    releaseDescriptors();
    const bool started = flags_ & kDidStartDelegate;
    // Keeps only the pre-buffering choice, so 0x000F becomes 0x0001. With this and the descriptors
    // released, the socket is already idle inside onSocketDidDisconnect.
    flags_ &= kEnablePreBuffering;
    if (started && self)
        if (auto delegate = delegate_.lock()) delegate->onSocketDidDisconnect(self);
}

// Gives bytes only between closeWithError setting its flag and close clearing it. What it takes
// from the kernel is not stored, so a second call does not return those bytes again.
Data MVSocket::unreadData() {
    if (!(flags_ & kClosingWithError)) return {};
    Data result = partialReadBuffer_;
    if (fd_ >= 0) {
        uint8_t chunk[16384];
        ssize_t n;
        while ((n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) result.insert(result.end(), chunk, chunk + n);
    }
    return result;
}

// ---- State

bool MVSocket::isConnected() const {
    return fd_ >= 0 && (flags_ & kDidCompleteOpenForRead) && (flags_ & kDidCompleteOpenForWrite);
}

std::string MVSocket::connectedHost() const {
    if (fd_ < 0) return {};
    const SocketAddress address = addressOf(fd_, true);
    return address.length == 0 ? std::string() : address.host();
}

uint16_t MVSocket::connectedPort() const { return fd_ < 0 ? 0 : addressOf(fd_, true).port(); }

// A listener answers for IPv4 first and for IPv6 only when IPv4 is not listening; otherwise this
// is the connection's own end.
std::string MVSocket::localHost() const {
    const int fd = listen4_ >= 0 ? listen4_ : listen6_ >= 0 ? listen6_ : fd_;
    if (fd < 0) return {};
    const SocketAddress address = addressOf(fd, false);
    return address.length == 0 ? std::string() : address.host();
}

uint16_t MVSocket::localPort() const {
    const int fd = listen4_ >= 0 ? listen4_ : listen6_ >= 0 ? listen6_ : fd_;
    return fd < 0 ? 0 : addressOf(fd, false).port();
}

// A listener on both families answers true to both questions. A connection goes by family_, which
// stays zero until didOpenStreams.
bool MVSocket::isIPv4() const { return listen4_ >= 0 || family_ == AF_INET; }

bool MVSocket::isIPv6() const { return listen6_ >= 0 || family_ == AF_INET6; }

namespace {

// An empty packet counts as complete, which also avoids dividing by zero.
float ratio(size_t done, size_t total) { return total == 0 ? 1.0f : float(double(done) / double(total)); }

}  // namespace

// With 50 of 200 bytes done this gives 0.25. A read without a fixed length reports a total of 0.
// Null out pointers are skipped, and none is written without a current read.
float MVSocket::progressOfReadReturningTag(long* tag, size_t* done, size_t* total) const {
    if (!currentRead_) return std::nanf("");
    const bool toLength = !currentRead_->term && !currentRead_->readAllAvailableData;
    const size_t all = toLength ? currentRead_->buffer.size() : 0;
    if (tag != nullptr) *tag = currentRead_->tag;
    if (done != nullptr) *done = currentRead_->bytesDone;
    if (total != nullptr) *total = all;
    return toLength ? ratio(currentRead_->bytesDone, all) : (all == 0 && currentRead_->bytesDone == 0 ? 1.0f : 0.0f);
}

float MVSocket::progressOfWriteReturningTag(long* tag, size_t* done, size_t* total) const {
    if (!currentWrite_) return std::nanf("");
    if (tag != nullptr) *tag = currentWrite_->tag;
    if (done != nullptr) *done = currentWrite_->bytesDone;
    if (total != nullptr) *total = currentWrite_->buffer.size();
    return ratio(currentWrite_->bytesDone, currentWrite_->buffer.size());
}

// A write with 50 of 200 bytes done shows as 25%. Progress is asked for only with a current
// packet, since NaN has no int value.
std::string MVSocket::description() const {
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    std::string text = std::string("<MVSocket ") + pointer;
    auto endpoint = [](const std::string& host, uint16_t port) {
        return host.empty() ? std::string("nowhere") : host + " " + std::to_string(port);
    };
    text += " local " + endpoint(localHost(), localPort()) + " remote " + endpoint(connectedHost(), connectedPort()) + " ";
    text += "has queued " + std::to_string(readQueue_.size()) + " reads " + std::to_string(writeQueue_.size()) + " writes, ";
    if (currentRead_) {
        const float progress = progressOfReadReturningTag(nullptr, nullptr, nullptr);
        text += "currently read " + std::to_string(currentRead_->bytesDone) + " bytes (" +
                std::to_string(int(progress * 100)) + "% done), ";
    } else {
        text += "no current read, ";
    }
    if (currentWrite_) {
        const float progress = progressOfWriteReturningTag(nullptr, nullptr, nullptr);
        text += "currently written " + std::to_string(currentWrite_->bytesDone) + " (" +
                std::to_string(int(progress * 100)) + "%), ";
    } else {
        text += "no current write, ";
    }
    // A descriptor without the open flags belongs to a connection still being made. A listener has
    // no fd_, so it shows as not open.
    const char* status = isConnected() ? "open" : fd_ >= 0 ? "opening" : "not open";
    text += std::string("read stream ") + status + ", write stream " + status;
    if ((flags_ & kDisconnectAfterReads) && (flags_ & kDisconnectAfterWrites))
        text += ", will disconnect after reads & writes";
    else if (flags_ & kDisconnectAfterReads)
        text += ", will disconnect after reads";
    else if (flags_ & kDisconnectAfterWrites)
        text += ", will disconnect after writes";
    if (!isConnected()) text += ", not connected";
    return text + ">";
}

}  // namespace mv
