#pragma once
// A run-loop source that watches one file descriptor (a socket, a serial port, a pipe) and calls
// back on the main thread whenever it is readable, or writable. Level-triggered: the callback
// comes again in the next pass while the condition holds, so it should read or write, or
// disable the source. The descriptor stays the caller's; destroy or disable the source before
// closing it.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace mv {

class FileDescriptorSource {
public:
    enum class Event { Readable, Writable };

    FileDescriptorSource(int fd, Event event, std::function<void()> callback);
    ~FileDescriptorSource();
    FileDescriptorSource(const FileDescriptorSource&) = delete;
    FileDescriptorSource& operator=(const FileDescriptorSource&) = delete;

    int fd() const { return fd_; }
    Event event() const { return event_; }
    void setEnabled(bool enabled);
    bool isEnabled() const;

private:
    int fd_;
    Event event_;
    // Shared with the notifier's connection, so the callback may destroy this source.
    std::shared_ptr<std::function<void()>> callback_;
    QSocketNotifier* notifier_;
};

}  // namespace mv
