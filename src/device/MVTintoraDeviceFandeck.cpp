#include "device/MVTintoraDeviceFandeck.h"

#include <cstdio>

#include "device/DCData.h"

namespace mv {

std::string MVTintoraDeviceFandeck::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "MVTintoraDeviceFandeck <" + std::string(address) + "> { name: " + name + ", uuid: " + uuid + " }";
}

std::optional<std::vector<TintoraFandeckPtr>> MVTintoraDeviceFandeck::listFromData(const Data& data) {
    DCData in(data, true);
    std::vector<TintoraFandeckPtr> list;
    if (!in.canReadSize(4)) return std::nullopt;
    if (in.readShort() != 1) return list;
    const int count = uint16_t(in.readShort());
    for (int i = 0; i < count; ++i) {
        auto fandeck = std::make_shared<MVTintoraDeviceFandeck>();
        // A string without its terminator reads as nothing and leaves the cursor at the end,
        // so the fixed-size field after it is what finds the reply short.
        fandeck->name = in.readUTF16LEString().value_or("");
        if (!in.canReadSize(1)) return std::nullopt;
        fandeck->status = in.readByte();
        for (std::string* field : {&fandeck->version, &fandeck->shortName, &fandeck->edition, &fandeck->supplier,
                                   &fandeck->uuid, &fandeck->partNumber, &fandeck->fileName})
            *field = in.readUTF16LEString().value_or("");
        if (!in.canReadSize(4)) return std::nullopt;
        fandeck->fileSize = in.readLong();
        list.push_back(std::move(fandeck));
    }
    return list;
}

}  // namespace mv
