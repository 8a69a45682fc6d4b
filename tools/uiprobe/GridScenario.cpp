/*
 * Shows sixty coloured cells in a collection view and works them with injected touches and data
 * edits, saving pictures along the way. The stepped clock moves on only in advance, which also
 * runs the main loop, so a picture falls at the same clock time in every run. Each edit changes
 * items first and then tells the grid, which reads them back through the data source methods.
 */
#include "GridScenario.h"

#include "collectionview/GRCollectionViewFlowLayout.h"
#include "platform/foundation/RunLoop.h"

#include <QDir>

#include <cstdio>

namespace mv::probe {

namespace {

constexpr double kFrame = 1.0 / 60;

}  // namespace

std::shared_ptr<GridScreen> GridScreen::make() {
    auto screen = std::make_shared<GridScreen>();
    screen->clock_ = std::make_shared<SteppedClock>(Date{1000});
    // Installed before the window and grid exist, so whatever reads the current clock during
    // set-up already gets stepped time.
    Clock::setCurrent(screen->clock_);
    for (int64_t i = 0; i < 60; ++i) screen->items.push_back(i);
    screen->window = std::make_shared<UIWindow>();
    screen->window->setFrame(CGRectMake(0, 0, 320, 480));
    screen->window->setBackgroundColor(UIColor::colorWithWhite(1, 1));
    auto layout = std::make_shared<GRCollectionViewFlowLayout>();
    // Four cells and three gaps take 4 * 73 + 3 * 4 = 304 of the 306 points between the insets, so
    // a row holds four.
    layout->itemSize = {73, 73};
    layout->sectionInset = {7, 7, 7, 7};
    layout->minimumInteritemSpacing = 4;
    layout->minimumLineSpacing = 4;
    screen->grid = std::make_shared<GRCollectionView>(CGRectMake(0, 20, 320, 460), layout);
    screen->grid->setBackgroundColor(UIColor::colorWithWhite(0.15f, 1));
    screen->grid->setClipsToBounds(true);
    screen->grid->registerClassForCellWithReuseIdentifier(GRViewClass::of<GRCollectionViewCell>("GRCollectionViewCell"),
                                                          "item");
    screen->grid->setDataSource(screen);
    screen->window->addSubview(screen->grid);
    screen->window->makeKeyAndVisible();
    screen->advance(kFrame);
    return screen;
}

GridScreen::~GridScreen() {
    // A clock of another kind installed since make is left in place.
    if (Clock::current().isStepped()) Clock::setCurrent(nullptr);
}

// The colour follows the item's value, not its position, so a moved item keeps it. 47 shares no
// factor with 360, so items 0 to 359 all differ in hue: item 8 gives 376 % 360 = 16.
QColor GridScreen::colourOf(int64_t item) { return QColor::fromHsv(int((item * 47) % 360), 200, 230); }
QColor GridScreen::selectedColour() { return QColor(40, 40, 40); }

std::shared_ptr<GRCollectionViewCell> GridScreen::cellForItemAtIndexPath(GRCollectionView& view, IndexPath path) {
    auto cell = view.dequeueReusableCellWithReuseIdentifier("item", path);
    QColor c = colourOf(items.at(size_t(path.item)));
    cell->backgroundView()->setBackgroundColor(UIColor::colorWithRed(float(c.redF()), float(c.greenF()), float(c.blueF()), 1));
    // The background colour is set on every call because a reused cell still has its last item's
    // colour; the selected one is the same for all, so it is made once per cell.
    if (!cell->selectedBackgroundView()) {
        QColor s = selectedColour();
        auto selected = std::make_shared<UIView>();
        selected->setBackgroundColor(UIColor::colorWithRed(float(s.redF()), float(s.greenF()), float(s.blueF()), 1));
        cell->setSelectedBackgroundView(selected);
    }
    return cell;
}

void GridScreen::advance(double seconds) {
    RunLoop& loop = RunLoop::main();
    // The small margin stops rounding in the sum from adding a sliver of a frame: 0.15 s is nine
    // steps.
    for (double done = 0; done < seconds - 1e-9; done += kFrame) {
        clock_->advance(std::min(kFrame, seconds - done));
        // Handling one timer may make another due at the same instant, so the loop runs again
        // until none is; the limit of 20 keeps a timer that is always due from hanging the frame.
        for (int i = 0; i < 20; ++i) {
            loop.runOnceBeforeDate(Clock::current().now());
            auto next = loop.nextTimerDate();
            if (!next || *next > Clock::current().now()) break;
        }
    }
}

void GridScreen::scrollUp(float distance) {
    CGPoint p{160, 400};
    window->injectTouch(0, UITouchPhase::Began, p);
    for (int i = 0; i < 10; ++i) {
        p.y -= distance / 10;
        window->injectTouch(0, UITouchPhase::Moved, p);
        advance(4 * kFrame);  // slowly: the content stops where the finger leaves it
    }
    window->injectTouch(0, UITouchPhase::Ended, p);
    // Gives up after 600 frames, ten seconds of stepped time.
    for (int i = 0; i < 600 && grid->isDecelerating(); ++i) advance(kFrame);
}

void GridScreen::tap(CGPoint point) {
    window->injectTouch(0, UITouchPhase::Began, point);
    window->injectTouch(0, UITouchPhase::Ended, point);
    advance(kFrame);
}

void GridScreen::deleteItems(std::vector<int64_t> positions) {
    std::vector<IndexPath> paths;
    // Highest first, so an erase does not shift the positions still to go: for 20 and 21, 21 goes
    // first. Positions must be distinct and in range.
    std::sort(positions.rbegin(), positions.rend());
    for (int64_t p : positions) {
        items.erase(items.begin() + p);
        paths.push_back({0, p});
    }
    grid->deleteItemsAtIndexPaths(paths);
}

void GridScreen::insertItems(int64_t at, std::vector<int64_t> newItems) {
    std::vector<IndexPath> paths;
    // These are positions after the insertion: three items at 20 get 20, 21 and 22.
    for (size_t i = 0; i < newItems.size(); ++i) paths.push_back({0, at + int64_t(i)});
    items.insert(items.begin() + at, newItems.begin(), newItems.end());
    grid->insertItemsAtIndexPaths(paths);
}

void GridScreen::moveItem(int64_t from, int64_t to) {
    int64_t item = items.at(size_t(from));
    items.erase(items.begin() + from);
    // `to` counts with the item already taken out, so it is the final position: moving 20 to 26
    // shifts the items at 21 to 26 down by one.
    items.insert(items.begin() + to, item);
    grid->moveItemAtIndexPath({0, from}, {0, to});
}

QColor GridScreen::pixel(CGPoint point) {
    // At scale 1 a pixel of the image is a point of the window, so the point needs no conversion.
    QImage image = window->renderImage(1);
    return QColor::fromRgba(image.pixel(int(point.x), int(point.y)));
}

CGPoint GridScreen::centreOf(int64_t position) {
    auto cell = grid->cellForItemAtIndexPath({0, position});
    // The grid converts, as a cell's centre is in its superview's coordinates. Without a cell at
    // that position the answer lies outside the window.
    return cell ? grid->convertPointToView(cell->center(), nullptr) : CGPoint{-1, -1};
}

int runGridScenario(const std::string& outDir) {
    if (!QDir().mkpath(QString::fromStdString(outDir))) {
        std::fprintf(stderr, "uiprobe: cannot make %s\n", outDir.c_str());
        return 1;
    }
    auto screen = GridScreen::make();
    int failures = 0;
    auto shot = [&](const char* name) {
        std::string file = outDir + "/" + name + ".png";
        if (!screen->window->renderImage().save(QString::fromStdString(file))) {
            std::fprintf(stderr, "uiprobe: cannot write %s\n", file.c_str());
            // A failed write is counted and the run goes on, so the later pictures are still made.
            ++failures;
            return;
        }
        std::printf("%s\n", file.c_str());
    };
    shot("01-grid");
    screen->scrollUp(300);
    shot("02-scrolled");
    screen->tap(screen->centreOf(21));
    shot("03-tapped");
    screen->deleteItems({20, 21});
    screen->advance(0.15);
    shot("05-deleting");
    screen->advance(0.2);
    shot("06-deleted");
    screen->insertItems(20, {100, 101, 102});
    screen->advance(0.15);
    shot("07-inserting");
    screen->advance(0.2);
    shot("08-inserted");
    screen->moveItem(20, 26);
    screen->advance(0.15);
    shot("09-moving");
    screen->advance(0.2);
    shot("10-moved");
    return failures ? 1 : 0;
}

}  // namespace mv::probe
