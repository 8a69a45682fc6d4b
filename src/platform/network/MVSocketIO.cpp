// The queued reads and writes of MVSocket: queue service, the read and write passes, time-outs.
#include <algorithm>
#include <cerrno>
#include <list>
#include <string_view>
#include <utility>

#include <sys/socket.h>

#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopNesting.h"
#include "platform/network/MVSocket.h"
#include "platform/network/MVSocketError.h"

namespace mv {

namespace {

constexpr size_t kReadChunk = 16 * 1024;
constexpr size_t kReadPassLimit = 256 * 1024;  // bytes taken from the kernel in one pass
constexpr size_t kWriteChunk = 4096;

enum class Take { NeedMore, Done, MaxedOut };

}  // namespace

// ---- Queuing

void MVSocket::readDataToLength(size_t length, TimeInterval timeout, long tag) {
    if (length == 0 || (flags_ & kForbidReadsWrites)) return;
    AsyncReadPacket packet;
    packet.buffer.resize(length);
    packet.timeout = timeout;
    packet.maxLength = static_cast<long>(length);
    packet.tag = tag;
    readQueue_.push_back(std::move(packet));
    scheduleDequeueRead();
}

void MVSocket::readDataToData(const Data& term, TimeInterval timeout, long tag) { readDataToData(term, timeout, -1, tag); }

void MVSocket::readDataToData(const Data& term, TimeInterval timeout, long maxLength, long tag) {
    if (term.empty() || (maxLength >= 0 && static_cast<size_t>(maxLength) < term.size()) || (flags_ & kForbidReadsWrites))
        return;
    AsyncReadPacket packet;
    packet.timeout = timeout;
    packet.maxLength = maxLength;
    packet.tag = tag;
    packet.term = term;
    readQueue_.push_back(std::move(packet));
    scheduleDequeueRead();
}

void MVSocket::readDataWithTimeout(TimeInterval timeout, long tag) {
    if (flags_ & kForbidReadsWrites) return;
    AsyncReadPacket packet;
    packet.timeout = timeout;
    packet.tag = tag;
    packet.readAllAvailableData = true;
    readQueue_.push_back(std::move(packet));
    scheduleDequeueRead();
}

void MVSocket::writeData(Data data, TimeInterval timeout, long tag) {
    if (data.empty() || (flags_ & kForbidReadsWrites)) return;
    unsentBytes_ += data.size();
    writeQueue_.push_back(AsyncWritePacket{std::move(data), 0, tag, timeout});
    scheduleDequeueWrite();
}

// A queued read or write starts in a later step than the call that queued it, so that a delegate
// is never called back inside its own call. When that call came from the socket's own callback
// (bytes arrived, a read ended, the kernel took bytes), the callback runs the step itself once the
// delegate has returned, instead of waking the loop once more for it: a whole request is read,
// answered and the answer sent in the readiness callback that brought it, and the deferred path
// is left for a socket the kernel cannot take bytes from. A run of the loop that the delegate
// starts meanwhile (a nested run) gets ordinary steps, as it would not see the callback's.
void MVSocket::scheduleDequeueRead() {
    if (flags_ & kDequeueReadScheduled) return;
    flags_ |= kDequeueReadScheduled;
    if (!runsStepsItself()) postStep(readStep_, &MVSocket::maybeDequeueRead);
}

void MVSocket::scheduleDequeueWrite() {
    if (flags_ & kDequeueWriteScheduled) return;
    flags_ |= kDequeueWriteScheduled;
    if (!runsStepsItself()) postStep(writeStep_, &MVSocket::maybeDequeueWrite);
}

bool MVSocket::runsStepsItself() const { return serving_ && runLoopNestingLevel() == servingLevel_; }

void MVSocket::postStep(std::shared_ptr<Timer>& step, void (MVSocket::*handler)()) {
    if (step && step->isValid()) return;
    std::weak_ptr<MVSocket> weak = weak_from_this();
    step = Timer::scheduledTimer(0, false, [weak, handler](Timer&) {
        if (auto s = weak.lock()) s->serve(handler);
    });
}

void MVSocket::serve(void (MVSocket::*callback)()) {
    auto self = shared_from_this();
    const bool outerServing = serving_;
    const int outerLevel = servingLevel_;
    serving_ = true;
    servingLevel_ = runLoopNestingLevel();
    (this->*callback)();
    for (int step = 0; step < kStepsPerCallback && fd_ >= 0 && (flags_ & (kDequeueReadScheduled | kDequeueWriteScheduled));
         ++step) {
        // The reply first: it may free the connection for the next request.
        if (flags_ & kDequeueWriteScheduled) maybeDequeueWrite();
        if (flags_ & kDequeueReadScheduled) maybeDequeueRead();
    }
    serving_ = outerServing;
    servingLevel_ = outerLevel;
    if (runsStepsItself()) return;  // an outer callback of this pass runs what is left
    if (flags_ & kDequeueReadScheduled) postStep(readStep_, &MVSocket::maybeDequeueRead);
    if (flags_ & kDequeueWriteScheduled) postStep(writeStep_, &MVSocket::maybeDequeueWrite);
}

// Ends a step posted for a later pass once the step has run.
static void endStep(std::shared_ptr<Timer>& step) {
    if (!step) return;
    step->invalidate();
    step.reset();
}

void MVSocket::maybeDequeueRead() {
    flags_ &= ~kDequeueReadScheduled;
    endStep(readStep_);
    if (currentRead_ || fd_ < 0 || !(flags_ & kDidCompleteOpenForRead)) return;
    if (!readQueue_.empty()) {
        currentRead_ = std::move(readQueue_.front());
        readQueue_.pop_front();
        updateReadSource();
        doBytesAvailable();
        // Bytes already here may have completed it: then no time-out was needed.
        if (currentRead_ && !readTimer_ && currentRead_->timeout >= 0)
            readTimer_ = scheduleTimeout(currentRead_->timeout, &MVSocket::doReadTimeout);
    } else if (flags_ & kDisconnectAfterReads) {
        if (!(flags_ & kDisconnectAfterWrites) || (writeQueue_.empty() && !currentWrite_)) finishDisconnecting();
    } else if (flags_ & kPeerEnded) {
        // Nothing more can arrive: end once what is queued for the peer has gone out.
        disconnectAfterWriting();
    }
}

void MVSocket::maybeDequeueWrite() {
    flags_ &= ~kDequeueWriteScheduled;
    endStep(writeStep_);
    if (currentWrite_ || fd_ < 0 || !(flags_ & kDidCompleteOpenForWrite)) return;
    if (!writeQueue_.empty()) {
        currentWrite_ = std::move(writeQueue_.front());
        writeQueue_.pop_front();
        doSendBytes();
        if (currentWrite_ && !writeTimer_ && currentWrite_->timeout >= 0)
            writeTimer_ = scheduleTimeout(currentWrite_->timeout, &MVSocket::doWriteTimeout);
    } else if (flags_ & kDisconnectAfterWrites) {
        if (!(flags_ & kDisconnectAfterReads) || (readQueue_.empty() && !currentRead_)) finishDisconnecting();
    }
}

// ---- Reading

void MVSocket::updateReadSource() {
    if (!readSource_) return;
    const bool wanted = !(flags_ & kPeerEnded) && (currentRead_ || partialReadBuffer_.size() < kMaxIdleBuffer);
    if (readSource_->isEnabled() != wanted) readSource_->setEnabled(wanted);
}

bool MVSocket::fillBuffer(size_t limit, std::optional<Error>& error, bool& atEnd) {
    // Received into a scratch chunk and appended: growing the buffer by a chunk first would clear
    // the whole chunk for every few bytes that come (sockets live on the main thread only).
    static uint8_t chunk[kReadChunk];
    size_t added = 0;
    while (added < limit) {
        const ssize_t n = recv(fd_, chunk, kReadChunk, MSG_DONTWAIT);
        if (n > 0) {
            lastActivityDate_ = Clock::current().now();
            partialReadBuffer_.insert(partialReadBuffer_.end(), chunk, chunk + n);
            added += static_cast<size_t>(n);
            // Less than asked for: the kernel had no more, and asking again would cost a call
            // that only answers EAGAIN (the source reports the next bytes).
            if (static_cast<size_t>(n) < kReadChunk) break;
            continue;
        }
        if (n == 0) {
            atEnd = true;
            flags_ |= kPeerEnded;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = POSIXError(errno);
        }
        break;
    }
    return added > 0;
}

void MVSocket::doReadable() {
    auto self = shared_from_this();
    if (currentRead_) {
        doBytesAvailable();
        return;
    }
    // Bytes arrived while no read is queued: keep them for the next read and say so once.
    std::optional<Error> error;
    bool atEnd = false;
    const size_t room = kMaxIdleBuffer - std::min(kMaxIdleBuffer, partialReadBuffer_.size());
    const bool added = fillBuffer(room, error, atEnd);
    updateReadSource();
    if (added) {
        if (auto delegate = delegate_.lock()) delegate->onSocketDataAvailable(self);
    }
    if (error) {
        closeWithError(error);
    } else if (atEnd && !added && fd_ >= 0 && !currentRead_) {
        // Ended with nothing left unread: a peer that half-closes after its request may still
        // be owed the reply.
        const auto delegate = delegate_.lock();
        if (!delegate || delegate->onSocketShouldCloseWhenPeerEnds(self)) endAtPeersEnd(std::nullopt);
    }
}

// The peer sends nothing more: what is queued for it still goes out before the connection closes.
void MVSocket::endAtPeersEnd(const std::optional<Error>& error) {
    if (!error && (currentWrite_ || !writeQueue_.empty())) {
        endCurrentRead();
        readQueue_.clear();
        disconnectAfterWriting();
    } else {
        closeWithError(error);
    }
}

// Moves buffered bytes into the current read, as far as that read may take them.
static Take takeInto(AsyncReadPacket& read, Data& buffered, size_t& taken) {
    if (read.readAllAvailableData) {
        read.buffer.insert(read.buffer.end(), buffered.begin(), buffered.end());
        taken = buffered.size();
        read.bytesDone += taken;
        buffered.clear();
        return Take::NeedMore;
    }
    if (!read.term) {
        taken = std::min(read.buffer.size() - read.bytesDone, buffered.size());
        std::copy_n(buffered.begin(), taken, read.buffer.begin() + static_cast<long>(read.bytesDone));
        buffered.erase(buffered.begin(), buffered.begin() + static_cast<long>(taken));
        read.bytesDone += taken;
        return read.bytesDone == read.buffer.size() ? Take::Done : Take::NeedMore;
    }
    const Data& term = *read.term;
    size_t room = buffered.size();
    if (read.maxLength >= 0) room = std::min(room, static_cast<size_t>(read.maxLength) - read.bytesDone);
    // The terminator may begin in bytes taken by an earlier chunk.
    const size_t searchFrom = read.bytesDone >= term.size() - 1 ? read.bytesDone - (term.size() - 1) : 0;
    read.buffer.insert(read.buffer.end(), buffered.begin(), buffered.begin() + static_cast<long>(room));
    const std::string_view bytes(reinterpret_cast<const char*>(read.buffer.data()), read.buffer.size());
    const size_t found = bytes.find(std::string_view(reinterpret_cast<const char*>(term.data()), term.size()), searchFrom);
    if (found != std::string_view::npos) {
        const size_t end = found + term.size();
        taken = end - read.bytesDone;
        read.buffer.resize(end);
        read.bytesDone = end;
        buffered.erase(buffered.begin(), buffered.begin() + static_cast<long>(taken));
        return Take::Done;
    }
    taken = room;
    read.bytesDone += room;
    buffered.erase(buffered.begin(), buffered.begin() + static_cast<long>(room));
    if (read.maxLength >= 0 && read.bytesDone >= static_cast<size_t>(read.maxLength)) return Take::MaxedOut;
    return Take::NeedMore;
}

void MVSocket::doBytesAvailable() {
    if (!currentRead_) return;
    auto self = shared_from_this();
    size_t passBytes = 0;
    bool done = false, maxedOut = false, atEnd = false;
    std::optional<Error> error;
    for (;;) {
        if (partialReadBuffer_.empty()) {
            if (flags_ & kPeerEnded) {
                atEnd = true;
                break;
            }
            if (!fillBuffer(kReadPassLimit, error, atEnd)) break;
        }
        size_t taken = 0;
        const Take result = takeInto(*currentRead_, partialReadBuffer_, taken);
        passBytes += taken;
        if (result == Take::Done) done = true;
        if (result == Take::MaxedOut) maxedOut = true;
        if (done || maxedOut) break;
    }
    // Whatever is available has been read, and something was.
    if (currentRead_->readAllAvailableData && currentRead_->bytesDone > 0 && !error) done = true;
    if (done) {
        completeCurrentRead();
        return;
    }
    if (passBytes > 0)
        if (auto delegate = delegate_.lock()) delegate->onSocketDidReadPartialDataOfLength(self, passBytes, currentRead_->tag);
    if (!currentRead_) return;  // the delegate closed the socket
    if (maxedOut)
        closeWithError(MVSocketError(MVSocketReadMaxedOutError));
    else if (error || atEnd)
        endAtPeersEnd(error);
    else
        updateReadSource();
}

void MVSocket::completeCurrentRead() {
    auto self = shared_from_this();
    AsyncReadPacket read = std::move(*currentRead_);
    read.buffer.resize(read.bytesDone);
    endCurrentRead();
    if (auto delegate = delegate_.lock()) delegate->onSocketDidReadData(self, read.buffer, read.tag);
    scheduleDequeueRead();
}

void MVSocket::endCurrentRead() {
    if (readTimer_) readTimer_->invalidate();
    readTimer_.reset();
    currentRead_.reset();
    updateReadSource();
}

void MVSocket::doReadTimeout() {
    if (currentRead_) handleTimeout(true);
}

// ---- Writing

void MVSocket::doSendBytes() {
    if (!currentWrite_) {
        if (writeSource_) writeSource_->setEnabled(false);
        return;
    }
    AsyncWritePacket& write = *currentWrite_;
    while (write.bytesDone < write.buffer.size()) {
        const size_t length = std::min(kWriteChunk, write.buffer.size() - write.bytesDone);
        const ssize_t n = send(fd_, write.buffer.data() + write.bytesDone, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            lastActivityDate_ = Clock::current().now();
            write.bytesDone += static_cast<size_t>(n);
            unsentBytes_ -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeSource_->setEnabled(true);  // continue when the kernel takes bytes again
            return;
        } else {
            closeWithError(POSIXError(n < 0 ? errno : EPIPE));
            return;
        }
    }
    completeCurrentWrite();
}

void MVSocket::completeCurrentWrite() {
    auto self = shared_from_this();
    const long tag = currentWrite_->tag;
    endCurrentWrite();
    if (auto delegate = delegate_.lock()) delegate->onSocketDidWriteDataWithTag(self, tag);
    scheduleDequeueWrite();
}

void MVSocket::endCurrentWrite() {
    if (writeTimer_) writeTimer_->invalidate();
    writeTimer_.reset();
    if (currentWrite_) unsentBytes_ -= currentWrite_->buffer.size() - currentWrite_->bytesDone;
    currentWrite_.reset();
    if (writeSource_) writeSource_->setEnabled(false);
}

void MVSocket::doWriteTimeout() {
    if (currentWrite_) handleTimeout(false);
}

// ---- Closing after the last write

namespace {

// Descriptors of connections closed after their last write, each taking unread what its peer
// still sends, until the peer ends its side too or the time is up; the sockets that had them
// are closed already.
struct Lingering {
    int fd;
    std::unique_ptr<FileDescriptorSource> source;
    std::shared_ptr<Timer> deadline;
};

std::list<Lingering>& lingering() {
    static std::list<Lingering> list;
    return list;
}

void endLingering(int fd) {
    auto& list = lingering();
    const auto it = std::find_if(list.begin(), list.end(), [fd](const Lingering& entry) { return entry.fd == fd; });
    if (it == list.end()) return;
    it->deadline->invalidate();
    list.erase(it);  // the source first, then the descriptor
    ::close(fd);
}

void takeUnread(int fd) {
    static uint8_t sink[kReadChunk];
    for (size_t taken = 0; taken < kReadPassLimit;) {
        const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0) {
            taken += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) endLingering(fd);
            return;
        }
    }
}

}  // namespace

