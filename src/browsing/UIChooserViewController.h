#pragma once
// The base of the main screen's tab controllers: the guide the tab shows, the current palette,
// three hooks run on a change of guide, of palette and of the display profile, and the main
// screen's navigation controller for tabs shown without one of their own.
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/ui/controllers/NavigationController.h"

#include <memory>
#include <optional>
#include <string>

namespace mv {

class UIChooserViewController : public UIViewController {
public:
    const std::shared_ptr<CLLibrary>& library() const { return library_; }
    void setLibrary(std::shared_ptr<CLLibrary> library) { setLibrary(std::move(library), true); }
    // A different guide is stored; with `propagate` the tab hears of it (dataSourceChanged).
    void setLibrary(std::shared_ptr<CLLibrary> library, bool propagate);
    void setMVNavigationController(std::shared_ptr<UINavigationController> controller) { mvNavController_ = std::move(controller); }
    // The inherited navigation controller, else the one the main screen handed in.
    UINavigationController* navigationController() const override;
    // The uuid of the current palette as last learned; nothing when unknown.
    const std::optional<std::string>& curUserPaletteUUID() const { return curUserPaletteUUID_; }
    // The strip's current palette; outside the insert container the palette of the last uuid.
    CLUserLibrary::Ref userPalette() const;

    // The guide's colours in book order: one by index, a page's display colours, one by page and
    // place; nothing without a guide.
    CLColorRef sortedColorAtIndex(unsigned index) const;
    std::vector<std::shared_ptr<UIColor>> sortedDisplayColorsForPageAtIndex(int page) const;
    CLColorRef sortedColorInPage(int page, int index) const;

    void viewDidLoad() override;

    // Hooks; an override calls the base first. The main screen also runs userPaletteChanged
    // after it replaced the current palette's contents.
    virtual void userPaletteChanged() {}

protected:
    virtual void dataSourceChanged();
    virtual void displayProfileChanged() {}

private:
    void learnCurrentPaletteUUID();

    std::shared_ptr<CLLibrary> library_;
    std::shared_ptr<UINavigationController> mvNavController_;
    std::optional<std::string> curUserPaletteUUID_;
};

}  // namespace mv
