#pragma once
// One measurement as the device matched it against a colour guide.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace mv {

// A measured colour: 8-bit channels divided by 255, alpha 1.
struct TintoraRGBColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const TintoraRGBColor&) const = default;
};

class MVTintoraDeviceEntry {
public:
    std::string fandeckName, colorName, fandeckPageName, fandeckRowName, fandeckColumnName;
    TintoraRGBColor rgbA10, rgbD6510;
    uint8_t measurementMode = 0;
    // History records only.
    std::optional<Date> measurementTimestamp;
    std::optional<std::string> matchScreenSecondLine, matchScreenBottomLeft, matchScreenBottonRight;
    std::optional<std::string> metadata, textTag, audioFilename;

    void addMultiColorEntry(std::shared_ptr<MVTintoraDeviceEntry> entry);
    // Further colours of a multi-colour result; empty (nil) when there are none.
    std::optional<std::vector<std::shared_ptr<MVTintoraDeviceEntry>>> multiColorEntries() const;
    std::string description() const;

    // A history record (GET_RECORD_DATA reply); nothing when it is missing or malformed.
    static std::shared_ptr<MVTintoraDeviceEntry> entryFromData(const std::optional<Data>& data);
    // A multi-colour result (GET_MULTI_COLOR reply); nothing unless it is well formed.
    static std::shared_ptr<MVTintoraDeviceEntry> multiColorResultFromData(const std::optional<Data>& data);

private:
    std::vector<std::shared_ptr<MVTintoraDeviceEntry>> multiColorEntries_;
};

}  // namespace mv
