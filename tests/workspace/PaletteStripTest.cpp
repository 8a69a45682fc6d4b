// The palette strip: its pages, the current palette and its notification, drops, taps and the
// side pane's indicator, with real touches through the window on the stepped clock.
#include "StripFixture.h"

#include "browsing/MVColorDetailViewController.h"
#include "colormodel/ColorPasteboard.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/scroll/TableView.h"
#include "ProfileFixtures.h"
#include "ReadOnlyFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace mv {
namespace {

using test::TouchInjector;

using test::ReadOnlyFolder;
using test::StripTest;

// The one alert on the screen; none when there are none or more.
std::shared_ptr<UIAlertView> onlyAlert() {
    const auto panels = AlertPanel::visiblePanels();
    return panels.size() == 1 ? std::dynamic_pointer_cast<UIAlertView>(panels.back()) : nullptr;
}

TEST_F(StripTest, TheCurrentPageStartsAtZeroAndSurvivesARestart) {
    showStrip();
    EXPECT_EQ(strip->pageControl()->currentPage(), 0);
    EXPECT_EQ(strip->scrollView()->selectedPageIndex(), 0u);
    EXPECT_EQ(strip->userPalette(), palettes[0]);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(strip->view()->frame().size, CGSizeMake(320, 97));
    EXPECT_EQ(insert->toolbar()->items(), strip->toolbarItems());
    EXPECT_EQ(reveal->delegate(), strip);

    // The stored page comes back at the next start; a stored value that names no page is taken to
    // the nearest one; no start tells anyone.
    struct Case {
        std::optional<int64_t> stored;
        int page;
    } cases[] = {{6, 6}, {12, 9}, {-3, 0}, {2147483647, 9}, {9, 9}};
    for (const Case& c : cases) {
        UserDefaults::standardUserDefaults().setInteger(*c.stored, kCurrentPageDefaultsKey);
        showStrip();
        EXPECT_EQ(strip->pageControl()->currentPage(), c.page) << *c.stored;
        EXPECT_EQ(strip->scrollView()->selectedPageIndex(), unsigned(c.page)) << *c.stored;
        EXPECT_EQ(strip->userPalette(), palettes[size_t(c.page)]) << *c.stored;
    }
    EXPECT_TRUE(posted.empty());
}

TEST_F(StripTest, EveryChangeOfTheCurrentPageIsToldOnceWithTheNewPalette) {
    showStrip();
    const float y = inWindow({0, 48}).y;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();

    // A swipe to the next page.
    finger->down({300, y});
    for (float x = 280; x >= 40; x -= 20) {
        step(0.016);
        finger->move({x, y});
    }
    finger->up({40, y});
    step(2);
    EXPECT_EQ(posted, std::vector<std::string>{uuid(1)});
    EXPECT_EQ(strip->pageControl()->currentPage(), 1);
    EXPECT_EQ(strip->userPalette(), palettes[1]);
    EXPECT_EQ(defaults.integerForKey(kCurrentPageDefaultsKey), 1);

    // A tap on the dots: one notice, none more from the pager's scroll to the page.
    posted.clear();
    const auto& dots = strip->pageControl();
    TouchInjector(*window).tap(dots->convertPointToView(CGPointMake(dots->centerOfDotAtIndex(1).x + 30, 5), window.get()));
    EXPECT_EQ(posted, std::vector<std::string>{uuid(2)});
    step(2);
    EXPECT_EQ(posted, std::vector<std::string>{uuid(2)});
    EXPECT_EQ(strip->scrollView()->selectedPageIndex(), 2u);
    EXPECT_EQ(defaults.integerForKey(kCurrentPageDefaultsKey), 2);

    // The application delegate's choice of a page, then of the page already current.
    posted.clear();
    for (int i = 0; i < 2; ++i) {
        strip->scrollView()->setSelectedPageIndex(7);
        strip->scrollView()->_sendPageChangedDelegate();
    }
    EXPECT_EQ(posted, std::vector<std::string>{uuid(7)});
    EXPECT_EQ(defaults.integerForKey(kCurrentPageDefaultsKey), 7);

    // The main screen's reload of the current list.
    posted.clear();
    strip->reloadCurrentColorListView();
    EXPECT_EQ(posted, std::vector<std::string>{uuid(7)});
}

// The strip is a pager wherever no chip is under the finger: a sideways swipe that starts on an
// empty slot or in the gap between two chips turns the palette; the chips stay where they are.
TEST_F(StripTest, ASwipeFromAnEmptySlotOrBetweenChipsTurnsThePalette) {
    fill(0, 2);
    fill(1, 4, 40);
    showStrip();
    auto list = [&] { return strip->currentColorListView(); };
    auto chip = [&](size_t i) { return list()->colorViews().at(i)->frame(); };
    auto gap = [&](size_t i) { return (CGRectGetMaxX(chip(i)) + CGRectGetMinX(chip(i + 1))) / 2; };
    const float y = inWindow({0, 48}).y;
    struct Case {
        const char* start;
        std::function<float()> x;  // where the finger comes down, along the page
        float direction;           // -1: to the left, the next palette
        int page;                  // where the strip ends up
    } cases[] = {
        {"between the two chips", [&] { return gap(0); }, -1, 1},
        {"on the empty slot left of four chips", [&] { return CGRectGetMinX(chip(0)) / 2; }, 1, 0},
        {"on the empty slot right of two chips", [&] { return (CGRectGetMaxX(chip(1)) + 320) / 2; }, -1, 1},
        {"between the last two of four chips", [&] { return gap(2); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const float x0 = c.x();
        ASSERT_EQ(window->hitTest({x0, y}, nullptr), list().get());
        const size_t chips = list()->colorViews().size();
        finger->down({x0, y});
        for (float moved = 20; moved <= 200; moved += 20) {
            step(0.016);
            finger->move({x0 + c.direction * moved, y});
        }
        finger->up({x0 + c.direction * 200, y});
        step(2);
        EXPECT_EQ(strip->pageControl()->currentPage(), c.page);
        EXPECT_EQ(strip->userPalette(), palettes[size_t(c.page)]);
        EXPECT_EQ(palettes[0]->userColors().size(), 2u);
        EXPECT_EQ(palettes[1]->userColors().size(), 4u);
        EXPECT_NE(list()->colorViews().size(), chips);  // the other palette's chips show now
    }
}

class Drops : public StripTest {
protected:
    void SetUp() override {
        StripTest::SetUp();
        showStrip();
        // A chip of the guide in the content area above the strip, to drag from.
        outside = std::make_shared<CLColorView>(CGRectMake(130, 150, 60, 90));
        outside->setColor(guideColour(7));
        window->addSubview(outside);
    }
    void dragOutsideChipTo(CGPoint to) {
        finger->down({160, 195});
        finger->move({172, 195});
        finger->move(to);
    }
    std::shared_ptr<CLColorView> outside;
};

TEST_F(Drops, ADropInsertsAtTheGapOrReplacesAndAPaletteNeverPassesFive) {
    struct Case {
        size_t count;
        float x;  // where the finger lets go, along the strip
        std::vector<size_t> expected;  // positions of the palette's old colours; 99 the dropped one
    } cases[] = {
        {3, 185, {0, 1, 99, 2}},      // right half of the second slot: the gap after it
        {3, 30, {99, 0, 1, 2}},       // before the first
        {0, 160, {99}},               // an empty palette
        {5, 21 + 56 * 3 + 27, {0, 1, 2, 99, 4}},  // full: the chip under the finger is replaced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        palettes[0]->removeAllUserColors();
        fill(0, c.count);
        const auto before = coloursOf(0);
        strip->reloadCurrentColorListView();
        step(0.5);
        dragOutsideChipTo(inWindow({c.x, 48}));
        finger->up(inWindow({c.x, 48}));
        step(1);
        std::vector<CLColorRef> expected;
        for (size_t p : c.expected) expected.push_back(p == 99 ? guideColour(7) : before[p]);
        const auto after = coloursOf(0);
        ASSERT_EQ(after.size(), expected.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_TRUE(after[i]->isEqual(expected[i].get())) << i << " " << after[i]->veltoraDatabaseIdentifier << " "
                                                              << expected[i]->veltoraDatabaseIdentifier;
        EXPECT_EQ(strip->currentColorListView()->numberOfColors, expected.size());
    }

    // What the list could never propose is refused by the palette too, and answered NO.
    auto drag = std::make_shared<UIDragging>();
    drag->setPasteboard(UIPasteboard::generalPasteboard());
    setVeltoraColor(*UIPasteboard::generalPasteboard(), *guideColour(9));
    auto list = strip->currentColorListView();
    EXPECT_FALSE(strip->colorListViewAcceptDrop(*list, *drag, 2, CLColorListViewDropTypeInsert));
    EXPECT_FALSE(strip->colorListViewAcceptDrop(*list, *drag, 5, CLColorListViewDropTypeReplace));
    EXPECT_EQ(palettes[0]->userColors().size(), 5u);
    EXPECT_EQ(posted.size(), 4u);  // the reloads above, not the drops
}

TEST_F(Drops, AForeignPasteboardIsRefusedOverTheStrip) {
    fill(0, 2);
    strip->reloadCurrentColorListView();
    dragOutsideChipTo(inWindow({300, 48}));
    UIPasteboard::generalPasteboard()->setString("some text from another program");
    finger->move(inWindow({185, 48}));
    EXPECT_EQ(outside->dragging().dragOperation(), unsigned(UIDragOperationNone));
    finger->up(inWindow({185, 48}));
    step(1);
    EXPECT_EQ(palettes[0]->userColors().size(), 2u);
}

TEST_F(StripTest, AChipWhoseColourIsGoneKeepsItsSlotOutlinedAndOpensItsDetails) {
    palettes[0]->addUserColor(entry(20));
    auto lost = lostEntry();
    palettes[0]->addUserColor(lost);
    palettes[0]->addUserColor(entry(26));
    showStrip();
    auto list = strip->currentColorListView();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->colorViews().size(), 3u);
    const CLColorView& gone = *list->colorViews()[1];
    EXPECT_FALSE(gone.color());
    EXPECT_FLOAT_EQ(gone.layer()->borderWidth(), 1);
    EXPECT_TRUE(gone.layer()->borderColor()->isEqual(*UIColor::darkGrayColor()->CGColorRef()));
    EXPECT_FLOAT_EQ(list->colorViews()[0]->layer()->borderWidth(), 0);

    step(1);
    finger->tap(chipCentre(1));
    step(1);
    EXPECT_EQ(strip->selectedUserColor(), lost);
    EXPECT_TRUE(reveal->viewIsRevealed());
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(reveal->revealViewController());
    ASSERT_TRUE(navigation);
    auto* details = dynamic_cast<MVColorDetailViewController*>(navigation->topViewController());
    ASSERT_TRUE(details);
    EXPECT_EQ(details->userColor(), lost);
    EXPECT_TRUE(posted.empty());
}

// The colour's harmonies and cross references, pushed in the side pane, show the bar with its
// back button, which brings the details back; the details keep their own bar, a desktop's way back.
TEST_F(StripTest, TheScreensPushedFromAColoursDetailsInThePaneGoBackWithTheBarsBackButton) {
    fill(0, 3);
    showStrip();
    step(1);
    finger->tap(chipCentre(1));
    step(1);
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(reveal->revealViewController());
    ASSERT_TRUE(navigation);
    auto* details = dynamic_cast<MVColorDetailViewController*>(navigation->topViewController());
    ASSERT_TRUE(details);
    UINavigationBar& bar = *navigation->navigationBar();
    EXPECT_FALSE(bar.isHidden());
    for (const char* screen : {"Harmonies", "Cross References"}) {
        SCOPED_TRACE(screen);
        UITableView& table = *details->tableView();
        const IndexPath row{2, std::string(screen) == "Harmonies" ? 0 : 1};
        table.scrollToRowAtIndexPath(row, UITableViewScrollPosition::Middle, false);
        step(0.1);
        const CGRect r = table.convertRectToView(table.rectForRowAtIndexPath(row), window.get());
        finger->tap({CGRectGetMidX(r), CGRectGetMidY(r)});
        step(1);
        ASSERT_NE(navigation->topViewController(), details);
        EXPECT_EQ(navigation->topViewController()->title(), screen);
        EXPECT_FALSE(bar.isHidden());
        const auto& back = bar.backButtonItem();
        ASSERT_TRUE(back && back->view() && back->view()->window());
        EXPECT_EQ(back->title(), "Details");
        UIView& button = *back->view();
        finger->tap(button.convertPointToView({CGRectGetMidX(button.bounds()), CGRectGetMidY(button.bounds())}, window.get()));
        step(1);
        EXPECT_EQ(navigation->topViewController(), details);
        EXPECT_FALSE(bar.isHidden());
    }
}

TEST_F(StripTest, AChipTappedOnAPageBesideTheCurrentOneOpensItsOwnEntry) {
    fill(0, 1);
    fill(1, 3, 40);
    showStrip();
    // Mid-swipe the next page shows beside the current one.
    strip->scrollView()->setContentOffset({100, 0});
    ASSERT_EQ(strip->scrollView()->selectedPageIndex(), 0u);
    auto* page = dynamic_cast<CLColorListView*>(strip->scrollView()->viewForPageAtIndex(1));
    ASSERT_TRUE(page);
    CLColorView& third = *page->colorViews().at(2);
    third.action.send(&third, nullptr);
    EXPECT_EQ(strip->selectedUserColor(), palettes[1]->userColorAtIndex(2));
}

// A palette file that cannot be read, whose copy damaged at an earlier start is still kept: the
// strip says so once, over the palettes as they stand, naming the file this one is kept under.
class DamagedPaletteFile : public StripTest {
protected:
    void SetUp() override {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(false, "firstRun");
        defaults.setBool(false, "firstRunv2");
        const std::filesystem::path file = CLUserLibrary::userPalettesFolder() / "A0A0A0A0-0000-4000-8000-000000000000.iupf";
        ASSERT_TRUE(writeFileAtomically(file, Data{'b', 'p', 'l', 'i', 's', 't', '0', '0'}));
        ASSERT_TRUE(writeFileAtomically(file.string() + ".damaged", Data{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
        StripTest::SetUp();
    }
};

TEST_F(DamagedPaletteFile, TheStripSaysOnceThatAPaletteCouldNotBeRead) {
    std::vector<std::string> messages;
    const auto said = [&] {
        messages.clear();
        for (const auto& panel : AlertPanel::visiblePanels())
            if (auto alert = std::dynamic_pointer_cast<UIAlertView>(panel); alert && alert->title() == "A Palette Could Not Be Read")
                messages.push_back(alert->message());
        return messages.size();
    };
    showStrip();
    step(1);
    ASSERT_EQ(said(), 1u);
    EXPECT_NE(messages[0].find(" as \"A0A0A0A0-0000-4000-8000-000000000000.iupf.damaged-2\"."), std::string::npos)
        << messages[0];
    showStrip();  // a strip made again (the root tree rebuilt) does not say it again
    step(1);
    EXPECT_EQ(said(), 1u);
}

// Ten saved palettes whose order file is damaged (the parameter) or missing: the strip says the
// order was lost, naming the order file, not a palette.
class PaletteOrderLost : public StripTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(false, "firstRun");
        defaults.setBool(false, "firstRunv2");
        for (int i = 0; i < 10; ++i) CLUserLibrary::create()->trueSync();
        if (GetParam()) {
            ASSERT_TRUE(writeFileAtomically(CLUserLibrary::userPalettesFileIndexFilename(), Data{'g', 'a', 'r', 'b', 'a', 'g', 'e'}));
        }
        StripTest::SetUp();
    }
};

TEST_P(PaletteOrderLost, TheStripSaysWhichFileAndThatTheOrderWasLost) {
    showStrip();
    step(1);
    const auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "The Palette Order Was Lost");
    EXPECT_NE(alert->message().find("\"UserPalettes.idx\""), std::string::npos) << alert->message();
    EXPECT_EQ(alert->message().find(" as \"UserPalettes.idx.damaged\".") != std::string::npos, GetParam()) << alert->message();
    EXPECT_NE(alert->message().find("in the order of their files"), std::string::npos) << alert->message();
}

INSTANTIATE_TEST_SUITE_P(DamagedOrMissing, PaletteOrderLost, ::testing::Bool());

// Twelve saved palettes and no order file, or one naming all twelve (the parameter): the strip
// shows ten and says which two were set aside, whether the order named them (past the tenth) or
// there was none, and the file each is kept under.
class TwelvePalettes : public StripTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(false, "firstRun");
        defaults.setBool(false, "firstRunv2");
        for (int i = 0; i < 12; ++i) {
            auto palette = CLUserLibrary::create();
            palette->setName("Saved " + std::to_string(i));
            palette->trueSync();
            uuids.push_back(palette->uuid());
            names[palette->uuid()] = palette->name();
        }
        std::ranges::sort(uuids);  // the order of their files
        if (GetParam()) {
            ASSERT_TRUE(writeFileAtomically(CLUserLibrary::userPalettesFileIndexFilename(),
                                            KeyedArchiver::archivedDataWithRootObject(Value(Value::Array(uuids.begin(), uuids.end())))));
        }
        StripTest::SetUp();
    }
    std::vector<std::string> uuids;
    std::map<std::string, std::string> names;
};

TEST_P(TwelvePalettes, TheStripShowsTenAndSaysWhichTwoWereSetAside) {
    showStrip();
    step(1);
    ASSERT_EQ(palettes.size(), 10u);
    const auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "The Palettes Are Not All as Saved");
    EXPECT_EQ(alert->message().find("was missing or empty") != std::string::npos, !GetParam()) << alert->message();
    const std::string why = GetParam() ? "comes after the tenth in their order." : "is not in their order.";
    for (size_t i = 10; i < 12; ++i) {
        EXPECT_NE(alert->message().find("\"" + names[uuids[i]] + "\" " + why + " Its file is kept in the palette folder (" +
                                        CLUserLibrary::userPalettesFolder().string() + ") as \"" + uuids[i] +
                                        ".iupf.unlisted\"."),
                  std::string::npos)
            << alert->message();
        EXPECT_TRUE(std::filesystem::exists(CLUserLibrary::userPalettesFolder() / (uuids[i] + ".iupf.unlisted")));
    }
}

