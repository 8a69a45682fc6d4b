/*
 * Finds, reads and parses the list anew at each call; a parse that fails or a root that is not a
 * dictionary also gives an empty dictionary, so the result is a dictionary in each case.
 */
#include "platform/foundation/InfoDictionary.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

namespace mv {

Value mainBundleInfoDictionary() {
    const std::filesystem::path file = pathForResource("Info", "plist");
    if (file.empty()) return Value::Dictionary{};
    const auto bytes = readFile(file);
    std::optional<Value> info = bytes ? propertyListFromData(*bytes) : std::nullopt;
    return info && info->isDictionary() ? *info : Value(Value::Dictionary{});
}

}  // namespace mv
