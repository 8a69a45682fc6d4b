// The main screen in the root tree the application delegate builds, on the stepped clock, with
// touches through the window: the tabs, the guide picker with the device-link server, the colour
// fly-in into the strip, received palettes, the layout setting and what survives a restart.
#include "app/myVELTORAAppDelegate.h"
#include "browsing/MVSearchController.h"
#include "colormodel/CLColor.h"
#include "colormodel/palettes/CLUserColor.h"
#include "devicelink/MVServer.h"
#include "mainscreen/UserPaletteController.h"
#include "onlinescreens/WEShareController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/network/MVSocket.h"
#include "platform/network/NetworkReachability.h"
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "settings/MVSettingsViewController.h"
#include "workspace/PaletteEmail.h"
#include "UITestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv {
namespace {

using test::TouchInjector;

// Converting to a null view gives window coordinates, which is what the touch injector is fed
// with.
CGPoint middleInWindow(UIView& view) {
    const CGRect r = view.convertRectToView(view.bounds(), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
}

// Whether something accepts a TCP connection on the loopback port.
bool accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On loopback a port without a listener refuses the connection at once, so the result of
    // connect serves as a yes or no answer.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// SetUp prepares the guides, the palettes and the server but does not build the screen. A test
// calls launch itself, so it can first fill palettes or write settings that the start has to pick
// up.
class MainScreen : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        guides = CLLibrary::veltoraFandecks();
        // Tests switch from guides[0] to guides[1], so a library with a single guide could not run
        // them.
        ASSERT_GE(guides.size(), 2u);
        palettes = CLUserLibrary::userLibraries();
        ASSERT_EQ(palettes.size(), 10u);
        server = std::make_shared<MVServer>(std::vector<std::string>{"device2device"});
        // The server is made known here but not started; the guide picker's test runs it itself.
        MVServer::setMainServer(server);
        // The address of the observer's int serves purely as an identity. The callback captures
        // the fixture, so TearDown removes it before the fixture goes away.
        NotificationCenter::defaultCenter().addObserver(observer, CLLibraryChangedNotification, nullptr,
                                                        [this](const Notification& n) {
            announced.push_back(std::static_pointer_cast<CLLibrary>(n.object));
        });
    }
    void TearDown() override {
        // Moves the stepped clock on by two seconds while the window and the server still exist,
        // so that animations a test left running can end first.
        step(2);
        NotificationCenter::defaultCenter().removeObserver(observer.get());
        server->stop();
        MVServer::setMainServer(nullptr);
        UITest::TearDown();
    }

    // The root tree as a launch builds it, in a new window.
    void launch() {
        // May be called again within a test to stand for a restart: the delegate, the window and
        // the finger are made anew, while the stored settings and the user's palettes carry over.
        delegate = std::make_shared<myVELTORAAppDelegate>();
        window = std::make_shared<UIWindow>();
        window->setRootViewController(delegate->revealController());
        window->makeKeyAndVisible();
        finger.emplace(*window);
        turn();
        // Layout is forced here because tests compute touch points from view frames right after
        // launch.
        window->layoutIfNeeded();
        screen = delegate->viewController();
        strip = delegate->userPalettesViewController();
    }
    // The clock does not move after the finger lifts, so a caller can look at the very first
    // moment of what the tap started. Callers that want the end of it step on themselves.
    void tap(CGPoint p) {
        finger->down(p);
        step(0.2);
        finger->up(p);
    }
    void tapSegment(int index) {
        auto& control = *screen->segmentControl();
        const CGRect r = control.convertRectToView(control.bounds(), nullptr);
        // The control is taken as three equal segments and the tap goes to the middle of one: for
        // index 1 in a control 300 wide, 300 * 1.5 / 3 = 150 from its left edge.
        tap({r.origin.x + r.size.width * (float(index) + 0.5f) / 3, CGRectGetMidY(r)});
        step(0.5);
    }
    void tapItem(const std::shared_ptr<UIBarButtonItem>& item) {
        ASSERT_TRUE(item && item->view());
        tap(middleInWindow(*item->view()));
        step(0.5);
    }
    const std::shared_ptr<UINavigationItem>& bar() { return screen->navigationItem(); }

