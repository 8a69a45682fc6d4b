#pragma once
// What the application delegate asks of the main screen and of the palette strip, and the calls
// as the screens of the root tree answer them. Tests put calls of their own in their place.
#include <cstddef>
#include <memory>
#include <optional>

namespace mv {

class CLLibrary;
class CLUserLibrary;
class MVTintoraDevice;
class MVUserPalettesViewController;
class UserPaletteController;

class MainScreenCalls {
public:
    virtual ~MainScreenCalls() = default;
    // The main screen.
    virtual void showTabAtIndex(size_t index) = 0;
    // The measuring tab's device; none when it went away.
    virtual void setMeasuringDevice(const std::shared_ptr<MVTintoraDevice>& device) = 0;
    // The guide the user browses.
    virtual std::shared_ptr<CLLibrary> fandeck() const = 0;
    virtual void setFandeck(std::shared_ptr<CLLibrary> fandeck) = 0;
    // Copies the palette's contents into the current palette.
    virtual void replaceCurrentPaletteWithPalette(const std::shared_ptr<CLUserLibrary>& palette) = 0;
    // The palette the user works on; none without a main screen.
    virtual std::shared_ptr<CLUserLibrary> currentPalette() const = 0;
    // The palette strip: the first palette without colours, and selecting a page of its pager
    // with its change notification (which makes that palette the current one).
    virtual std::optional<size_t> firstEmptyUserPaletteIndex() const = 0;
    virtual void selectUserPaletteAtIndex(size_t index) = 0;
};

// The main screen and the palette strip of the root tree, held weakly: the tree owns them.
class RootTreeMainScreenCalls : public MainScreenCalls {
public:
    RootTreeMainScreenCalls(std::weak_ptr<UserPaletteController> screen, std::weak_ptr<MVUserPalettesViewController> strip)
        : screen_(std::move(screen)), strip_(std::move(strip)) {}

    void showTabAtIndex(size_t index) override;
    void setMeasuringDevice(const std::shared_ptr<MVTintoraDevice>& device) override;
    std::shared_ptr<CLLibrary> fandeck() const override;
    void setFandeck(std::shared_ptr<CLLibrary> fandeck) override;
    void replaceCurrentPaletteWithPalette(const std::shared_ptr<CLUserLibrary>& palette) override;
    std::shared_ptr<CLUserLibrary> currentPalette() const override;
    std::optional<size_t> firstEmptyUserPaletteIndex() const override;
    void selectUserPaletteAtIndex(size_t index) override;

private:
    std::weak_ptr<UserPaletteController> screen_;
    std::weak_ptr<MVUserPalettesViewController> strip_;
};

}  // namespace mv
