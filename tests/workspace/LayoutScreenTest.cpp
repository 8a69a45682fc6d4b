/*
 * Runs the layout screen as a user would: opens it on a palette, drags cards or picks a background
 * by touch, closes it and opens it again. On opening, each colour's card takes the record at the
 * same position in the palette's layout file, or a new place if there is none. The file is written
 * when a card is brought to the front or dragged, not by opening, gathering or closing. Tests
 * therefore compare the cards on screen with the file before and after such steps. A screen has to
 * be closed before the next one is opened.
 */
#include "UITestSupport.h"
#include "browsing/MVColorView.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/CLUserColor.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/controllers/NavigationController.h"
#include "workspace/ImageGridViewController.h"
#include "workspace/LayoutFile.h"
#include "workspace/LayoutViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::TouchInjector;

// Takes every seventh colour from index 10 on (10, 17, 24 and so on), so the entries of one
// palette come from different places in the book.
std::shared_ptr<CLUserLibrary> paletteWith(unsigned colours) {
    auto palette = CLUserLibrary::create();
    for (unsigned i = 0; i < colours; ++i) {
        auto entry = std::make_shared<CLUserColor>();
        entry->setColor(CLLibrary::veltoraFandecks().at(0)->colorInBookOrderAtIndex(10 + 7 * i));
        palette->addUserColor(entry);
    }
    return palette;
}

// A copy of the values that fix where a card rests. Being a copy, it can still be compared after
// the screen and its cards are gone.
struct Place {
    CGAffineTransform resting;
    CGRect frame;
    bool operator==(const Place&) const = default;
};

class LayoutScreen : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        root = std::make_shared<UIViewController>();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        turn();
    }
    // The screen is closed while the window and the test's clock still exist, since closing runs
    // an animation.
    void TearDown() override {
        if (screen) close();
        window.reset();
        UITest::TearDown();
    }
    // Presented without animation, but the cards still drop in one after another, so the time is
    // moved on until they rest.
    void open(const std::shared_ptr<CLUserLibrary>& palette) {
        screen = std::make_shared<LayoutViewController>(palette);
        root->presentModalViewController(std::make_shared<UINavigationController>(screen), false);
        turn();
        step(0.4);  // every chip dropped in
        step(0.5);
    }
    // References obtained from card() belong to the screen released here and must be fetched again
    // after the next open.
    void close() {
        screen->done();
        step(0.5);
        screen.reset();
    }
    // Follows the board's stacking order, which changes when a card is brought to the front; to
    // follow one colour across such a change, use card().
    std::vector<Place> places() const {
        std::vector<Place> result;
        for (const auto& cell : screen->boothView()->items())
            result.push_back({cell->layoutInfo()->originalTransformUnscaled, cell->layoutInfo()->originalFrame});
        return result;
    }
    // The cards in the palette's colour order.
    BoothViewCell& card(size_t colour) const {
        // Matches by the identity of the palette entry, not by its colour value, so restacking the
        // cards makes no difference.
        for (const auto& cell : screen->boothView()->items())
            if (cell->representedObject() == std::static_pointer_cast<void>(screen->library()->colors().at(colour))) return *cell;
        throw std::runtime_error("no card");
    }
    // A view is turned and scaled about its centre, so only the translation moves that point: a
    // centre at (63, 95) with tx 10 and ty -5 shows at (73, 90) at any angle. Converting to no
    // view gives window coordinates, which the touches use.
    CGPoint onScreen(const BoothViewCell& cell) const {
        CGPoint c = cell.center();
        return screen->boothView()->convertPointToView(CGPointMake(c.x + cell.transform().tx, c.y + cell.transform().ty), nullptr);
    }
    // Brings the card to the front first, so that no other card takes the touch; this alone
    // already writes the file.
    void drag(BoothViewCell& cell, float dx, float dy) {
        screen->boothView()->bringSubviewToFront(&cell);
        TouchInjector touch(*window);
        CGPoint p = onScreen(cell);
        touch.down(p);
        // The finger has to rest until the card is lifted; only then does the move drag it.
        step(0.3);
        touch.move(CGPointMake(p.x + dx, p.y + dy));
        touch.up(CGPointMake(p.x + dx, p.y + dy));
        step(1);
    }
    std::optional<std::vector<BoothViewCellLayoutInfoRef>> file() const { return readLayoutFile(screen->layoutFilePath()); }

    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<LayoutViewController> screen;
};