INSTANTIATE_TEST_SUITE_P(WithoutOrNamedInOrder, TwelvePalettes, ::testing::Bool());

// A damaged palette file in a folder that takes no change (even from root): the strip says it
// could not be set aside and names the file as it stands, which is there with its bytes, and the
// palette is left out.
class DamagedPaletteInAReadOnlyFolder : public StripTest {
protected:
    void SetUp() override {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(false, "firstRun");
        defaults.setBool(false, "firstRunv2");
        Value::Array order{Value(file.stem().string())};
        for (int i = 0; i < 9; ++i) {
            auto palette = CLUserLibrary::create();
            palette->trueSync();
            order.emplace_back(palette->uuid());
        }
        ASSERT_TRUE(writeFileAtomically(CLUserLibrary::userPalettesFileIndexFilename(),
                                        KeyedArchiver::archivedDataWithRootObject(Value(order))));
        ASSERT_TRUE(writeFileAtomically(file, damaged));
        ReadOnlyFolder readOnly(CLUserLibrary::userPalettesFolder());
        StripTest::SetUp();
    }
    const std::filesystem::path file = CLUserLibrary::userPalettesFolder() / "A0A0A0A0-0000-4000-8000-000000000000.iupf";
    const Data damaged{'b', 'p', 'l', 'i', 's', 't', '0', '0', 9};
};

