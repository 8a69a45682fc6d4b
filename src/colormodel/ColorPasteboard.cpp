/*
 * Writes a guide colour to a pasteboard as a reference and resolves it again on reading. Only the
 * guide's identifier and the colour's database identifier travel, so the reader has to find the
 * same guide to get a colour back. Writer and reader have to agree on the two keys and the
 * pasteboard type.
 */
#include "colormodel/ColorPasteboard.h"

#include "colormodel/CLColor.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/Pasteboard.h"

#include <limits>

namespace mv {

bool containsVeltoraColor(const UIPasteboard& pasteboard) {
    return pasteboard.containsPasteboardType(kCLColorPasteboardType);
}

void setVeltoraColor(UIPasteboard& pasteboard, const CLColor& color) {
    Value reference;
    reference.set("fdid", color.veltoraFandeckIdentifier);
    reference.set("dbid", Value(int64_t(color.veltoraDatabaseIdentifier)));
    pasteboard.setData(KeyedArchiver::archivedDataWithRootObject(reference), kCLColorPasteboardType);
}

CLColorRef veltoraColor(const UIPasteboard& pasteboard) {
    const auto data = pasteboard.dataForPasteboardType(kCLColorPasteboardType);
    if (!data) return nullptr;
    const auto reference = KeyedUnarchiver::unarchiveValueWithData(*data);
    if (!reference) return nullptr;
    const std::string* identifier = (*reference)["fdid"].getString();
    const int64_t databaseIdentifier = (*reference)["dbid"].toInteger();
    // The range is checked before the cast to int, which could otherwise turn 4294967297 into the
    // valid-looking 1.
    if (!identifier || databaseIdentifier < 1 || databaseIdentifier > std::numeric_limits<int>::max()) return nullptr;
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier(*identifier);
    return guide ? guide->colorWithDatabaseIdentifier(int(databaseIdentifier)) : nullptr;
}

}  // namespace mv
