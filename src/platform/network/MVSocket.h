#pragma once
// A TCP socket that does all its work from callbacks of the main run loop: it listens and accepts,
// connects with a time-out, and carries out queued reads and writes one at a time, each with a
// caller's tag and time-out, reporting completion to its delegate. The socket does not keep its
// delegate alive. Besides the usual calls it keeps the id of the server session that the
// connection belongs to and an object of its owner, and tells the delegate when bytes arrive
// while no read is queued.
//
// Bytes are read from the kernel into the socket's own buffer in large chunks and handed to the
// reads from there; bytes that arrive while no read is queued wait there (up to a bound, beyond
// which the socket stops reading from the kernel until a read is queued).

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/network/MVSocketPackets.h"
#include "platform/network/SocketAddress.h"

namespace mv {

class FileDescriptorSource;
class MVSocket;

// Every call is optional; the defaults do nothing, accept the connect and let time-outs close.
class MVSocketDelegate {
public:
    virtual ~MVSocketDelegate() = default;
    virtual void onSocketDidAcceptNewSocket(const std::shared_ptr<MVSocket>& /*sock*/,
                                            const std::shared_ptr<MVSocket>& /*newSocket*/) {}
    virtual bool onSocketWillConnect(const std::shared_ptr<MVSocket>& /*sock*/) { return true; }
    virtual void onSocketDidConnectToHost(const std::shared_ptr<MVSocket>& /*sock*/, const std::string& /*host*/,
                                          uint16_t /*port*/) {}
    virtual void onSocketDidReadData(const std::shared_ptr<MVSocket>& /*sock*/, const Data& /*data*/, long /*tag*/) {}
    virtual void onSocketDidReadPartialDataOfLength(const std::shared_ptr<MVSocket>& /*sock*/, size_t /*length*/, long /*tag*/) {}
    virtual void onSocketDidWriteDataWithTag(const std::shared_ptr<MVSocket>& /*sock*/, long /*tag*/) {}
    // A positive answer extends the time-out by that many seconds.
    virtual TimeInterval onSocketShouldTimeoutReadWithTag(const std::shared_ptr<MVSocket>& /*sock*/, long /*tag*/,
                                                          TimeInterval /*elapsed*/, size_t /*bytesDone*/) {
        return 0;
    }
    virtual TimeInterval onSocketShouldTimeoutWriteWithTag(const std::shared_ptr<MVSocket>& /*sock*/, long /*tag*/,
                                                           TimeInterval /*elapsed*/, size_t /*bytesDone*/) {
        return 0;
    }
    // A started socket is closing because of an error (none: the peer closed the connection).
    virtual void onSocketWillDisconnectWithError(const std::shared_ptr<MVSocket>& /*sock*/,
                                                 const std::optional<Error>& /*error*/) {}
    virtual void onSocketDidDisconnect(const std::shared_ptr<MVSocket>& /*sock*/) {}
    virtual void onSocketDataAvailable(const std::shared_ptr<MVSocket>& /*sock*/) {}
    // The peer ended its side of the connection (it sends nothing more, but may still read)
    // while no read was queued. True, the default: the connection closes once what is queued
    // for writing has gone out. False keeps it for a reply still owed: the next read queued
    // then finds the end and closes it the same way.
    virtual bool onSocketShouldCloseWhenPeerEnds(const std::shared_ptr<MVSocket>& /*sock*/) { return true; }
};

class MVSocket : public std::enable_shared_from_this<MVSocket> {
public:
    // Flags (bits of flags_).
    enum : uint16_t {
        kEnablePreBuffering = 0x0001,
        kDidStartDelegate = 0x0002,
        kDidCompleteOpenForRead = 0x0004,
        kDidCompleteOpenForWrite = 0x0008,
        kForbidReadsWrites = 0x0020,
        kDisconnectAfterReads = 0x0040,
        kDisconnectAfterWrites = 0x0080,
        kClosingWithError = 0x0100,
        kDequeueReadScheduled = 0x0200,
        kDequeueWriteScheduled = 0x0400,
        kPeerEnded = 0x0800,
    };
    // Bytes kept from the kernel while no read is queued before the socket stops reading.
    static constexpr size_t kMaxIdleBuffer = 64 * 1024;
    // When accepting fails for want of descriptors or memory, a listening socket stops watching
    // for new connections this long, instead of being woken again at once by the one it cannot take.
    static constexpr TimeInterval kAcceptPause = 0.25;
    // Connections a listening socket accepts in one pass of the loop; the rest wait in the
    // kernel's queue for the next pass (the listener stays readable). A delegate that makes room
    // for a newcomer by closing another connection may see that one come back at once: accepting
    // until the queue is empty would then never end, and the window and every other peer would
    // wait for it.
    static constexpr int kAcceptsPerPass = 32;
    // Queue steps that one callback of the socket runs itself before it leaves the rest to later
    // passes of the loop, so that a peer that keeps a connection busy cannot hold the loop.
    static constexpr int kStepsPerCallback = 16;
    // A connection closed after its last write (disconnectAfterWriting) first ends its own side
    // and takes, unread, what the peer still sends, until the peer ends its side too or this
    // long has passed: closing with bytes unread would reset the connection, and a peer still
    // sending (a body it was told is refused) would lose the reply with it. The socket itself
    // closes (and reports so) at once; at most kMaxLingering descriptors wait so in the process,
    // past them one closes at once.
    static constexpr TimeInterval kLingerTime = 10.0;
    static constexpr size_t kMaxLingering = 128;
    static size_t lingeringCount();