TEST_F(DamagedPaletteInAReadOnlyFolder, TheStripSaysTheFileStaysAsItWas) {
    showStrip();
    step(1);
    const auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "A Palette Could Not Be Read");
    EXPECT_NE(alert->message().find("Its file could not be set aside ("), std::string::npos) << alert->message();
    EXPECT_NE(alert->message().find("); it stays as it was in the palette folder (" + CLUserLibrary::userPalettesFolder().string() +
                                    ") as \"" + file.filename().string() +
                                    "\", and the palette is left out of the strip until the next start."),
              std::string::npos)
        << alert->message();
    EXPECT_TRUE(std::ranges::none_of(palettes, [](const auto& palette) { return palette->uuid().starts_with("A0A0A0A0"); }));
    CLUserLibrary::syncLibrariesThatNeedIt();
    EXPECT_EQ(readFile(file), damaged);
}

// A palette folder that cannot be read (here a file stands in its place): the strip says so and
// that nothing is saved; a change stays unsaved and the file is left as it was.
class UnreadablePaletteFolder : public StripTest {
protected:
    void SetUp() override {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(false, "firstRun");
        defaults.setBool(false, "firstRunv2");
        const std::filesystem::path folder = CLUserLibrary::userPalettesFolder();  // made as it is asked for
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(writeFileAtomically(folder, Data{'x'}));
        StripTest::SetUp();
    }
};