    // The guide browser's page in the middle flipped open; its centred chip, once it shows.
    UIView* openCentredPage() {
        auto flow = screen->classicViewController()->flowView();
        auto item = flow->itemAtIndex(flow->selectedItemIndex());
        if (!item) return nullptr;
        // The tap lands 40 points below the top of the selected card, half-way across it. The 1.5
        // seconds that follow let the page open, after which focusRow gives the row of chips.
        tap(item->convertPointToView(CGPointMake(item->bounds().size.width / 2, 40), nullptr));
        step(1.5);
        UIPagingScrollView* row = screen->classicViewController()->focusRow();
        // The result is null when no page opened, so callers assert it before use. It points into
        // the row and should not be used once the page has closed.
        return row ? row->viewForPageAtIndex(row->selectedPageIndex()) : nullptr;
    }
    CLColorRef centredColor() {
        UIPagingScrollView* row = screen->classicViewController()->focusRow();
        // The row's page index is also the index into the page's colours, so this is the colour of
        // the chip that openCentredPage returns.
        return row ? (*screen->classicViewController()->focusPageColors())[row->selectedPageIndex()] : nullptr;
    }
    // Wraps a colour of the first guide, by its place in book order, as a new palette entry. It
    // needs the guides that SetUp loads, not a launched screen.
    std::shared_ptr<CLUserColor> entry(unsigned position) const {
        auto e = std::make_shared<CLUserColor>();
        e->setColor(guides[0]->colorInBookOrderAtIndex(position));
        return e;
    }

    std::vector<std::shared_ptr<CLLibrary>> guides;
    std::vector<CLUserLibrary::Ref> palettes;
    std::shared_ptr<MVServer> server;
    std::shared_ptr<myVELTORAAppDelegate> delegate;
    std::shared_ptr<UIWindow> window;
    // Optional because the injector is bound to a window, and there is none before launch.
    std::optional<TouchInjector> finger;
    std::shared_ptr<UserPaletteController> screen;
    std::shared_ptr<MVUserPalettesViewController> strip;
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    std::vector<std::shared_ptr<CLLibrary>> announced;
};

TEST_F(MainScreen, TabsAreMadeWhenFirstShownAndTheBarFollowsTheTab) {
    launch();
    // A first start: the first guide, the guide browser, the fan.
    EXPECT_EQ(screen->fandeck(), guides[0]);
    // The start itself announces the first guide, exactly once. Tests that watch for a later
    // change clear this list first.
    EXPECT_EQ(announced, (std::vector<std::shared_ptr<CLLibrary>>{guides[0]}));
    EXPECT_EQ(screen->contentViewController(), screen->classicViewController());
    EXPECT_EQ(screen->classicViewController()->library(), guides[0]);
    EXPECT_EQ(screen->classicViewController()->flowView()->layoutType(), MVFlowViewLayoutTypeFan);
    EXPECT_EQ(screen->childViewControllers().size(), 1u);
    EXPECT_EQ(screen->classicViewController()->view()->superview(), screen->transitionView().get());
    EXPECT_EQ(screen->transitionView()->bounds().size, CGSizeMake(320, 460 - 88 - 97));
    EXPECT_EQ(bar()->titleView(), screen->segmentControl());
    EXPECT_EQ(bar()->title(), "Fandeck");
    ASSERT_TRUE(bar()->leftBarButtonItem() && bar()->rightBarButtonItem());
    EXPECT_EQ(bar()->rightBarButtonItem()->systemItem(), UIBarButtonSystemItem::Search);
    // The bottom bar shows the strip's items.
    EXPECT_EQ(screen->toolbarItems(), strip->toolbarItems());
    // Kept to show after the round of tabs that coming back finds this browser again and not a new
    // one.
    const auto classic = screen->classicViewController();

    // The tab is fetched through a function so that it is asked for after the tap, on the screen
    // as it then is. The order 1, 2, 0 starts from tab 0, so each tap really changes the tab and
    // the last returns to the browser.
    struct Row {
        int segment;
        std::shared_ptr<UIChooserViewController> (*tab)(UserPaletteController&);
        const char* title;
    } rows[] = {
        {1, [](UserPaletteController& s) -> std::shared_ptr<UIChooserViewController> { return s.imageViewController(); }, "Image"},
        {2, [](UserPaletteController& s) -> std::shared_ptr<UIChooserViewController> { return s.tintoraViewController(); }, "Image"},
        {0, [](UserPaletteController& s) -> std::shared_ptr<UIChooserViewController> { return s.classicViewController(); }, "Fandeck"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.segment);
        tapSegment(row.segment);
        auto tab = row.tab(*screen);
        EXPECT_EQ(screen->segmentControl()->selectedSegmentIndex(), row.segment);
        EXPECT_EQ(screen->contentViewController(), tab);
        EXPECT_EQ(tab->library(), guides[0]);
        // One child at a time: the tab that was left must have been taken out of the screen, not
        // just covered.
        ASSERT_EQ(screen->childViewControllers().size(), 1u);
        EXPECT_EQ(screen->childViewControllers()[0], tab);
        EXPECT_EQ(tab->view()->superview(), screen->transitionView().get());
        EXPECT_EQ(tab->view()->frame(), screen->transitionView()->bounds());
        EXPECT_EQ(bar()->title(), row.title);
        // Opens the settings file with a separate object, so this sees what was stored in the file
        // and not just the shared object's memory.
        EXPECT_EQ(UserDefaults(userDefaultsFile()).integerForKey(kListTypeDefaultsKey), row.segment);
    }
    // The same browser as before; the device tab showed its edit button.
    EXPECT_EQ(screen->classicViewController(), classic);
    tapSegment(2);
    EXPECT_EQ(bar()->rightBarButtonItem(), screen->tintoraViewController()->editButtonItem());
    tapSegment(1);
    EXPECT_EQ(bar()->rightBarButtonItem()->systemItem(), UIBarButtonSystemItem::Camera);

    // The delegate's calls reach the screen: the device tab, and its device.
    delegate->mainScreen()->showTabAtIndex(kTintoraTabIndex);
    EXPECT_EQ(screen->contentViewController(), screen->tintoraViewController());
    EXPECT_EQ(delegate->mainScreen()->fandeck(), guides[0]);
    // Passing no device must be accepted and leave the device tab without one.
    delegate->mainScreen()->setMeasuringDevice(nullptr);
    EXPECT_FALSE(screen->tintoraViewController()->device());
}