    static std::shared_ptr<MVSocket> socket(std::weak_ptr<MVSocketDelegate> delegate = {}, long userData = 0);
    explicit MVSocket(std::weak_ptr<MVSocketDelegate> delegate = {}, long userData = 0);
    ~MVSocket();
    MVSocket(const MVSocket&) = delete;
    MVSocket& operator=(const MVSocket&) = delete;

    static const Data& HTTPHeaderEndData();
    static const Data& CRLFData();
    static const Data& CRData();
    static const Data& LFData();
    static const Data& ZeroData();

    std::shared_ptr<MVSocketDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVSocketDelegate> delegate) { delegate_ = std::move(delegate); }
    bool canSafelySetDelegate() const;
    long userData() const { return userData_; }
    void setUserData(long userData) { userData_ = userData; }
    const std::shared_ptr<void>& retainedUserData() const { return retainedUserData_; }
    void setRetainedUserData(std::shared_ptr<void> data) { retainedUserData_ = std::move(data); }
    const std::optional<std::string>& associatedSessionID() const { return associatedSessionID_; }
    void setAssociatedSessionID(std::optional<std::string> sessionID) { associatedSessionID_ = std::move(sessionID); }
    void enablePreBuffering() { flags_ |= kEnablePreBuffering; }

    // Listening and connecting: false with `error` set on failure. Misuse (no delegate, already
    // listening or connected) throws "MVSocketException".
    bool acceptOnPort(uint16_t port, Error* error = nullptr);
    bool acceptOnAddress(const std::string& address, uint16_t port, Error* error = nullptr);
    bool connectToHost(const std::string& host, uint16_t port, Error* error = nullptr);
    bool connectToHost(const std::string& host, uint16_t port, TimeInterval timeout, Error* error = nullptr);
    bool connectToAddress(const SocketAddress& address, Error* error = nullptr);
    bool connectToAddress(const SocketAddress& address, TimeInterval timeout, Error* error = nullptr);

    // Queued reads and writes; results come as delegate calls with the tag. A negative time-out
    // or maximum means none.
    void readDataToLength(size_t length, TimeInterval timeout, long tag);
    void readDataToData(const Data& term, TimeInterval timeout, long tag);
    void readDataToData(const Data& term, TimeInterval timeout, long maxLength, long tag);
    void readDataWithTimeout(TimeInterval timeout, long tag);
    void writeData(Data data, TimeInterval timeout, long tag);

    void disconnect();
    void disconnectAfterReading();
    void disconnectAfterWriting();
    void disconnectAfterReadingAndWriting();
    // Only while closing with an error: the bytes read but not delivered, plus what the kernel holds.
    Data unreadData();

