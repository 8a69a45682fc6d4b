// The application's guide names and the names under which the device knows the same guides.
#include <map>
#include <string>

#include "device/MVTintoraDevice.h"

namespace mv {

namespace {

using NameTable = std::map<std::string, std::string>;

// The device names on the right must stay distinct, because tintoraToVeltora swaps the pairs and
// would keep just one of two equal names.
NameTable veltoraToTintora() {
    return {
        {"Hue Circle", "HUE CIRCLE"},
        {"Centroid Atlas", "CENTROID ATLAS"},
        {"Neutral Steps", "NEUTRAL STEPS"},
        {"VELTORA Solid Coated", "SOLID C"},
        {"VELTORA Solid Uncoated", "SOLID U"},
        {"VELTORA Soft Tones Coated", "SOFT TONES C"},
        {"VELTORA Soft Tones Uncoated", "SOFT TONES U"},
        {"VELTORA Process Coated", "PROCESS C"},
        {"VELTORA Process Uncoated", "PROCESS U"},
        {"VELTORA Textile Cotton", "TEXTILE COTTON"},
        {"VELTORA Interior Walls", "INTERIOR WALLS"},
    };
}

NameTable tintoraToVeltora() {
    NameTable table;
    for (const auto& [veltora, tintora] : veltoraToTintora()) table.emplace(tintora, veltora);
    // Older device firmware names two guides differently.
    table.emplace("HUE CIRCLE 2", "Hue Circle");
    // These extra names work in one direction only. "NEUTRALS" is read as "Neutral Steps", but
    // "Neutral Steps" is still sent out as "NEUTRAL STEPS".
    table.emplace("NEUTRALS", "Neutral Steps");
    return table;
}

// The match is exact, including case and spaces, and an unknown name gives nullopt. The result is
// a copy, which matters because both callers pass a temporary table that is gone after the call.
std::optional<std::string> lookUp(const NameTable& table, const std::string& name) {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<std::string> MVTintoraDevice::tintoraFandeckNameFromVeltoraFandeckName(const std::string& name) {
    return lookUp(veltoraToTintora(), name);
}

std::optional<std::string> MVTintoraDevice::veltoraFandeckNameFromTintoraFandeckName(const std::string& name) {
    return lookUp(tintoraToVeltora(), name);
}

}  // namespace mv
