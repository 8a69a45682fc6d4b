#pragma once
// One colour guide stored on the device.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace mv {

class MVTintoraDeviceFandeck;
using TintoraFandeckPtr = std::shared_ptr<MVTintoraDeviceFandeck>;

class MVTintoraDeviceFandeck {
public:
    std::string name;
    uint8_t status = 0;
    std::string version, shortName, edition, supplier, uuid, partNumber, fileName;
    int64_t fileSize = 0;

    std::string description() const;

    // A GET_FANDECKS reply of more than 4 bytes: nothing when malformed, an empty list for a
    // version other than 1.
    static std::optional<std::vector<TintoraFandeckPtr>> listFromData(const Data& data);
};

}  // namespace mv