TEST_F(UnreadablePaletteFolder, TheStripSaysThePalettesCouldNotBeReadAndNothingIsWritten) {
    showStrip();
    step(1);
    const auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "The Palettes Could Not Be Read");
    EXPECT_NE(alert->message().find("the disk answered \"" + std::string(std::strerror(ENOTDIR)) + "\""), std::string::npos)
        << alert->message();
    EXPECT_NE(alert->message().find("a change to them is not saved"), std::string::npos) << alert->message();
    palettes[0]->addTextTag("mine");
    EXPECT_FALSE(CLUserLibrary::syncLibrariesThatNeedIt());
    EXPECT_FALSE(palettes[0]->isOnDisk());
    EXPECT_EQ(readFile(CLUserLibrary::userPalettesFolder()), Data{'x'});
}

// Another program's version of a palette's file, found as the user's change is saved: the strip
// says the user's version is saved and where the other is kept.
TEST_F(StripTest, AnotherProgramsVersionOfAPaletteIsSaidKeptBesideIt) {
    showStrip();
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    const std::filesystem::path file = CLUserLibrary::userPalettesFolder() / (palettes[3]->uuid() + ".iupf");
    ASSERT_TRUE(writeFileAtomically(file, Data{'t', 'h', 'e', 'i', 'r', 's'}));
    palettes[3]->addTextTag("mine");
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    step(1);
    const auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "A Palette Was Changed Elsewhere");
    EXPECT_NE(alert->message().find("\"" + palettes[3]->name() + "\""), std::string::npos) << alert->message();
    EXPECT_NE(alert->message().find("Your version is saved; the other is kept beside it in the palette folder (" +
                                    CLUserLibrary::userPalettesFolder().string() + ") as \"" + file.filename().string() +
                                    ".other\"."),
              std::string::npos)
        << alert->message();
    EXPECT_EQ(readFile(file.string() + ".other"), (Data{'t', 'h', 'e', 'i', 'r', 's'}));
}