TEST_F(LayoutScreen, AnEmptyPaletteShowsItsBackgroundAndOpeningsWriteNothing) {
    open(paletteWith(0));
    EXPECT_TRUE(screen->boothView()->items().empty());
    ASSERT_TRUE(screen->boothView()->backgroundImage());
    EXPECT_EQ(screen->boothView()->backgroundImage(), screen->library()->backgroundImage());
    EXPECT_EQ(screen->title(), "Layout");
    close();

    auto palette = paletteWith(4);
    open(palette);
    ASSERT_EQ(screen->boothView()->items().size(), 4u);
    for (const auto& cell : screen->boothView()->items()) {
        // Fully visible, so the drop-in has finished for every card.
        EXPECT_EQ(cell->alpha(), 1);
        EXPECT_TRUE(dynamic_cast<VeltoraChipView*>(cell->viewWithTag(LayoutViewController::kChipTag)));
    }
    auto first = places();
    close();
    open(palette);
    EXPECT_NE(places(), first) << "a palette without a file is arranged anew at each opening";
    // Holds after two openings and one closing, so none of them wrote anything.
    EXPECT_FALSE(fs::exists(screen->layoutFilePath()));
}

TEST_F(LayoutScreen, ADragWritesWhenItBeginsAndWhenItEndsAndTheArrangementComesBack) {
    auto palette = paletteWith(3);
    open(palette);
    BoothViewCell& moved = card(0);
    // On top, so that the finger finds it; that change is saved, and the file taken away again.
    screen->boothView()->bringSubviewToFront(&moved);
    // remove returns true only if there was a file, so this also proves that bringing the card to
    // the front was saved.
    ASSERT_TRUE(fs::remove(screen->layoutFilePath()));
    TouchInjector touch(*window);
    CGPoint p = onScreen(moved);
    touch.down(p);
    step(0.3);
    // Lifted and brought to the front: written once, before any move.
    auto begun = file();
    ASSERT_TRUE(begun && begun->size() == 3u);
    // The card now lies on top and so comes last in the board's list, yet its record is the first:
    // the file follows the palette's colour order, not the stacking order.
    EXPECT_EQ((*begun)[0]->originalTransformUnscaled, moved.layoutInfo()->originalTransformUnscaled);
    touch.move(CGPointMake(p.x + 40, p.y + 30));
    touch.up(CGPointMake(p.x + 40, p.y + 30));
    step(1);
    auto ended = file();
    ASSERT_TRUE(ended && ended->size() == 3u);
    // The resting transform takes up the finger's whole path of 40 across and 30 down; the
    // tolerance only covers float rounding.
    EXPECT_NEAR((*ended)[0]->originalTransformUnscaled.tx, (*begun)[0]->originalTransformUnscaled.tx + 40, 1e-3);
    EXPECT_NEAR((*ended)[0]->originalTransformUnscaled.ty, (*begun)[0]->originalTransformUnscaled.ty + 30, 1e-3);
    std::vector<Place> byColour;
    // Collected by colour, because the stacking order after reopening need not be the one left by
    // the drag.
    for (size_t i = 0; i < 3; ++i) byColour.push_back({card(i).layoutInfo()->originalTransformUnscaled, card(i).layoutInfo()->originalFrame});
    close();

    open(palette);
    for (size_t i = 0; i < 3; ++i) {
        // Exact equality is fair here, as the file keeps every float unchanged.
        EXPECT_EQ(card(i).layoutInfo()->originalTransformUnscaled, byColour[i].resting) << i;
        EXPECT_EQ(card(i).layoutInfo()->originalFrame, byColour[i].frame) << i;
        EXPECT_EQ(card(i).transform(), byColour[i].resting) << i;
    }
    // Gathering and closing keeps the arrangement from before it.
    screen->gatherItems();
    step(0.3);
    // Shows that gathering did change the record in memory; without that, finding the old places
    // after reopening would prove nothing.
    EXPECT_NE(card(1).layoutInfo()->originalTransformUnscaled, byColour[1].resting);
    close();
    open(palette);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(card(i).layoutInfo()->originalTransformUnscaled, byColour[i].resting) << i;
}

