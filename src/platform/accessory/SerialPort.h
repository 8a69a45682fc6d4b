#pragma once
// An open serial port: one non-blocking file descriptor in raw mode, shared by a session's two
// streams and closed when the last of them lets go.

#include <functional>
#include <memory>
#include <string>

namespace mv {

class SerialPort {
public:
    // Nothing when the port cannot be opened.
    static std::shared_ptr<SerialPort> open(const std::string& path, std::function<void()> onHangUp);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    int fd() const { return fd_; }
    // The far end went away (end of file, or an error reading or writing); reported once, later
    // on the run loop.
    void hangUp();

private:
    SerialPort(int fd, std::function<void()> onHangUp) : fd_(fd), onHangUp_(std::move(onHangUp)) {}
    int fd_;
    std::function<void()> onHangUp_;
};

}  // namespace mv