TEST_F(StripTest, FirstEmptyPaletteIndex) {
    showStrip();
    struct Case {
        std::vector<size_t> filled;
        size_t expected;
    } cases[] = {
        {{}, 0}, {{0, 1, 2, 3}, 4}, {{0, 1, 2, 3, 4, 5, 6, 8, 9}, 7}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2147483647},
    };
    for (const Case& c : cases) {
        for (auto& palette : palettes) palette->removeAllUserColors();
        for (size_t i : c.filled) fill(i, 1);
        EXPECT_EQ(strip->firstEmptyUserPaletteIndex(), c.expected) << c.filled.size();
    }
}

TEST_F(StripTest, ADisplayProfileChangeRedrawsTheChipsOnScreen) {
    fill(0, 3);
    showStrip();
    const CGPoint centre = chipCentre(1);
    const QColor before = test::pixelAt(test::renderView(*window), centre);
    test::RGBProfileRecipe recipe;
    recipe.description = "Half";
    recipe.rawTags = {{IccSignature("vcgt"), test::vcgtTag(3, 256, 2, [](int, int i) { return uint16_t(i * 257 / 2); })}};
    CLProfile::setCalibratedDisplayProfile(CLProfile::initWithData(test::makeRGBProfile(recipe)));
    const QColor after = test::pixelAt(test::renderView(*window), centre);
    EXPECT_LT(std::abs(after.red() - before.red() / 2), 12) << before.name().toStdString() << " " << after.name().toStdString();
    EXPECT_LT(std::abs(after.green() - before.green() / 2), 12);
    EXPECT_LT(std::abs(after.blue() - before.blue() / 2), 12);
    CLProfile::resetDisplayProfile();
}

