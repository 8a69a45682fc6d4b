/*
 * Runs a simulated device behind the master side of a pseudo-terminal. Bytes from the link wake
 * `reader_` and go to the device, whose answers come back through `send` into `pending_`, and
 * `flush` writes out as much as the terminal accepts. Hanging up sets `master_` to -1, the value
 * `flush` and `readFromLink` test to stop. Reading and delayed answers depend on the main run loop
 * turning.
 */
#include "tintorasim/SimulatorPort.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "device/MVDeviceManager.h"
#include "platform/accessory/AccessoryDescriptionFile.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"

namespace mv::sim {

SimulatorPort::SimulatorPort(std::string serialNumber)
    : device_({[this](const Data& bytes) { send(bytes); },
               [this](double seconds, std::function<void()> call) {
                   RunLoop::main().performAfterDelay(this, "later", std::move(call), seconds);
               },
               [this] { hangUp(); }}) {
    RunLoop::ensureApplication();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("tintorasim: no pseudo-terminal");
    portPath_ = ptsname(master_);
    slave_ = ::open(portPath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ >= 0 && tcgetattr(slave_, &tio) == 0) {
        // Raw mode keeps the terminal from echoing, translating line ends or holding bytes back
        // until a newline, each of which would spoil binary frames.
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
    }
    reader_ = std::make_unique<FileDescriptorSource>(master_, FileDescriptorSource::Event::Readable,
                                                     [this] { readFromLink(); });
    writer_ = std::make_unique<FileDescriptorSource>(master_, FileDescriptorSource::Event::Writable, [this] { flush(); });
    // A terminal is writable nearly all the time, so this source stays off until `flush` leaves
    // bytes behind.
    writer_->setEnabled(false);

    AccessoryDescription description;
    description.portPath = portPath_;
    description.name = "Tintora";
    description.manufacturer = "Veltora";
    description.modelNumber = "TNT-1";
    description.serialNumber = serialNumber;
    description.firmwareRevision = device_.identity.firmware;
    description.hardwareRevision = "A";
    description.protocolStrings = {MVTintoraProtocolString};
    descriptionFile_ = accessoryDescriptionDirectory() / (serialNumber + std::string(kAccessoryDescriptionExtension));
    device_.identity.infoTexts[0] = serialNumber;
    if (!writeAccessoryDescription(descriptionFile_, description))
        throw std::runtime_error("tintorasim: cannot write " + descriptionFile_.string());
}

SimulatorPort::~SimulatorPort() {
    hangUp();
    // Delayed answers are queued under `this`; left in the loop they would call into a destroyed
    // object.
    RunLoop::main().cancelPreviousPerformRequests(this);
}

void SimulatorPort::hangUp() {
    if (master_ < 0) return;
    std::error_code ignored;
    std::filesystem::remove(descriptionFile_, ignored);
    reader_.reset();
    writer_.reset();
    ::close(slave_);
    ::close(master_);
    master_ = slave_ = -1;
}

void SimulatorPort::send(const Data& bytes) {
    pending_.append(bytes);
    flush();
}

void SimulatorPort::flush() {
    while (master_ >= 0 && !pending_.empty()) {
        const ssize_t n = ::write(master_, pending_.data(), pending_.numberOfReadBytesAvailable());
        // The master is non-blocking: a full terminal ends the loop here and the unsent rest stays
        // in `pending_`, in order.
        if (n <= 0) break;
        pending_.consume(size_t(n));
    }
    // After a hang-up there is no writer, so a late answer is only stored and never reaches the
    // closed descriptor.
    if (writer_) writer_->setEnabled(!pending_.empty());
}

void SimulatorPort::readFromLink() {
    uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        device_.receive(buffer, size_t(n));
        if (master_ < 0) return;  // the device hung up while answering
    }
}

}  // namespace mv::sim
