/*
 * Keeps a tab's guide and the uuid of the current palette, and calls the hooks when either
 * changes. setLibrary leads to dataSourceChanged, which learns the uuid afresh; the observers
 * added in viewDidLoad bring palette and display profile changes. The colour getters pass straight
 * through to the guide.
 */
#include "browsing/UIChooserViewController.h"

#include "browsing/UIViewControllerInsert.h"
#include "browsing/UserPaletteSource.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/NotificationCenter.h"

namespace mv {

void UIChooserViewController::setLibrary(std::shared_ptr<CLLibrary> library, bool propagate) {
    // Setting the same guide again runs no hook, even if it was first stored without `propagate`.
    if (library == library_) return;
    library_ = std::move(library);
    if (propagate) dataSourceChanged();
}

UINavigationController* UIChooserViewController::navigationController() const {
    if (auto inherited = UIViewController::navigationController()) return inherited;
    return mvNavController_.get();
}

// A strip without a palette falls through to the search by uuid, which gives null when no user
// library carries that uuid any more.
CLUserLibrary::Ref UIChooserViewController::userPalette() const {
    if (auto container = insertNavigationController(*this))
        if (auto strip = std::dynamic_pointer_cast<MVUserPaletteSource>(container->insertViewController()))
            if (auto palette = strip->userPalette()) return palette;
    if (!curUserPaletteUUID_) return nullptr;
    for (auto& palette : CLUserLibrary::userLibraries())
        if (palette->uuid() == *curUserPaletteUUID_) return palette;
    return nullptr;
}

CLColorRef UIChooserViewController::sortedColorAtIndex(unsigned index) const {
    return library_ ? library_->colorInBookOrderAtIndex(index) : nullptr;
}

std::vector<std::shared_ptr<UIColor>> UIChooserViewController::sortedDisplayColorsForPageAtIndex(int page) const {
    return library_ ? library_->displayColorsInBookOrderForPageAtIndex(page) : std::vector<std::shared_ptr<UIColor>>{};
}

CLColorRef UIChooserViewController::sortedColorInPage(int page, int index) const {
    // Neither number may be negative: the casts would turn -1 into the largest unsigned value.
    return library_ ? library_->colorInBookOrderInPage(unsigned(page), unsigned(index)) : nullptr;
}

// userPalette() may itself fall back on the stored uuid, so outside the container this confirms
// the old value, or clears it once its palette is gone.
void UIChooserViewController::learnCurrentPaletteUUID() {
    auto palette = userPalette();
    curUserPaletteUUID_ = palette ? std::optional<std::string>(palette->uuid()) : std::nullopt;
}

void UIChooserViewController::dataSourceChanged() { learnCurrentPaletteUUID(); }

void UIChooserViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageNamed("back.png")));
    learnCurrentPaletteUUID();
    // Weak, so that the observer blocks do not keep the controller alive.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(shared_from_this(), MVUserPalettesCurrentPaletteChangedNotification, nullptr, [weak](const Notification& n) {
        auto self = std::static_pointer_cast<UIChooserViewController>(weak.lock());
        if (!self) return;
        auto found = n.userInfo.find(MVUserPalettesUserPaletteUUIDKey);
        const std::string* uuid = found == n.userInfo.end() ? nullptr : found->second.getString();
        // Stored before the hook runs, so an override already reads the new uuid.
        self->curUserPaletteUUID_ = uuid ? std::optional<std::string>(*uuid) : std::nullopt;
        self->userPaletteChanged();
    });
    center.addObserver(shared_from_this(), CLProfileDisplayProfileChangedNotification, nullptr, [weak](const Notification&) {
        if (auto self = std::static_pointer_cast<UIChooserViewController>(weak.lock())) self->displayProfileChanged();
    });
}

}  // namespace mv