TEST_F(MainScreen, TheGuidePickerKeepsTheServerUnreachableAndTheSameGuideChangesNothing) {
    launch();
    server->run();
    ASSERT_TRUE(server->serverSocket());
    const uint16_t port = server->serverSocket()->localPort();
    ASSERT_TRUE(accepts(port));
    auto& defaults = UserDefaults::standardUserDefaults();
    // What a change would touch: the stored name, the guides' caches, the announcement.
    defaults.removeObjectForKey(kLibraryDefaultsKey);
    announced.clear();
    // Kept to compare references, not colour values: a guide that purges its cache makes the
    // colour again, and the new reference differs from this one.
    const CLColorRef cached = guides[1]->colorInBookOrderAtIndex(5);
    auto reveal = delegate->revealController();

    // Goes once through the picker: open it, check that the port is closed meanwhile, choose the
    // guide's row, press Done, and check that the server listens again.
    auto pick = [&](const std::shared_ptr<CLLibrary>& guide) {
        tapItem(bar()->leftBarButtonItem());
        auto* navigation = dynamic_cast<UINavigationController*>(reveal->modalViewController());
        ASSERT_TRUE(navigation);
        auto* picker = dynamic_cast<FandeckPickerController*>(navigation->topViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->librarySelection(), screen->fandeck());
        EXPECT_FALSE(server->serverSocket());
        EXPECT_FALSE(accepts(port));
        EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyle::Default);
        // The guide's row, then Done.
        auto table = picker->tableView();
        // The picker lists the guides in the order of the guides vector in section 0, so the place
        // in the vector is the row.
        const int64_t index = std::find(guides.begin(), guides.end(), guide) - guides.begin();
        const CGRect row = table->rectForRowAtIndexPath({0, index});
        tap(table->convertPointToView(CGPointMake(100, CGRectGetMidY(row)), nullptr));
        step(0.5);
        tapItem(picker->navigationItem()->rightBarButtonItem());
        step(0.5);
        EXPECT_FALSE(reveal->modalViewController());
        ASSERT_TRUE(server->serverSocket());
        // The port is read from the new socket because a restarted server may listen on a
        // different one.
        EXPECT_TRUE(accepts(server->serverSocket()->localPort()));
    };

    // Choosing the current guide again must leave the announcement list, the stored name and the
    // cache of the other guide as they were.
    pick(guides[0]);
    EXPECT_EQ(screen->fandeck(), guides[0]);
    EXPECT_TRUE(announced.empty());
    EXPECT_TRUE(defaults.objectForKey(kLibraryDefaultsKey).isNull());
    EXPECT_EQ(guides[1]->colorInBookOrderAtIndex(5), cached);  // nothing purged

    // Read before the change, as the reference that the purge of guides[0] must make outdated.
    const auto left = guides[0]->colorInBookOrderAtIndex(5);
    pick(guides[1]);
    EXPECT_EQ(screen->fandeck(), guides[1]);
    EXPECT_EQ(announced, (std::vector<std::shared_ptr<CLLibrary>>{guides[1]}));
    EXPECT_EQ(defaults.stringForKey(kLibraryDefaultsKey), guides[1]->name());
    EXPECT_NE(guides[0]->colorInBookOrderAtIndex(5), left);  // the guide left is purged
    EXPECT_EQ(guides[1]->colorInBookOrderAtIndex(5), cached);  // the one chosen keeps what it read
    EXPECT_EQ(screen->classicViewController()->library(), guides[1]);
    // The browser has one item more than the guide has pages.
    EXPECT_EQ(screen->classicViewController()->flowView()->numberOfItems(), guides[1]->numberOfPages() + 1);

    // Cancel leaves the guide and runs the server again.
    tapItem(bar()->leftBarButtonItem());
    auto* navigation = dynamic_cast<UINavigationController*>(reveal->modalViewController());
    ASSERT_TRUE(navigation);
    tapItem(navigation->topViewController()->navigationItem()->leftBarButtonItem());
    EXPECT_FALSE(reveal->modalViewController());
    EXPECT_EQ(screen->fandeck(), guides[1]);
    EXPECT_TRUE(server->serverSocket());
}