size_t MVSocket::lingeringCount() { return lingering().size(); }

void MVSocket::finishDisconnecting() {
    if ((flags_ & kDisconnectAfterWrites) && !(flags_ & kDisconnectAfterReads))
        linger();
    else
        disconnect();
}

void MVSocket::linger() {
    if (fd_ >= 0 && !(flags_ & kPeerEnded) && isConnected() && lingering().size() < kMaxLingering &&
        ::shutdown(fd_, SHUT_WR) == 0) {
        // The descriptor is handed over: the socket closes as usual, without closing it.
        readSource_.reset();
        writeSource_.reset();
        const int fd = std::exchange(fd_, -1);
        lingering().push_back({fd, std::make_unique<FileDescriptorSource>(fd, FileDescriptorSource::Event::Readable,
                                                                          [fd] { takeUnread(fd); }),
                               Timer::scheduledTimer(kLingerTime, false, [fd](Timer&) { endLingering(fd); })});
        takeUnread(fd);
    }
    disconnect();
}

// The delegate may extend the current packet's time-out; otherwise the socket closes.
void MVSocket::handleTimeout(bool reading) {
    auto self = shared_from_this();
    const long tag = reading ? currentRead_->tag : currentWrite_->tag;
    const TimeInterval elapsed = reading ? currentRead_->timeout : currentWrite_->timeout;
    const size_t done = reading ? currentRead_->bytesDone : currentWrite_->bytesDone;
    TimeInterval extension = 0;
    if (auto delegate = delegate_.lock())
        extension = reading ? delegate->onSocketShouldTimeoutReadWithTag(self, tag, elapsed, done)
                            : delegate->onSocketShouldTimeoutWriteWithTag(self, tag, elapsed, done);
    const bool stillCurrent = reading ? currentRead_.has_value() : currentWrite_.has_value();
    if (!stillCurrent) return;  // the delegate ended it
    if (extension > 0) {
        (reading ? currentRead_->timeout : currentWrite_->timeout) += extension;
        (reading ? readTimer_ : writeTimer_) =
            scheduleTimeout(extension, reading ? &MVSocket::doReadTimeout : &MVSocket::doWriteTimeout);
        return;
    }
    if (reading) {
        endCurrentRead();
        closeWithError(MVSocketError(MVSocketReadTimeoutError));
    } else {
        endCurrentWrite();
        closeWithError(MVSocketError(MVSocketWriteTimeoutError));
    }
}

}  // namespace mv
