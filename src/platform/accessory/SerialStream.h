#pragma once
// The input and output streams of an accessory session, on the main run loop. Events follow
// the platform's stream model: open completed, bytes available, space available, error, end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

namespace mv {

class FileDescriptorSource;
class SerialPort;
class SerialStream;

enum class StreamStatus { NotOpen, Opening, Open, Reading, Writing, AtEnd, Closed, Error };

enum class StreamEvent {
    None = 0,
    OpenCompleted = 1,
    HasBytesAvailable = 2,
    HasSpaceAvailable = 4,
    ErrorOccurred = 8,
    EndEncountered = 16,
};

class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    virtual void streamHandleEvent(SerialStream& stream, StreamEvent event) = 0;
};

class SerialStream : public std::enable_shared_from_this<SerialStream> {
public:
    virtual ~SerialStream();
    SerialStream(const SerialStream&) = delete;
    SerialStream& operator=(const SerialStream&) = delete;

    StreamStatus streamStatus() const { return status_; }
    const std::optional<Error>& streamError() const { return error_; }
    void setDelegate(std::weak_ptr<StreamDelegate> delegate) { delegate_ = std::move(delegate); }

    // Events are delivered only while the stream is scheduled on the (main) run loop.
    void scheduleInRunLoop();
    void removeFromRunLoop();
    // Opening completes on a later pass of the run loop.
    void open();
    void close();

protected:
    enum class Direction { Input, Output };
    SerialStream(std::shared_ptr<SerialPort> port, Direction direction);

    int fd() const;
    void send(StreamEvent event);
    void sendLater(StreamEvent event);
    // A failed read or write: the stream is in error and the port has hung up.
    void fail(int errnum);
    void setSourceEnabled(bool enabled);
    bool poll(short events) const;

    std::shared_ptr<SerialPort> port_;
    StreamStatus status_ = StreamStatus::NotOpen;

private:
    void completeOpen();
    void updateSource();

    Direction direction_;
    std::optional<Error> error_;
    std::weak_ptr<StreamDelegate> delegate_;
    bool scheduled_ = false;
    bool sourceWanted_ = true;
    std::unique_ptr<FileDescriptorSource> source_;
};

class SerialInputStream final : public SerialStream {
public:
    explicit SerialInputStream(std::shared_ptr<SerialPort> port) : SerialStream(std::move(port), Direction::Input) {}
    // Bytes read, 0 at the end or when nothing is waiting, -1 on an error.
    long read(uint8_t* buffer, size_t length);
    bool hasBytesAvailable() const;
};

class SerialOutputStream final : public SerialStream {
public:
    explicit SerialOutputStream(std::shared_ptr<SerialPort> port) : SerialStream(std::move(port), Direction::Output) {}
    // Bytes taken, 0 when the port takes nothing now, -1 on an error.
    long write(const uint8_t* buffer, size_t length);
    bool hasSpaceAvailable() const;
};

}  // namespace mv