TEST_F(MainScreen, APickedColourFliesIntoSlotZeroOfAnEmptyPaletteAndItsChipThenWiggles) {
    launch();
    ASSERT_TRUE(palettes[0]->userColors().empty());
    UIView* chip = openCentredPage();
    ASSERT_TRUE(chip);
    step(1);
    // The colour is read before the tap, because the tap closes the page and centredColor would
    // then return null.
    const CLColorRef picked = centredColor();
    // The target place is worked out beforehand, while the palette is still empty and has no chip
    // to measure: place 0 in a list of one.
    const CGRect slot = strip->currentColorListView()->convertRectToView(
        strip->currentColorListView()->frameForColorViewAtIndex(0, 1, 5), nullptr);
    // The flying picture is added straight to the window, so one more subview shows that a flight
    // began, and the last subview is that picture.
    const size_t windowViews = window->subviews().size();
    tap(middleInWindow(*chip));
    // Added at once; its chip is laid in unseen while the picture flies.
    ASSERT_EQ(palettes[0]->userColors().size(), 1u);
    EXPECT_EQ(palettes[0]->colorAtIndex(0), picked);
    ASSERT_EQ(window->subviews().size(), windowViews + 1);
    auto flying = window->subviews().back();
    // The layer's own position is already the end of the flight; the point on the way has to be
    // read from presentation(), as is done further down.
    EXPECT_EQ(flying->layer()->position(), CGPointMake(CGRectGetMidX(slot), CGRectGetMidY(slot)));
    auto list = strip->currentColorListView();
    ASSERT_EQ(list->colorViews().size(), 1u);
    // The chip is in the list from the start but fully transparent, so the colour is not seen in
    // two places while the picture flies.
    CLColorView& newChip = list->colorViewForColorAtIndex(0);
    EXPECT_EQ(newChip.alpha(), 0.0f);
    // Half-way it swings out above and to the left of the slot, smaller.
    step(0.25);
    const LayerState middle = flying->layer()->presentation();
    EXPECT_LT(middle.position.x, CGRectGetMidX(slot) - 40);
    EXPECT_LT(middle.position.y, CGRectGetMidY(slot) - 40);
    EXPECT_LT(middle.transform.m11, 0.9f);
    EXPECT_EQ(newChip.alpha(), 0.0f);
    // After 0.5 s it has landed: the picture is gone, the chip shows in the slot and wiggles.
    step(0.2499);
    EXPECT_EQ(flying->superview(), window.get());
    step(0.0002);
    EXPECT_FALSE(flying->superview());
    EXPECT_EQ(newChip.alpha(), 1.0f);
    EXPECT_TRUE(newChip.layer()->animationForKey("wiggle"));
    step(1);
    // Compared after a further second, when the wiggle no longer moves the chip; it must lie
    // exactly in the place computed before the tap.
    EXPECT_EQ(newChip.convertRectToView(newChip.bounds(), nullptr), slot);
    // The page closed, the browser's bar is back.
    EXPECT_FALSE(screen->classicViewController()->focusRow());
    EXPECT_EQ(bar()->titleView(), screen->segmentControl());
}

TEST_F(MainScreen, AFullPaletteRefusesThePickedColour) {
    // Five entries fill a palette. They are added before launch, so the strip starts with them.
    for (unsigned i = 0; i < 5; ++i) palettes[0]->addUserColor(entry(30 + i));
    launch();
    UIView* chip = openCentredPage();
    ASSERT_TRUE(chip);
    step(1);
    const size_t windowViews = window->subviews().size();
    tap(middleInWindow(*chip));
    EXPECT_EQ(palettes[0]->userColors().size(), 5u);
    // No picture was added to the window, so no flight began. The refusal shows as a wiggle of the
    // tapped chip itself.
    EXPECT_EQ(window->subviews().size(), windowViews);
    EXPECT_TRUE(chip->layer()->animationForKey("wiggle"));
    step(1);
    EXPECT_TRUE(screen->classicViewController()->focusRow());  // the page stays open
}

