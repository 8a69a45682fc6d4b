/*
 * Carries calls over to the main screen and the palette strip while these still live: each call
 * locks its weak pointer for its own length, and once the tree has let the object go it does
 * nothing, or returns null or no index.
 */
#include "app/MainScreenCalls.h"

#include "colormodel/CLColor.h"
#include "mainscreen/UserPaletteController.h"
#include "workspace/MVUserPalettesViewController.h"

namespace mv {

void RootTreeMainScreenCalls::showTabAtIndex(size_t index) {
    if (auto screen = screen_.lock()) screen->showTabAtIndex(unsigned(index));
}

void RootTreeMainScreenCalls::setMeasuringDevice(const std::shared_ptr<MVTintoraDevice>& device) {
    if (auto screen = screen_.lock()) screen->tintoraViewController()->setDevice(device);
}

std::shared_ptr<CLLibrary> RootTreeMainScreenCalls::fandeck() const {
    auto screen = screen_.lock();
    return screen ? screen->fandeck() : nullptr;
}

void RootTreeMainScreenCalls::setFandeck(std::shared_ptr<CLLibrary> fandeck) {
    if (auto screen = screen_.lock()) screen->setFandeck(std::move(fandeck));
}

// A null palette is ignored, since the screen is handed the palette itself and not the pointer.
void RootTreeMainScreenCalls::replaceCurrentPaletteWithPalette(const std::shared_ptr<CLUserLibrary>& palette) {
    if (auto screen = screen_.lock(); screen && palette) screen->replaceCurrentPaletteWithPalette(*palette);
}

std::shared_ptr<CLUserLibrary> RootTreeMainScreenCalls::currentPalette() const {
    const auto screen = screen_.lock();
    return screen ? screen->userPalette() : nullptr;
}

// kCLNotFound becomes nullopt, so a caller cannot tell a strip that is gone from one without an
// empty palette.
std::optional<size_t> RootTreeMainScreenCalls::firstEmptyUserPaletteIndex() const {
    auto strip = strip_.lock();
    const size_t index = strip ? strip->firstEmptyUserPaletteIndex() : kCLNotFound;
    return index == kCLNotFound ? std::nullopt : std::optional<size_t>(index);
}

void RootTreeMainScreenCalls::selectUserPaletteAtIndex(size_t index) {
    auto strip = strip_.lock();
    // Valid indexes run from 0 to kNumberOfUserPalettes - 1; others are dropped before the pager
    // sees them.
    if (!strip || index >= kNumberOfUserPalettes) return;
    // Without animation, and told as a swipe to the page would be.
    strip->view();
    strip->scrollView()->setSelectedPageIndex(unsigned(index), false);
    strip->scrollView()->_sendPageChangedDelegate();
}

}  // namespace mv
