#pragma once
// The grid scenario of uiprobe: a small grid screen of coloured items on a stepped clock, driven
// by real touches (a scroll and taps) and by animated deletes, inserts and a move.
#include "collectionview/GRCollectionView.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/view/Window.h"

#include <QColor>

#include <memory>
#include <string>
#include <vector>

namespace mv::probe {

class GridScreen : public GRCollectionViewDataSource, public std::enable_shared_from_this<GridScreen> {
public:
    // Installs a stepped clock and shows 60 items in a 320 x 480 window.
    static std::shared_ptr<GridScreen> make();
    ~GridScreen() override;

    int64_t numberOfItemsInSection(GRCollectionView&, int64_t) override { return int64_t(items.size()); }
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView& view, IndexPath path) override;

    // The colour an item is shown in, and the colour of a selected item.
    static QColor colourOf(int64_t item);
    static QColor selectedColour();

    // Moves the clock on by frames, running the loop after each.
    void advance(double seconds);
    // A finger dragged up by `distance` points in ten frames, then the content comes to rest.
    void scrollUp(float distance);
    void tap(CGPoint point);
    void deleteItems(std::vector<int64_t> positions);
    void insertItems(int64_t at, std::vector<int64_t> newItems);
    void moveItem(int64_t from, int64_t to);
    // The item shown under a point of the window, if any.
    QColor pixel(CGPoint point);
    // Where an item's cell is, in the window.
    CGPoint centreOf(int64_t position);

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<GRCollectionView> grid;
    std::vector<int64_t> items;

private:
    std::shared_ptr<SteppedClock> clock_;
};

// Runs the scenario, writing a PNG of the window into `outDir` at each step; answers the exit code.
int runGridScenario(const std::string& outDir);

}  // namespace mv::probe