    bool isConnected() const;
    // Holds a descriptor: listening, connecting, connected, or accepted and about to report so.
    bool isOpen() const { return fd_ >= 0 || listen4_ >= 0 || listen6_ >= 0; }
    // Told to close once its reads or writes are done: it takes no new work.
    bool isClosing() const { return isOpen() && (flags_ & kForbidReadsWrites); }
    // The peer has ended its side: nothing more will arrive after what is buffered.
    bool peerHasEnded() const { return flags_ & kPeerEnded; }
    // Bytes received and not yet taken by a read (a next request sent before its answer came).
    size_t bufferedByteCount() const { return partialReadBuffer_.size(); }
    // Bytes queued for writing that the kernel has not taken yet.
    size_t unsentByteCount() const { return unsentBytes_; }
    // When bytes last moved on the connection, either way (at first, when it was accepted).
    const Date& lastActivityDate() const { return lastActivityDate_; }
    std::string connectedHost() const;
    uint16_t connectedPort() const;
    std::string localHost() const;
    uint16_t localPort() const;
    bool isIPv4() const;
    bool isIPv6() const;
    // Tag, bytes done and total of the current packet and their ratio (NaN when none is current;
    // a read knows its total only when it reads to a length).
    float progressOfReadReturningTag(long* tag, size_t* done, size_t* total) const;
    float progressOfWriteReturningTag(long* tag, size_t* done, size_t* total) const;
    std::string description() const;

private:
    void requireIdle(const char* action) const;
    bool listenOn(const SocketAddress* v4, const SocketAddress* v6, Error* error);
    void doAccept(int listener);
    void pauseAccepting();
    void adoptConnectedDescriptor(int fd);
    void doConnectFinished();
    void didOpenStreams();
    void closeWithError(const std::optional<Error>& error);
    void close();
    void startConnectTimeout(TimeInterval timeout);
    void doConnectTimeout();
    void releaseDescriptors();
    std::shared_ptr<Timer> scheduleTimeout(TimeInterval seconds, void (MVSocket::*handler)());
    void handleTimeout(bool reading);
    void scheduleDisconnect();
    // Ends the connection once the disconnect-after conditions are met: lingering first when
    // it was told to close after writing.
    void finishDisconnecting();
    void linger();
    void endAtPeersEnd(const std::optional<Error>& error);

    void scheduleDequeueRead();
    void scheduleDequeueWrite();
    bool runsStepsItself() const;
    void postStep(std::shared_ptr<Timer>& step, void (MVSocket::*handler)());
    void serve(void (MVSocket::*callback)());
    void maybeDequeueRead();
    void maybeDequeueWrite();
    void maybeScheduleDisconnect();
    void doReadable();
    void doBytesAvailable();
    void doSendBytes();
    // Moves kernel bytes into the buffer; false at end of stream or on error (then `error` is set when any).
    bool fillBuffer(size_t limit, std::optional<Error>& error, bool& atEnd);
    bool takeForCurrentRead(size_t& taken);
    void completeCurrentRead();
    void endCurrentRead();
    void completeCurrentWrite();
    void endCurrentWrite();
    void doReadTimeout();
    void doWriteTimeout();
    void updateReadSource();

    std::weak_ptr<MVSocketDelegate> delegate_;
    long userData_ = 0;
    std::shared_ptr<void> retainedUserData_;
    std::optional<std::string> associatedSessionID_;
    uint16_t flags_ = kEnablePreBuffering;

    int listen4_ = -1, listen6_ = -1;
    std::unique_ptr<FileDescriptorSource> source4_, source6_;
    int fd_ = -1;  // the connected socket, or the one being connected
    int family_ = 0;
    std::unique_ptr<FileDescriptorSource> readSource_, writeSource_;

    // Queue steps waiting for a later pass, and the callback that runs them itself (with the
    // nesting level of the loop it runs in).
    std::shared_ptr<Timer> readStep_, writeStep_;
    bool serving_ = false;
    int servingLevel_ = 0;
    std::shared_ptr<Timer> connectTimer_;
    std::shared_ptr<Timer> acceptPauseTimer_;
    std::deque<AsyncReadPacket> readQueue_;
    std::optional<AsyncReadPacket> currentRead_;
    std::shared_ptr<Timer> readTimer_;
    Data partialReadBuffer_;
    Date lastActivityDate_;
    std::deque<AsyncWritePacket> writeQueue_;
    std::optional<AsyncWritePacket> currentWrite_;
    size_t unsentBytes_ = 0;
    std::shared_ptr<Timer> writeTimer_;
};

}  // namespace mv
