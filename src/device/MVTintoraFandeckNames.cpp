// The application's guide names and the names under which the device knows the same guides.
#include <map>
#include <string>

#include "device/MVTintoraDevice.h"

namespace mv {

namespace {

using NameTable = std::map<std::string, std::string>;

NameTable veltoraToTintora() {
    return {
        {"VELTORA Solid Coated", "SOLID C"},
        {"VELTORA Solid Uncoated", "SOLID U"},
        {"VELTORA Soft Tones Coated", "SOFT TONES C"},
        {"VELTORA Soft Tones Uncoated", "SOFT TONES U"},
        {"VELTORA Metal Effects", "METAL EFFECTS"},
        {"VELTORA Process Coated", "PROCESS C"},
        {"VELTORA Process Uncoated", "PROCESS U"},
        {"VELTORA Textile Cotton", "TEXTILE COTTON"},
        {"VELTORA Textile Paper", "TEXTILE PAPER"},
        {"VELTORA Interior Walls", "INTERIOR WALLS"},
        {"VELTORA Plastics", "PLASTICS"},
    };
}

NameTable tintoraToVeltora() {
    NameTable table;
    for (const auto& [veltora, tintora] : veltoraToTintora()) table.emplace(tintora, veltora);
    // Older device firmware names two guides differently.
    table.emplace("SOLID COATED", "VELTORA Solid Coated");
    table.emplace("COTTON TEXTILE", "VELTORA Textile Cotton");
    return table;
}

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
