#pragma once
// What the application delegate asks of the main screen and of the palette strip. The screens
// answer these once they exist; until then every call does nothing and answers "none".
#include <cstddef>
#include <memory>
#include <optional>

namespace mv {

class CLLibrary;
class CLUserLibrary;
class MVTintoraDevice;

class MainScreenCalls {
public:
    virtual ~MainScreenCalls() = default;
    // The main screen.
    virtual void showTabAtIndex(size_t /*index*/) {}
    // The measuring tab's device; none when it went away.
    virtual void setMeasuringDevice(const std::shared_ptr<MVTintoraDevice>& /*device*/) {}
    // The guide the user browses.
    virtual std::shared_ptr<CLLibrary> fandeck() const { return nullptr; }
    // Copies the palette's contents into the current palette.
    virtual void replaceCurrentPaletteWithPalette(const std::shared_ptr<CLUserLibrary>& /*palette*/) {}
    // The palette strip: the first palette without colours, and selecting a page of its pager
    // with its change notification (which makes that palette the current one).
    // By default the first of the stored palettes that holds no colour.
    virtual std::optional<size_t> firstEmptyUserPaletteIndex() const;
    virtual void selectUserPaletteAtIndex(size_t /*index*/) {}
};

}  // namespace mv