TEST_F(StripTest, TheIndicatorPointsAtTheOpenChipUntilThePaneCloses) {
    fill(0, 3);
    showStrip();
    step(1);
    finger->tap(chipCentre(2));
    step(1);
    ASSERT_TRUE(reveal->viewIsRevealed());
    auto indicator = reveal->indicatorView();
    ASSERT_TRUE(indicator);
    EXPECT_FLOAT_EQ(indicator->alpha(), 1);
    EXPECT_FLOAT_EQ(indicator->superview()->convertPointToView(indicator->center(), window.get()).x, chipCentre(2).x);
    EXPECT_FLOAT_EQ(strip->shadowTopImageView()->alpha(), 0);
    EXPECT_FLOAT_EQ(strip->shadowBotImageView()->alpha(), 0);

    // A second chip's details take the screen already in the pane, which comes back to the top.
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(reveal->revealViewController());
    ASSERT_TRUE(navigation);
    auto* details = dynamic_cast<MVColorDetailViewController*>(navigation->topViewController());
    ASSERT_TRUE(details);
    navigation->pushViewController(std::make_shared<UIViewController>(), false);
    finger->tap(chipCentre(1));
    step(1);
    EXPECT_EQ(reveal->revealViewController(), navigation);
    EXPECT_EQ(navigation->topViewController(), details);
    EXPECT_EQ(details->userColor(), palettes[0]->userColorAtIndex(1));
    EXPECT_FLOAT_EQ(indicator->superview()->convertPointToView(indicator->center(), window.get()).x, chipCentre(1).x);

    // The entry moves in the palette: the indicator follows a turn later.
    auto list = strip->currentColorListView();
    strip->colorListViewReorderColor(*list, 1, 0);
    list->reloadData();
    step(1);
    EXPECT_FLOAT_EQ(indicator->superview()->convertPointToView(indicator->center(), window.get()).x, chipCentre(0).x);

    reveal->setViewIsRevealed(false, true);
    step(1);
    EXPECT_FLOAT_EQ(indicator->alpha(), 0);
    EXPECT_FLOAT_EQ(strip->shadowTopImageView()->alpha(), 1);
    EXPECT_FLOAT_EQ(strip->shadowBotImageView()->alpha(), 1);
    EXPECT_FALSE(strip->selectedUserColor());
}

}  // namespace
}  // namespace mv