TEST_F(LayoutScreen, RecordsAreTakenByPositionAndTheFileFollowsThePalette) {
    auto palette = paletteWith(3);
    std::vector<BoothViewCellLayoutInfoRef> five;
    // The frames start at x = 0, 20, 40, 60 and 80, so each record can be recognised by its place.
    for (int i = 0; i < 5; ++i) five.push_back(std::make_shared<BoothViewCell>(CGRectMake(20.0f * float(i), 30, 86, 130))->layoutInfo());
    const fs::path path = layoutFilePathForPalette(palette->uuid());
    ASSERT_TRUE(writeLayoutFile(path, five));
    open(palette);
    // Three colours use the first three of five records; the surplus ones are ignored.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(card(i).layoutInfo()->originalFrame, five[i]->originalFrame) << i;
    drag(card(2), 10, 0);
    // The write after the drag holds one record per card, so the two surplus records are gone from
    // the file.
    ASSERT_EQ(file()->size(), 3u);
    close();

    auto full = paletteWith(5);
    // The opposite case: two records for five colours, so colours 2 to 4 get new cards of the
    // default size.
    ASSERT_TRUE(writeLayoutFile(layoutFilePathForPalette(full->uuid()), {five[0], five[1]}));
    open(full);
    EXPECT_EQ(card(0).layoutInfo()->originalFrame, five[0]->originalFrame);
    EXPECT_EQ(card(1).layoutInfo()->originalFrame, five[1]->originalFrame);
    EXPECT_EQ(card(2).layoutInfo()->originalFrame.size, BoothViewCell::defaultSize());
    drag(card(4), -10, 5);
    auto written = file();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 5u);
}

TEST_F(LayoutScreen, ADamagedFileGivesNewCardsAndStaysUntilTheNextChange) {
    auto palette = paletteWith(2);
    const fs::path path = layoutFilePathForPalette(palette->uuid());
    // Begins with the eight bytes that open a binary property list, followed by too little to be
    // one, so a look at the start alone would not reveal the damage.
    const std::vector<uint8_t> junk{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x01};
    ASSERT_TRUE(writeFileAtomically(path, junk));
    open(palette);
    EXPECT_EQ(screen->boothView()->items().size(), 2u);
    EXPECT_EQ(*readFile(path), junk);
    close();
    open(palette);
    // A second opening still finds the same bytes: neither showing new cards nor closing replaced
    // them.
    EXPECT_EQ(*readFile(path), junk);
    // The first real change replaces the damaged file with valid records for both cards.
    drag(card(1), 5, 25);
    auto written = file();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 2u);
}

TEST_F(LayoutScreen, ChoosingAPictureSetsTheBareFileNameAsTheBackground) {
    auto palette = paletteWith(1);
    open(palette);
    screen->changeBackground();
    step(0.5);
    // The screen's navigation controller is presented by root, and it in turn presents the picker,
    // so the two are reached one through the other.
    auto* nav = dynamic_cast<UINavigationController*>(root->modalViewController());
    ASSERT_TRUE(nav);
    auto* picker = dynamic_cast<CustomImagePickerController*>(nav->modalViewController());
    ASSERT_TRUE(picker);
    // Points into the picker, so it must not be used once the picture is chosen and the picker has
    // gone.
    ImageGridViewController* grid = &picker->grid();
    ASSERT_GE(grid->imagePaths().size(), 3u);
    const fs::path first = grid->imagePaths()[0];
    EXPECT_EQ(first.filename(), "background01.png");
    step(1);
    TouchInjector touch(*window);
    GridViewCell* cell = grid->gridView().cellForItemAtIndex(0);
    ASSERT_TRUE(cell);
    // The point is given within the cell and converted to window coordinates, so the tap hits
    // wherever the grid has placed that cell.
    touch.tap(cell->convertPointToView(CGPointMake(40, 40), nullptr));
    step(0.5);
    // The grid lists whole paths, but only the file name is kept, both in the palette and in the
    // user defaults.
    EXPECT_EQ(palette->backgroundImagePath(), "background01.png");
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("backgroundImagePath"), "background01.png");
    // The board has to show the very image object the palette now returns, without being opened
    // again.
    EXPECT_EQ(screen->boothView()->backgroundImage(), palette->backgroundImage());
    EXPECT_FALSE(nav->modalViewController()) << "the picker is gone";
}

}  // namespace
}  // namespace mv
