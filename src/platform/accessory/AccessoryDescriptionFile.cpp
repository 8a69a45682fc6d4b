/*
 * Turns accessory descriptions into text and back, and picks the folder they are kept in. One
 * table of keys and member pointers drives both reading and writing, which keeps the two in step.
 * The reader skips lines and keys it does not know, but gives nothing without a port path.
 */
#include "platform/accessory/AccessoryDescriptionFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/foundation/AtomicFile.h"

namespace mv {

namespace {

struct Field {
    const char* key;
    std::string AccessoryDescription::*member;
};

// A text field added here is both read and written with no other change. The protocols are a list
// and are handled beside the table.
constexpr Field kFields[] = {
    {"path", &AccessoryDescription::portPath},
    {"name", &AccessoryDescription::name},
    {"manufacturer", &AccessoryDescription::manufacturer},
    {"modelNumber", &AccessoryDescription::modelNumber},
    {"serialNumber", &AccessoryDescription::serialNumber},
    {"firmwareRevision", &AccessoryDescription::firmwareRevision},
    {"hardwareRevision", &AccessoryDescription::hardwareRevision},
};

// Empty parts are dropped and spaces are kept: "a,,b" gives "a" and "b", and an empty text gives
// an empty list.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

std::filesystem::path accessoryDescriptionDirectory() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("MV_ACCESSORY_DIR"); dir && *dir) return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / "myVELTORA" / "accessories";
    return std::filesystem::path("/tmp") / ("myVELTORA-" + std::to_string(getuid())) / "accessories";
}

std::optional<AccessoryDescription> readAccessoryDescription(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    AccessoryDescription description;
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Splits at the first equals sign, so a value may hold more of them: "name=A=B" gives the
        // key "name" and the value "A=B". When a key is repeated, the last line wins.
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "protocols") description.protocolStrings = splitCommas(value);
        for (const Field& field : kFields)
            if (key == field.key) description.*field.member = value;
    }
    if (description.portPath.empty()) return std::nullopt;
    return description;
}

bool writeAccessoryDescription(const std::filesystem::path& file, const AccessoryDescription& description) {
    std::string text;
    for (const Field& field : kFields) text += std::string(field.key) + "=" + description.*field.member + "\n";
    text += "protocols=";
    for (size_t i = 0; i < description.protocolStrings.size(); ++i)
        text += (i ? "," : "") + description.protocolStrings[i];
    text += "\n";
    // A failure here is not reported by itself; the caller learns the outcome from the write that
    // follows.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return writeFileAtomically(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace mv
