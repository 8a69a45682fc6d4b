/*
 * Opens a device path, sets it to raw 115200 baud if it is a terminal, and owns the descriptor
 * until destruction. Its hang-up callback goes through the run loop, not straight to the caller.
 */
#include "platform/accessory/SerialPort.h"

#include <utility>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"

namespace mv {

std::shared_ptr<SerialPort> SerialPort::open(const std::string& path, std::function<void()> onHangUp) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    termios tio{};
    if (isatty(fd) && tcgetattr(fd, &tio) == 0) {
        // Bytes pass untouched: no echo, no line editing, no translation of CR or LF.
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        cfsetspeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return std::shared_ptr<SerialPort>(new SerialPort(fd, std::move(onHangUp)));
}

SerialPort::~SerialPort() {
    RunLoop::main().cancelPreviousPerformRequests(this);
    ::close(fd_);
}

void SerialPort::hangUp() {
    if (!onHangUp_) return;
    // The exchange empties onHangUp_, so when the second stream reports the same loss it returns
    // at the check above.
    RunLoop::main().performAfterDelay(this, "hangUp", std::exchange(onHangUp_, nullptr), 0);
}

}  // namespace mv