TEST_F(MainScreen, AColourAddedWithoutAPickFliesFromTheWholeWindowUnlessThePaletteIsFull) {
    for (unsigned i = 0; i < 3; ++i) palettes[0]->addUserColor(entry(30 + i));
    launch();
    const CLColorRef color = guides[0]->colorInBookOrderAtIndex(40);
    // The palette holds three colours, so the new one goes to place 3 in a list of four.
    const CGRect slot = strip->currentColorListView()->convertRectToView(
        strip->currentColorListView()->frameForColorViewAtIndex(3, 4, 5), nullptr);
    const size_t windowViews = window->subviews().size();
    screen->addColor(color);
    ASSERT_EQ(palettes[0]->userColors().size(), 4u);
    ASSERT_TRUE(palettes[0]->colorAtIndex(3));
    // Compared with isEqual, so the entry has to hold an equal colour, not necessarily the same
    // object as the one passed in.
    EXPECT_TRUE(palettes[0]->colorAtIndex(3)->isEqual(color.get()));
    ASSERT_EQ(window->subviews().size(), windowViews + 1);
    auto flying = window->subviews().back();
    // No chip was tapped to start from, so the picture has the size of the whole window.
    EXPECT_EQ(flying->bounds().size, window->bounds().size);
    EXPECT_EQ(flying->layer()->position(), CGPointMake(CGRectGetMidX(slot), CGRectGetMidY(slot)));
    step(1);
    EXPECT_FALSE(flying->superview());
    EXPECT_EQ(strip->currentColorListView()->colorViewForColorAtIndex(3).alpha(), 1.0f);

    // Fills the last free place, so the call that follows must change neither the palette nor the
    // window's subviews.
    palettes[0]->addUserColor(entry(41));
    screen->addColor(color);
    EXPECT_EQ(palettes[0]->userColors().size(), 5u);
    EXPECT_EQ(window->subviews().size(), windowViews);
}

TEST_F(MainScreen, AReceivedPaletteReplacesTheCurrentOneAndOneWithAPhotoShowsThePhotoTab) {
    palettes[2]->addUserColor(entry(1));
    launch();
    delegate->mainScreen()->selectUserPaletteAtIndex(2);
    ASSERT_EQ(strip->userPalette(), palettes[2]);
    // Palette 0 is empty and palette 2 is current. The replacement below must therefore go by the
    // selection and not by the first free palette.
    ASSERT_EQ(delegate->mainScreen()->firstEmptyUserPaletteIndex(), 0u);

    // Without a photo: the colours and name come, the tab stays. A palette holding more entries
    // than a palette can brings its first five.
    auto received = CLUserLibrary::create();
    received->setName("From afar");
    std::vector<std::shared_ptr<CLUserColor>> seven;
    for (unsigned i = 0; i < 7; ++i) seven.push_back(entry(100 + i));
    received->setUserColors(seven);
    delegate->mainScreen()->replaceCurrentPaletteWithPalette(received);
    EXPECT_EQ(palettes[2]->name(), "From afar");
    ASSERT_EQ(palettes[2]->userColors().size(), 5u);
    // Compares the pointers: the palette takes over the received entries themselves, in their
    // order. Entries 5 and 6 are left out.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(palettes[2]->userColors()[i], seven[i]);
    EXPECT_FALSE(palettes[2]->extractionImage());
    EXPECT_EQ(strip->currentColorListView()->colorViews().size(), 5u);
    EXPECT_EQ(screen->contentViewController(), screen->classicViewController());

    // With a photo: fitted into 320 points, and the photo tab shows it.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(640, 480), true, 1);
    UIGraphicsGetCurrentContext()->setFillColor(QColor(204, 51, 26));
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 640, 480));
    auto photo = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto withPhoto = CLUserLibrary::create();
    withPhoto->setUserColors({entry(7)});
    withPhoto->setExtractionImage(photo);
    delegate->mainScreen()->replaceCurrentPaletteWithPalette(withPhoto);
    ASSERT_TRUE(palettes[2]->extractionImage());
    EXPECT_EQ(palettes[2]->extractionImage()->size(), CGSizeMake(320, 240));
    // The one received colour replaces the five from before; adding it to them would have been
    // refused or given more.
    EXPECT_EQ(palettes[2]->userColors().size(), 1u);
    EXPECT_EQ(screen->segmentControl()->selectedSegmentIndex(), int(UserPaletteTabImage));
    EXPECT_EQ(screen->contentViewController(), screen->imageViewController());
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(kListTypeDefaultsKey), int64_t(UserPaletteTabImage));

    // The photo tab shows that photo at its size, on screen, and again after a trip to another tab.
    auto photoShown = [&] {
        // Checks the photo twice over: the view must hold the palette's image at the right size,
        // and a pixel at its middle in the rendered window must have the photo's colour, so that a
        // covered or misplaced view fails.
        const auto& imageView = screen->imageViewController()->imageExtractionView()->colorSelectionImageView();
        EXPECT_EQ(imageView->image(), palettes[2]->extractionImage());
        EXPECT_EQ(imageView->frame().size, CGSizeMake(320, 240));
        const CGRect inWindow = imageView->convertRectToView(imageView->bounds(), nullptr);
        const QColor seen = test::pixelAt(window->renderImage(2), {CGRectGetMidX(inWindow), CGRectGetMidY(inWindow)});
        EXPECT_TRUE(test::near(seen, QColor(204, 51, 26), 8)) << seen.name().toStdString();
    };
    // The new tab reads the photo with the current guide first, behind its progress panel.
    ASSERT_TRUE(QTest::qWaitFor([] { return !UIApplication::sharedApplication().isIgnoringInteractionEvents(); }, 30000));
    step(0.5);
    {
        SCOPED_TRACE("received");
        photoShown();
    }
    tapSegment(UserPaletteTabFandeck);
    tapSegment(UserPaletteTabImage);
    ASSERT_EQ(screen->contentViewController(), screen->imageViewController());
    SCOPED_TRACE("back on the photo tab");
    photoShown();
}

