#pragma once
// Accessory description files: "NAME.accessory" in the accessory folder, one "key=value" a
// line (path, name, manufacturer, modelNumber, serialNumber, firmwareRevision,
// hardwareRevision, protocols as a comma-separated list). A program that offers a port (the
// device simulator, or a person who bound a Bluetooth port) writes one; it names the port and
// the identity and protocols that the port itself cannot tell.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/accessory/Accessory.h"

namespace mv {

inline constexpr std::string_view kAccessoryDescriptionExtension = ".accessory";

// $MV_ACCESSORY_DIR, else $XDG_RUNTIME_DIR/myVELTORA/accessories, else
// /tmp/myVELTORA-UID/accessories.
std::filesystem::path accessoryDescriptionDirectory();

// Nothing when the file cannot be read or names no port.
std::optional<AccessoryDescription> readAccessoryDescription(const std::filesystem::path& file);
// Written atomically, so a watcher never sees half a file. False on failure.
bool writeAccessoryDescription(const std::filesystem::path& file, const AccessoryDescription& description);

}  // namespace mv
