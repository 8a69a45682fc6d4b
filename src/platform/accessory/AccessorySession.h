#pragma once
// One session with an accessory on one of its protocols: the port opened, with an input and an
// output stream over it.

#include <memory>
#include <string>

#include "platform/accessory/SerialStream.h"

namespace mv {

class Accessory;

class AccessorySession {
public:
    // Nothing when the accessory does not speak the protocol, is gone, or its port cannot be opened.
    static std::shared_ptr<AccessorySession> create(const std::shared_ptr<Accessory>& accessory,
                                                    const std::string& protocolString);

    const std::shared_ptr<Accessory>& accessory() const { return accessory_; }
    const std::string& protocolString() const { return protocolString_; }
    const std::shared_ptr<SerialInputStream>& inputStream() const { return input_; }
    const std::shared_ptr<SerialOutputStream>& outputStream() const { return output_; }

private:
    AccessorySession() = default;
    std::shared_ptr<Accessory> accessory_;
    std::string protocolString_;
    std::shared_ptr<SerialInputStream> input_;
    std::shared_ptr<SerialOutputStream> output_;
};

}  // namespace mv
