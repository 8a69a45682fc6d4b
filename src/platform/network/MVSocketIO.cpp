// The queued reads and writes of MVSocket: queue service, the read and write passes, time-outs.
#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/MVSocket.h"
#include "platform/network/MVSocketError.h"

namespace mv {

namespace {

constexpr uint16_t kPeerClosed = 0x0800;   // the peer ended its side; buffered bytes may remain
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

void MVSocket::writeData(const Data& data, TimeInterval timeout, long tag) {
    if (data.empty() || (flags_ & kForbidReadsWrites)) return;
    writeQueue_.push_back(AsyncWritePacket{data, 0, tag, timeout});
    scheduleDequeueWrite();
}

void MVSocket::scheduleDequeueRead() {
    if (flags_ & kDequeueReadScheduled) return;
    flags_ |= kDequeueReadScheduled;
    std::weak_ptr<MVSocket> weak = weak_from_this();
    RunLoop::main().performAfterDelay(this, "maybeDequeueRead", [weak] {
        if (auto s = weak.lock()) s->maybeDequeueRead();
    }, 0);
}

void MVSocket::scheduleDequeueWrite() {
    if (flags_ & kDequeueWriteScheduled) return;
    flags_ |= kDequeueWriteScheduled;
    std::weak_ptr<MVSocket> weak = weak_from_this();
    RunLoop::main().performAfterDelay(this, "maybeDequeueWrite", [weak] {
        if (auto s = weak.lock()) s->maybeDequeueWrite();
    }, 0);
}

void MVSocket::maybeDequeueRead() {
    flags_ &= ~kDequeueReadScheduled;
    if (currentRead_ || fd_ < 0 || !(flags_ & kDidCompleteOpenForRead)) return;
    if (!readQueue_.empty()) {
        currentRead_ = std::move(readQueue_.front());
        readQueue_.pop_front();
        if (currentRead_->timeout >= 0) readTimer_ = scheduleTimeout(currentRead_->timeout, &MVSocket::doReadTimeout);
        updateReadSource();
        doBytesAvailable();
    } else if (flags_ & kDisconnectAfterReads) {
        if (!(flags_ & kDisconnectAfterWrites) || (writeQueue_.empty() && !currentWrite_)) disconnect();
    } else if (flags_ & kPeerClosed) {
        // Nothing more can arrive: end once what is queued for the peer has gone out.
        disconnectAfterWriting();
    }
}

void MVSocket::maybeDequeueWrite() {
    flags_ &= ~kDequeueWriteScheduled;
    if (currentWrite_ || fd_ < 0 || !(flags_ & kDidCompleteOpenForWrite)) return;
    if (!writeQueue_.empty()) {
        currentWrite_ = std::move(writeQueue_.front());
        writeQueue_.pop_front();
        if (currentWrite_->timeout >= 0)
            writeTimer_ = scheduleTimeout(currentWrite_->timeout, &MVSocket::doWriteTimeout);
        doSendBytes();
    } else if (flags_ & kDisconnectAfterWrites) {
        if (!(flags_ & kDisconnectAfterReads) || (readQueue_.empty() && !currentRead_)) disconnect();
    }
}

// ---- Reading

void MVSocket::updateReadSource() {
    if (!readSource_) return;
    const bool wanted = !(flags_ & kPeerClosed) && (currentRead_ || partialReadBuffer_.size() < kMaxIdleBuffer);
    if (readSource_->isEnabled() != wanted) readSource_->setEnabled(wanted);
}

bool MVSocket::fillBuffer(size_t limit, std::optional<Error>& error, bool& atEnd) {
    size_t added = 0;
    while (added < limit) {
        const size_t old = partialReadBuffer_.size();
        partialReadBuffer_.resize(old + kReadChunk);
        const ssize_t n = recv(fd_, partialReadBuffer_.data() + old, kReadChunk, MSG_DONTWAIT);
        partialReadBuffer_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0) {
            added += static_cast<size_t>(n);
            // Less than asked for: the kernel had no more, and asking again would cost a call
            // that only answers EAGAIN (the source reports the next bytes).
            if (static_cast<size_t>(n) < kReadChunk) break;
            continue;
        }
        if (n == 0) {
            atEnd = true;
            flags_ |= kPeerClosed;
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
    if (error || (atEnd && !added)) closeWithError(error);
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
    const auto found = std::search(read.buffer.begin() + static_cast<long>(searchFrom), read.buffer.end(),
                                   term.begin(), term.end());
    if (found != read.buffer.end()) {
        const size_t end = static_cast<size_t>(found - read.buffer.begin()) + term.size();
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
            if (flags_ & kPeerClosed) {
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
        closeWithError(error);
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
            write.bytesDone += static_cast<size_t>(n);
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
    currentWrite_.reset();
    if (writeSource_) writeSource_->setEnabled(false);
}

void MVSocket::doWriteTimeout() {
    if (currentWrite_) handleTimeout(false);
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
