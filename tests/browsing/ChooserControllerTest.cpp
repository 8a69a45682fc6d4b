/*
 * Checks how a browsing tab keeps track of its colour guide, the current user palette and its
 * navigation controller. CountingTab counts the hooks that the tab runs when a guide is set or a
 * notification arrives, and Strip stands in for a controller that can name a palette directly. The
 * tests post notifications and read the result straight away, so delivery has to happen within the
 * post. Together they fix the order of answers: a strip in the container comes before the
 * remembered uuid, and a real navigation controller before the borrowed one.
 */
#include "browsing/UIChooserViewController.h"
#include "browsing/UIViewControllerInsert.h"
#include "browsing/UserPaletteSource.h"
#include "colormodel/CLColor.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "shell/MVInsertController.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

class CountingTab : public UIChooserViewController {
public:
    int dataSourceChanges = 0, paletteChanges = 0, profileChanges = 0;

protected:
    // Passes the call on before counting, so the base class still does its own work on a guide
    // change. The two hooks below count without passing it on.
    void dataSourceChanged() override {
        UIChooserViewController::dataSourceChanged();
        ++dataSourceChanges;
    }
    void userPaletteChanged() override { ++paletteChanges; }
    void displayProfileChanged() override { ++profileChanges; }
};

// The palette strip as the insert container's insert controller.
class Strip : public UIViewController, public MVUserPaletteSource {
public:
    // Set directly by a test. When it is null the strip has no answer, and the tab falls back on
    // the uuid it remembers.
    CLUserLibrary::Ref palette;
    CLUserLibrary::Ref userPalette() override { return palette; }
};

// Without a uuid the key is left out of the dictionary altogether, which is how the tab is told to
// forget its palette.
void postPaletteChanged(std::optional<std::string> uuid) {
    Value::Dictionary info;
    if (uuid) info[MVUserPalettesUserPaletteUUIDKey] = Value(*uuid);
    NotificationCenter::defaultCenter().postNotification(MVUserPalettesCurrentPaletteChangedNotification, nullptr, info);
}

class ChooserController : public test::UITest {};

TEST_F(ChooserController, AGuideChangeRunsTheHookOnceAndOnlyWhenAsked) {
    const auto& guides = CLLibrary::veltoraFandecks();
    ASSERT_GE(guides.size(), 2u);
    auto tab = std::make_shared<CountingTab>();
    tab->setLibrary(guides[0]);
    // Setting the guide the tab already has must not run the hook again, so the count stays at 1.
    tab->setLibrary(guides[0]);
    EXPECT_EQ(tab->dataSourceChanges, 1);
    tab->setLibrary(guides[1], false);  // stored silently
    EXPECT_EQ(tab->library(), guides[1]);
    EXPECT_EQ(tab->dataSourceChanges, 1);
}

TEST_F(ChooserController, TheTabsGuideAnswersForItsColoursInBookOrder) {
    auto tab = std::make_shared<CountingTab>();
    // Without a guide the lookups answer with no colour or an empty page instead of failing.
    EXPECT_FALSE(tab->sortedColorAtIndex(0));
    EXPECT_FALSE(tab->sortedColorInPage(0, 0));
    EXPECT_TRUE(tab->sortedDisplayColorsForPageAtIndex(0).empty());
    const auto& guide = CLLibrary::veltoraFandecks().at(0);
    tab->setLibrary(guide);
    ASSERT_TRUE(tab->sortedColorAtIndex(9));
    EXPECT_TRUE(tab->sortedColorAtIndex(9)->isEqual(guide->colorInBookOrderAtIndex(9).get()));
    ASSERT_TRUE(tab->sortedColorInPage(2, 1));
    EXPECT_TRUE(tab->sortedColorInPage(2, 1)->isEqual(guide->colorInBookOrderInPage(2, 1).get()));
    // Shows that the two lookups above reach different colours. If they met at the same one, a
    // mix-up of page and overall index would go unnoticed.
    EXPECT_FALSE(tab->sortedColorInPage(2, 1)->isEqual(tab->sortedColorAtIndex(9).get()));
    const auto page = tab->sortedDisplayColorsForPageAtIndex(2);
    EXPECT_FALSE(page.empty());
    EXPECT_EQ(page.size(), guide->displayColorsInBookOrderForPageAtIndex(2).size());
}

TEST_F(ChooserController, NotificationsRunTheHooksAndTheUUIDFindsThePaletteOutsideTheContainer) {
    const auto palettes = CLUserLibrary::userLibraries();
    // The test uses index 3, so at least four palettes have to exist.
    ASSERT_GE(palettes.size(), 4u);
    auto tab = std::make_shared<CountingTab>();
    tab->view();
    EXPECT_FALSE(tab->curUserPaletteUUID());
    EXPECT_FALSE(tab->userPalette());
    postPaletteChanged(palettes[3]->uuid());
    EXPECT_EQ(tab->paletteChanges, 1);
    EXPECT_EQ(tab->userPalette(), palettes[3]);
    postPaletteChanged(std::nullopt);  // no uuid: forgotten, and the hook still runs
    EXPECT_EQ(tab->paletteChanges, 2);
    EXPECT_FALSE(tab->curUserPaletteUUID());
    EXPECT_FALSE(tab->userPalette());
    NotificationCenter::defaultCenter().postNotification(CLProfileDisplayProfileChangedNotification);
    EXPECT_EQ(tab->profileChanges, 1);
}

TEST_F(ChooserController, InsideTheInsertContainerTheStripAnswers) {
    const auto palettes = CLUserLibrary::userLibraries();
    auto container = std::make_shared<MVInsertController>();
    auto strip = std::make_shared<Strip>();
    strip->palette = palettes[5];
    auto tab = std::make_shared<CountingTab>();
    container->setViewController(tab);
    container->setInsertViewController(strip);
    // The view is loaded before the container is looked up, because a controller whose view is not
    // loaded finds none.
    container->view();
    EXPECT_EQ(insertNavigationController(*tab), container);
    EXPECT_EQ(tab->userPalette(), palettes[5]);
    tab->setLibrary(CLLibrary::veltoraFandecks().at(0));  // a guide change learns the current palette
    EXPECT_EQ(tab->curUserPaletteUUID(), palettes[5]->uuid());
    // The tab remembers this uuid even though the strip's palette hides it for now; it comes to
    // light once the strip has none.
    postPaletteChanged(palettes[1]->uuid());
    EXPECT_EQ(tab->userPalette(), palettes[5]);  // the strip's answer comes first
    strip->palette = nullptr;
    EXPECT_EQ(tab->userPalette(), palettes[1]);
    // A controller without a loaded view has no container.
    EXPECT_FALSE(insertNavigationController(CountingTab()));
}

// The tab starts with no navigation controller, then answers with the main screen's once that is
// set. Becoming the root of its own navigation controller takes precedence, although the borrowed
// one is still set.
TEST_F(ChooserController, TheMainScreensNavigationControllerStandsIn) {
    auto tab = std::make_shared<CountingTab>();
    EXPECT_EQ(tab->navigationController(), nullptr);
    auto mainNav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    tab->setMVNavigationController(mainNav);
    EXPECT_EQ(tab->navigationController(), mainNav.get());
    auto own = std::make_shared<UINavigationController>(tab);
    EXPECT_EQ(tab->navigationController(), own.get());
}

}  // namespace
}  // namespace mv
