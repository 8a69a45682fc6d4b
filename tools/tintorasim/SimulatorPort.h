#pragma once
// Carries a simulated device's bytes over a real pseudo-terminal and offers the terminal to the
// accessory layer through a description file, so the link finds it as a connected accessory.

#include <filesystem>
#include <memory>
#include <string>

#include "device/DCByteBuffer.h"
#include "platform/foundation/Value.h"
#include "tintorasim/SimulatedDevice.h"

namespace mv {
class FileDescriptorSource;
}

namespace mv::sim {

class SimulatorPort {
public:
    // Opens the terminal and offers it; `serialNumber` names the offer.
    explicit SimulatorPort(std::string serialNumber = "TNT-000042");
    ~SimulatorPort();
    SimulatorPort(const SimulatorPort&) = delete;
    SimulatorPort& operator=(const SimulatorPort&) = delete;

    SimulatedDevice& device() { return device_; }
    const std::string& portPath() const { return portPath_; }
    const std::filesystem::path& descriptionFile() const { return descriptionFile_; }
    bool isHungUp() const { return master_ < 0; }
    // Takes the offer back and closes the terminal: the link sees the port go away.
    void hangUp();

private:
    void send(const Data& bytes);
    void readFromLink();
    void flush();

    int master_ = -1;
    int slave_ = -1;  // held open so the master never reads as hung up while the link is away
    std::string portPath_;
    std::filesystem::path descriptionFile_;
    DCByteBuffer pending_;
    std::unique_ptr<FileDescriptorSource> reader_;
    std::unique_ptr<FileDescriptorSource> writer_;
    SimulatedDevice device_;
};

}  // namespace mv::sim
