/*
 * Puts palette-strip tests on a common footing: a guide to take colours from, the ten user
 * palettes and a log of notifications. SetUp makes these and a bare window; strip, insert, reveal
 * and finger stay empty until a test calls showStrip, which inWindow and chipCentre therefore need
 * first. Entries go straight into the palettes through fill, not through the strip, so a test can
 * compare what the strip shows or posts with coloursOf and uuid.
 */
#pragma once
// The palette strip in the real root tree of the window (the reveal container around the insert
// container, the strip in the insert area), on the stepped clock, with real touches, and with a
// record of the current-palette notifications.
#include "browsing/CLColorView.h"
#include "colormodel/CLColor.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/MVInsertController.h"
#include "shell/UIRevealController.h"
#include "workspace/MVUserPalettesViewController.h"
#include "UITestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv::test {

class StripTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        ASSERT_FALSE(CLLibrary::veltoraFandecks().empty());
        guide = CLLibrary::veltoraFandecks().at(0);
        palettes = CLUserLibrary::userLibraries();
        ASSERT_EQ(palettes.size(), 10u);
        window = std::make_shared<UIWindow>();
        NotificationCenter::defaultCenter().addObserver(observer, MVUserPalettesCurrentPaletteChangedNotification, nullptr,
                                                        [this](const Notification& n) {
            // A notification without a readable uuid is logged as "(none)", so posted still gains
            // one item for each notification.
            auto found = n.userInfo.find(MVUserPalettesUserPaletteUUIDKey);
            const std::string* uuid = found == n.userInfo.end() ? nullptr : found->second.getString();
            posted.push_back(uuid ? *uuid : "(none)");
        });
    }
    void TearDown() override {
        // The clock runs on while the observer is still registered. The removal has to come before
        // the fixture is destroyed, since the callback holds this.
        step(2);
        NotificationCenter::defaultCenter().removeObserver(observer.get());
        UITest::TearDown();
    }

    // A new strip in a new root tree, as a launch makes it.
    void showStrip() {
        strip = std::make_shared<MVUserPalettesViewController>();
        insert = std::make_shared<MVInsertController>();
        insert->setInsertViewController(strip);
        reveal = std::make_shared<UIRevealController>(insert);
        window->setRootViewController(reveal);
        window->makeKeyAndVisible();
        // A second showStrip replaces the earlier injector along with the controllers; the window
        // stays the same.
        finger.emplace(*window);
        turn();
        // Layout is brought up to date here so that frames read by chipCentre are current.
        window->layoutIfNeeded();
    }

    CLColorRef guideColour(unsigned position) const { return guide->colorInBookOrderAtIndex(position); }
    std::shared_ptr<CLUserColor> entry(unsigned position) const {
        auto e = std::make_shared<CLUserColor>();
        e->setColor(guideColour(position));
        return e;
    }
    // An entry whose guide is gone, as a stored palette brings it back.
    static std::shared_ptr<CLUserColor> lostEntry() {
        auto lost = std::make_shared<CLColor>();
        lost->veltoraFandeckIdentifier = "no-longer-installed";
        lost->veltoraDatabaseIdentifier = 3;
        auto e = std::make_shared<CLUserColor>();
        e->setColor(lost);
        // The round trip through the archiver is what loses the colour: the guide identifier
        // matches no guide, so the entry comes back with a null colour. A failed expectation does
        // not stop the helper, which may then return null.
        auto stored = std::dynamic_pointer_cast<CLUserColor>(
            KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(e)));
        EXPECT_TRUE(stored && !stored->color());
        return stored;
    }
    // Positions go up in threes: fill(0, 3) adds the guide's colours at 20, 23 and 26 to the first
    // palette.
    void fill(size_t palette, size_t count, unsigned firstPosition = 20) {
        for (size_t i = 0; i < count; ++i) palettes[palette]->addUserColor(entry(firstPosition + unsigned(i) * 3));
    }
    std::vector<CLColorRef> coloursOf(size_t palette) const {
        std::vector<CLColorRef> out;
        // A lost entry gives a null here, so indexes still match those of the entries.
        for (auto& e : palettes[palette]->userColors()) out.push_back(e->color());
        return out;
    }
    // A point of the strip's view in the window.
    CGPoint inWindow(CGPoint p) const { return strip->view()->convertPointToView(p, window.get()); }
    CGPoint chipCentre(size_t index) const {
        auto list = strip->currentColorListView();
        const CGRect f = list->colorViews().at(index)->frame();
        return list->convertPointToView(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)), window.get());
    }
    std::string uuid(size_t palette) const { return palettes[palette]->uuid(); }

    std::shared_ptr<CLLibrary> guide;
    std::vector<CLUserLibrary::Ref> palettes;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MVUserPalettesViewController> strip;
    std::shared_ptr<MVInsertController> insert;
    std::shared_ptr<UIRevealController> reveal;
    std::optional<TouchInjector> finger;
    // Only its address matters, as the key for removal.
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    std::vector<std::string> posted;
};

}  // namespace mv::test
