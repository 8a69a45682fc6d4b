/*
 * Turns readiness of the shared descriptor into stream events for a delegate. A source watches the
 * descriptor only while the stream is both scheduled and open, so scheduling and opening may come
 * in either order. Reads and writes move the status on at once, but the end and error events they
 * cause are queued for the run loop. Both streams hold the same port, which closes when neither
 * needs it.
 */
#include "platform/accessory/SerialStream.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "platform/accessory/SerialPort.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"

namespace mv {

SerialStream::SerialStream(std::shared_ptr<SerialPort> port, Direction direction)
    : port_(std::move(port)), direction_(direction) {}

SerialStream::~SerialStream() { RunLoop::main().cancelPreviousPerformRequests(this); }

int SerialStream::fd() const { return port_->fd(); }

void SerialStream::scheduleInRunLoop() {
    scheduled_ = true;
    updateSource();
}

void SerialStream::removeFromRunLoop() {
    scheduled_ = false;
    updateSource();
}

void SerialStream::open() {
    // A stream opens once: nothing sets the status back to NotOpen, so a call after close, end or
    // error does nothing.
    if (status_ != StreamStatus::NotOpen) return;
    status_ = StreamStatus::Opening;
    RunLoop::main().performAfterDelay(this, "open", [this] { completeOpen(); }, 0);
}

void SerialStream::completeOpen() {
    if (status_ != StreamStatus::Opening) return;
    status_ = StreamStatus::Open;
    updateSource();
    send(StreamEvent::OpenCompleted);
}

void SerialStream::close() {
    status_ = StreamStatus::Closed;
    // This also drops a queued open, end or error event, so the delegate hears none of them after
    // a close.
    RunLoop::main().cancelPreviousPerformRequests(this);
    source_.reset();
}

void SerialStream::updateSource() {
    const bool live = scheduled_ && status_ == StreamStatus::Open;
    if (!live) {
        source_.reset();
        return;
    }
    if (!source_) {
        const auto event = direction_ == Direction::Input ? FileDescriptorSource::Event::Readable
                                                          : FileDescriptorSource::Event::Writable;
        // The source belongs to the stream, so a strong capture would be a cycle that keeps both
        // alive.
        source_ = std::make_unique<FileDescriptorSource>(fd(), event, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self) return;
            // A port with room would fire on every pass, so space is announced once and the next
            // write turns the source on again.
            if (self->direction_ == Direction::Output) self->setSourceEnabled(false);
            // Nobody to take the bytes: stop watching rather than spin on a level-triggered source.
            if (self->delegate_.expired()) self->setSourceEnabled(false);
            self->send(self->direction_ == Direction::Input ? StreamEvent::HasBytesAvailable
                                                            : StreamEvent::HasSpaceAvailable);
        });
    }
    source_->setEnabled(sourceWanted_);
}

void SerialStream::setSourceEnabled(bool enabled) {
    // Remembered even with no source, so that one made later by updateSource starts in the same
    // state.
    sourceWanted_ = enabled;
    if (source_) source_->setEnabled(enabled);
}

void SerialStream::send(StreamEvent event) {
    // The delegate may let go of the last other reference to the stream while it handles the
    // event.
    auto keepAlive = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->streamHandleEvent(*this, event);
}

void SerialStream::sendLater(StreamEvent event) {
    RunLoop::main().performAfterDelay(this, "event", [this, event] { send(event); }, 0);
}

void SerialStream::fail(int errnum) {
    status_ = StreamStatus::Error;
    error_ = posixError(errnum, "");
    setSourceEnabled(false);
    port_->hangUp();
    // Queued because fail runs inside the delegate's own read or write call, which should return
    // before the event arrives.
    sendLater(StreamEvent::ErrorOccurred);
}

bool SerialStream::poll(short events) const {
    if (status_ != StreamStatus::Open) return false;
    pollfd p{fd(), events, 0};
    // The zero timeout makes this a check without waiting. A hang-up or error also counts as
    // ready, so the caller goes on to the read or write that reveals it.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

long SerialInputStream::read(uint8_t* buffer, size_t length) {
    if (status_ != StreamStatus::Open) return status_ == StreamStatus::AtEnd ? 0 : -1;
    const ssize_t n = ::read(fd(), buffer, length);
    if (n > 0) return long(n);
    if (n == 0) {
        status_ = StreamStatus::AtEnd;
        setSourceEnabled(false);
        port_->hangUp();
        sendLater(StreamEvent::EndEncountered);
        return 0;
    }
    // Zero here leaves the status Open; only AtEnd tells the end from a moment with nothing
    // waiting.
    if (errno == EAGAIN || errno == EINTR) return 0;
    fail(errno);
    return -1;
}

bool SerialInputStream::hasBytesAvailable() const { return poll(POLLIN); }

long SerialOutputStream::write(const uint8_t* buffer, size_t length) {
    if (status_ != StreamStatus::Open) return -1;
    const ssize_t n = ::write(fd(), buffer, length);
    if (n >= 0 || errno == EAGAIN || errno == EINTR) {
        // Ask to hear when the port can take more.
        setSourceEnabled(true);
        return n > 0 ? long(n) : 0;
    }
    fail(errno);
    return -1;
}

bool SerialOutputStream::hasSpaceAvailable() const { return poll(POLLOUT); }

}  // namespace mv
