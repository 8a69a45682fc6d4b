#pragma once
// A guide colour on a pasteboard: its reference {"fdid", "dbid"} as a keyed archive of a
// dictionary under the type kCLColorPasteboardType.
#include "colormodel/CLLibrary.h"

namespace mv {

class UIPasteboard;

inline constexpr const char* kCLColorPasteboardType = "com.veltora.myveltora.pasteboard.color";

bool containsVeltoraColor(const UIPasteboard& pasteboard);
void setVeltoraColor(UIPasteboard& pasteboard, const CLColor& color);
// The colour the reference resolves to; null without one, for damaged data, an unknown guide or
// a position the guide does not have.
CLColorRef veltoraColor(const UIPasteboard& pasteboard);

}  // namespace mv