// A guide chosen before the photo tab was ever shown is the one the tab reads the palette's photo
// with when it first shows.
TEST_F(MainScreen, ThePhotoTabFirstShownReadsThePhotoWithTheGuideChosenBefore) {
    launch();
    const auto palette = strip->userPalette();
    ASSERT_TRUE(palette);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(200, 100), true, 1);
    UIGraphicsGetCurrentContext()->setFillColor(QColor(40, 70, 190));
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 200, 100));
    palette->setExtractionImage(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();
    // Gives the palette colours from the first guide to begin with. If the tab kept them instead
    // of reading the photo again, the guide identifiers checked at the end would be wrong.
    palette->setExtractedColors(CLLibrary::bestMatchingColorsInLibrary(guides[0], 40, 70, 190, 5));

    // The guide changes while the photo tab has not been shown yet, so the tab has to take the
    // guide over when it first appears.
    screen->setFandeck(guides[1]);
    tapSegment(UserPaletteTabImage);
    ASSERT_EQ(screen->contentViewController(), screen->imageViewController());
    ASSERT_TRUE(QTest::qWaitFor([] { return !UIApplication::sharedApplication().isIgnoringInteractionEvents(); }, 30000));
    step(0.5);
    const CLColorList extracted = palette->extractedColors();
    ASSERT_FALSE(extracted.empty());
    for (const auto& color : extracted) EXPECT_EQ(color->veltoraFandeckIdentifier, guides[1]->identifier());
    // The view and the palette must agree: the colours just read are both stored and displayed.
    EXPECT_EQ(screen->imageViewController()->imageExtractionView()->colors(), extracted);
}

