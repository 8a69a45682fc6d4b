/*
 * Puts one board over the whole of a 320 by 480 key window and builds cards whose frame and
 * transform a test knows to the point. The board reports to a recorder, which turns delegate calls
 * into short words, so a test can compare what the board said with plain text.
 */
#pragma once
// A window holding a layout board, and cards placed exactly, for the board's and cards' tests.
#include "UITestSupport.h"
#include "workspace/BoothView.h"

#include <memory>
#include <string>

namespace mv::test {

// Records what the board tells its delegate.
class BoardRecorder : public BoothViewDelegate {
public:
    void boothViewSelectionDidChange(BoothView&) override { calls.record("selection"); }
    void boothViewItemsDidChange(BoothView&) override { calls.record("items"); }
    // Notes the request and nothing more: the recorder takes no card off the board.
    void boothViewCommitDeleteForCell(BoothView&, BoothViewCell&) override { calls.record("delete"); }
    void boothViewDidTapBackgroundWithTouches(BoothView&, const TouchSet&) override { calls.record("background"); }
    void boothViewWillBeginDraggingItem(BoothView&, BoothViewCell&) override { calls.record("will drag"); }
    void boothViewDidFinishDraggingItem(BoothView&, BoothViewCell&) override { calls.record("did drag"); }
    void boothViewDidDoubleTapItem(BoothView&, BoothViewCell&) override { calls.record("double tap"); }
    CallRecorder calls;
};

class BoardTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        board = std::make_shared<BoothView>(window->bounds());
        window->addSubview(board);
        // The fixture keeps its own reference to the recorder, so a test can read the calls.
        recorder = std::make_shared<BoardRecorder>();
        board->setBoothViewDelegate(recorder);
    }
    void TearDown() override {
        // Board and window are given up before the base class tears down; the recorder stays until
        // the fixture is destroyed.
        board.reset();
        window.reset();
        UITest::TearDown();
    }

    // A card lying upright at `frame`, moved by (dx, dy), pinned.
    static BoothViewCellRef uprightCard(CGRect frame, float dx = 0, float dy = 0) {
        auto info = std::make_shared<BoothViewCellLayoutInfo>();
        info->originalFrame = frame;
        info->originalTransformUnscaled = CGAffineTransformMakeTranslation(dx, dy);
        // The scale is applied first and the move second, so the move is not scaled: with dx 10, x
        // = 1 goes to 1.3 + 10 = 11.3, not 14.3.
        info->originalTransform = CGAffineTransformConcat(CGAffineTransformMakeScale(1.3f, 1.3f), info->originalTransformUnscaled);
        info->holderType = BoothViewCellLayoutInfo::kHolderPin;
        info->holderYOffset = 6;
        info->holderImageName = "pin2.png";
        return std::make_shared<BoothViewCell>(info);
    }
    static CGRect cardFrame(float x, float y) {
        CGSize s = BoothViewCell::defaultSize();
        return CGRectMake(x, y, s.width, s.height);
    }
    // Where the card's centre shows.
    static CGPoint shownCentre(const BoothViewCell& cell) {
        // A view's transform works about its centre, so scale leaves that point alone and the
        // translation alone moves it: centre (100, 80) moved by (10, -5) shows at (110, 75).
        CGAffineTransform t = cell.transform();
        return CGPointMake(cell.center().x + t.tx, cell.center().y + t.ty);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<BoothView> board;
    std::shared_ptr<BoardRecorder> recorder;
};

}  // namespace mv::test
