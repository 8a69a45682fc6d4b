// Feeds arbitrary bytes to the layout file's reader. Whatever it keeps must be a record that can
// place a card, and writing the records again must read back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/foundation/KeyedArchiver.h"
#include "workspace/LayoutFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mv;
    auto records = layoutRecordsFromData(std::span<const uint8_t>(data, size));
    if (!records) return 0;
    std::vector<BoothViewCellLayoutInfoRef> kept;
    for (const auto& r : *records)
        if (r) {
            if (!r->isUsable()) std::abort();
            kept.push_back(r);
        }
    auto again = layoutRecordsFromData(KeyedArchiver::archivedDataWithRootObject(kept));
    if (!again || again->size() != kept.size()) std::abort();
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto& a = *kept[i];
        const auto& b = (*again)[i];
        if (!b || !(a.originalFrame == b->originalFrame) || !(a.originalTransform == b->originalTransform) ||
            !(a.originalTransformUnscaled == b->originalTransformUnscaled) || a.holderImageName != b->holderImageName)
            std::abort();
    }
    return 0;
}