// The palette's photo goes into the e-mail and to the share screen while the photo tab shows,
// and only then; the strip's sheet is worked through the window under each tab.
TEST_F(MainScreen, ThePalettePhotoIsSharedOnlyWhileThePhotoTabShows) {
    // A stand-in for the desktop's xdg-email on the PATH, so that mail can be written.
    const auto bin = dataRootDirectory() / "bin";
    std::filesystem::create_directories(bin);
    // The script does nothing but succeed; it has to exist for the e-mail action to open the
    // composer. The old PATH stays behind it, so other programs are still found.
    std::ofstream(bin / "xdg-email") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    // Sets the network state by hand so that the share action does not depend on the computer's
    // connection. The end of the test takes the setting back.
    NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, false});
    launch();
    const auto palette = strip->userPalette();
    ASSERT_TRUE(palette);
    palette->addUserColor(entry(20));
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(200, 100), true, 1);
    UIGraphicsGetCurrentContext()->setFillColor(QColor(40, 70, 190));
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 200, 100));
    palette->setExtractionImage(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();

    const auto topPanel = [] {
        auto panels = AlertPanel::visiblePanels();
        // The last visible panel is the one on top, and null means that no panel is open.
        return panels.empty() ? nullptr : panels.back();
    };
    const auto press = [&](const std::shared_ptr<AlertPanel>& panel, int index) {
        ASSERT_TRUE(panel && panel->buttonAtIndex(index));
        tap(middleInWindow(*panel->buttonAtIndex(index)));
        step(1);
    };
    const auto pressInSheet = [&](int row) {
        // The toolbar's last item opens the strip's sheet. The action constants passed as row are
        // used directly as button indices in it.
        tapItem(delegate->insertController()->toolbar()->items().back());
        auto sheet = std::dynamic_pointer_cast<UIActionSheet>(topPanel());
        ASSERT_TRUE(sheet);
        press(sheet, row);
    };
    for (int tab : {UserPaletteTabFandeck, UserPaletteTabImage, UserPaletteTabTintora}) {
        SCOPED_TRACE(tab);
        const bool shared = tab == UserPaletteTabImage;
        tapSegment(tab);
        // Showing the photo tab starts a reading that blocks touches; without the wait the tap on
        // the toolbar could go nowhere.
        ASSERT_TRUE(QTest::qWaitFor([] { return !UIApplication::sharedApplication().isIgnoringInteractionEvents(); }, 30000))
            << "waited for the tab to take touches again";
        step(0.5);
        EXPECT_EQ(strip->_shouldShareImage(), shared);

        pressInSheet(MVPaletteActionEmail);
        auto* composer = dynamic_cast<MFMailComposeViewController*>(delegate->revealController()->modalViewController());
        ASSERT_TRUE(composer);
        const std::string& body = composer->message().body;
        // Comparing with shared checks both directions: the picture and the text about extracted
        // colours must be there on the photo tab and absent on the other two.
        EXPECT_EQ(body.find("<img src=\"data:image/jpg;base64,") != std::string::npos, shared);
        EXPECT_EQ(body.find(kPaletteEmailExtractedText) != std::string::npos, shared);
        auto choices = topPanel();
        ASSERT_TRUE(choices);
        // The composer comes up with a panel of choices above it, and cancelling that panel must
        // close the composer as well. The body is a reference into the composer, so it is read
        // before this.
        press(choices, choices->cancelButtonIndex());
        EXPECT_FALSE(delegate->revealController()->modalViewController());

        pressInSheet(MVPaletteActionShare);
        auto* shown = dynamic_cast<UINavigationController*>(delegate->revealController()->modalViewController());
        ASSERT_TRUE(shown);
        auto* share = dynamic_cast<WEShareController*>(shown->viewControllers().front().get());
        ASSERT_TRUE(share);
        EXPECT_EQ(share->shareImage(), shared);
        // The share screen is closed before the next round, which needs the main screen uncovered
        // to tap its tabs.
        share->_dismiss();
        step(1);
        EXPECT_FALSE(delegate->revealController()->modalViewController());
    }
    NetworkReachability::simulateNetworkState(std::nullopt);
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(MainScreen, TheBrowserTakesTheCarouselSettingWhenTheScreenIsAboutToShow) {
    launch();
    auto flow = screen->classicViewController()->flowView();
    ASSERT_EQ(flow->layoutType(), MVFlowViewLayoutTypeFan);
    // The settings screen changes the setting while it covers the main screen.
    auto reveal = delegate->revealController();
    // The browser starts as a fan, so the first round changes it to the carousel and the second
    // changes it back; both directions are covered.
    for (bool carousel : {true, false}) {
        SCOPED_TRACE(carousel);
        reveal->presentModalViewController(std::make_shared<UIViewController>(), false);
        UserDefaults::standardUserDefaults().setBool(carousel, kCarouselInPortraitKey);
        // The old layout must still be in place here. It shows that the change made after the
        // cover is lifted comes from the screen appearing, not from writing the setting.
        EXPECT_NE(flow->layoutType(), carousel ? MVFlowViewLayoutTypeCarousel : MVFlowViewLayoutTypeFan);
        reveal->dismissModalViewControllerAnimated(false);
        step(0.5);
        EXPECT_EQ(flow->layoutType(), carousel ? MVFlowViewLayoutTypeCarousel : MVFlowViewLayoutTypeFan);
        EXPECT_EQ(flow->numberOfItems(), guides[0]->numberOfPages() + 1);
    }
}

// A browser first shown after the screen appeared (the photo tab was the last one) takes the
// setting too, rather than keeping the fan it starts with.
TEST_F(MainScreen, ABrowserFirstShownLaterTakesTheCarouselSetting) {
    // Both settings are written before launch, so the screen starts on the photo tab and the
    // browser's view is not loaded yet.
    UserDefaults::standardUserDefaults().setInteger(UserPaletteTabImage, kListTypeDefaultsKey);
    UserDefaults::standardUserDefaults().setBool(true, kCarouselInPortraitKey);
    launch();
    ASSERT_EQ(screen->contentViewController(), screen->imageViewController());
    ASSERT_FALSE(screen->classicViewController()->isViewLoaded());
    tapSegment(0);
    EXPECT_EQ(screen->classicViewController()->flowView()->layoutType(), MVFlowViewLayoutTypeCarousel);
}

TEST_F(MainScreen, TheTabAndTheGuideSurviveARestart) {
    launch();
    tapSegment(2);
    screen->setFandeck(guides[1]);
    // The application writes its settings when it ends.
    delegate->applicationWillTerminate(UIApplication::sharedApplication());
    // Read through a new object on the settings file, before the second launch, to show that the
    // values were written and not just kept in memory.
    UserDefaults stored(userDefaultsFile());
    EXPECT_EQ(stored.integerForKey(kListTypeDefaultsKey), 2);
    EXPECT_EQ(stored.stringForKey(kLibraryDefaultsKey), guides[1]->name());

    launch();
    EXPECT_EQ(screen->segmentControl()->selectedSegmentIndex(), 2);
    EXPECT_EQ(screen->contentViewController(), screen->tintoraViewController());
    EXPECT_EQ(screen->fandeck(), guides[1]);
    EXPECT_EQ(screen->tintoraViewController()->library(), guides[1]);

    // A guide no longer shipped and a tab that does not exist start on the first guide's browser.
    UserDefaults::standardUserDefaults().setObject(Value("Retired Guide"), kLibraryDefaultsKey);
    UserDefaults::standardUserDefaults().setInteger(7, kListTypeDefaultsKey);
    launch();
    EXPECT_EQ(screen->fandeck(), guides[0]);
    EXPECT_EQ(screen->segmentControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(screen->contentViewController(), screen->classicViewController());
}

// Tab 0 as the window shows it, in the fan and in the carousel: the bar with the selected tab, the
// guide's cards in the layout the setting names, the strip below.
TEST_F(MainScreen, TheGuideBrowserTabShowsTheFanOrTheCarouselWithTheStripBelow) {
    // One point in the window with the colour expected there in either layout. The first two
    // points lie on the bar and look the same in both; the other three tell the fan from the
    // carousel.
    struct Probe {
        CGPoint at;
        QColor fan, carousel;
    };
    const QColor background(48, 52, 58);
    const Probe probes[] = {
        {{70, 36}, QColor(102, 102, 102), QColor(102, 102, 102)},  // the selected segment, tinted white 0.4
        {{160, 36}, Qt::white, Qt::white},                         // the next segment
        {{137, 250}, QColor(254, 254, 254), QColor(46, 50, 56)},   // where the fan's cards meet
        {{30, 120}, background, QColor(226, 201, 198)},            // the carousel's leftmost card
        {{20, 280}, background, QColor(78, 56, 69)},               // its reflection
    };
    for (bool carousel : {false, true}) {
        SCOPED_TRACE(carousel ? "carousel" : "fan");
        // The setting is written before launch, so each round builds a new screen that starts in
        // the layout under test.
        UserDefaults::standardUserDefaults().setBool(carousel, kCarouselInPortraitKey);
        launch();
        step(2);
        const QImage shot = window->renderImage(2);
        for (const Probe& probe : probes) {
            const QColor seen = test::pixelAt(shot, probe.at);
            EXPECT_TRUE(test::near(seen, carousel ? probe.carousel : probe.fan, 6))
                << probe.at.x << "," << probe.at.y << " shows " << seen.name().toStdString();
        }
        // The strip under the browser: the first of its ten page dots is the current one.
        EXPECT_TRUE(test::near(test::pixelAt(shot, {88, 430}), QColor(222, 222, 222), 6));
        EXPECT_TRUE(test::near(test::pixelAt(shot, {104, 430}), QColor(97, 98, 102), 6));
        if (!carousel) continue;
        // The middle card is the selected page: its stripes are that page's colours.
        auto chooser = screen->classicViewController();
        // Browser items and guide pages are counted differently, so the selected item's index has
        // to be translated before the page's colours are looked up.
        const unsigned page = chooser->realIndexForFlowViewIndex(chooser->flowView()->selectedItemIndex());
        const QColor middle = test::pixelAt(shot, {157, 170});
        bool found = false;
        // A place on the page may hold no colour, so null entries are skipped. One stripe close to
        // the sampled pixel is enough, since the point may fall on whichever stripe lies there.
        for (const auto& colour : guides[0]->displayColorsInBookOrderForPageAtIndex(int(page)))
            found |= colour && test::near(colour->qColor(), middle, 8);
        EXPECT_TRUE(found) << middle.name().toStdString();
    }
}

TEST_F(MainScreen, TheSearchOpensInTheRevealPanelOnTheCurrentGuide) {
    launch();
    // The guide is changed first, so a search that simply opened on the first guide would be
    // caught.
    screen->setFandeck(guides[1]);
    tapItem(bar()->rightBarButtonItem());
    auto reveal = delegate->revealController();
    // This shared pointer also keeps the search controller alive through closing and reopening the
    // panel, since search is a plain pointer used until the end.
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(reveal->revealViewController());
    ASSERT_TRUE(navigation);
    auto* search = dynamic_cast<MVSearchController*>(navigation->topViewController());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->library(), guides[1]);
    EXPECT_TRUE(reveal->viewIsRevealed());

    // Return searches and the field keeps the keyboard for the next search.
    step(1);
    ASSERT_TRUE(search->searchBar()->isEditing());
    for (char c : std::string("red")) QTest::keyClick(window->hostWindow(), c);
    QTest::keyClick(window->hostWindow(), Qt::Key_Return);
    EXPECT_TRUE(search->searchBar()->isEditing());
    // The typed letter must join the text, giving "reda": Return neither cleared the field nor
    // took the keyboard from it.
    QTest::keyClick(window->hostWindow(), Qt::Key_A);
    EXPECT_EQ(search->searchBar()->text(), "reda");
    // Escape closes the panel as Cancel does, with the keyboard in the field or not.
    QTest::keyClick(window->hostWindow(), Qt::Key_Escape);
    step(1);
    EXPECT_FALSE(reveal->viewIsRevealed());
    tapItem(bar()->rightBarButtonItem());
    step(1);
    ASSERT_TRUE(reveal->viewIsRevealed());
    // Takes the keyboard out of the field, so that this Escape has to reach the panel without the
    // search field handling it.
    search->searchBar()->resignFirstResponder();
    QTest::keyClick(window->hostWindow(), Qt::Key_Escape);
    step(1);
    EXPECT_FALSE(reveal->viewIsRevealed());
}

}  // namespace
}  // namespace mv
