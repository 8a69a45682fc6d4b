#pragma once
// What the tabs need of the palette strip under the main screen, which lives in a higher
// subsystem: the current palette, and the notification the strip posts when it changes.
#include "colormodel/palettes/CLUserLibrary.h"

#include <memory>

namespace mv {

// Posted when the strip's current palette changes; userInfo "userPaletteUUID": its uuid text.
inline constexpr const char* MVUserPalettesCurrentPaletteChangedNotification = "MVUserPalettesCurrentPaletteChangedNotification";
inline constexpr const char* MVUserPalettesUserPaletteUUIDKey = "userPaletteUUID";

// The strip as the insert container's insert controller: it answers the current palette.
class MVUserPaletteSource {
public:
    virtual ~MVUserPaletteSource() = default;
    virtual CLUserLibrary::Ref userPalette() = 0;
    // Shows the current palette's entries again (after a tab changed them) and tells the tabs which
    // palette is current.
    virtual void reloadCurrentColorListView() {}
};

}  // namespace mv
