// A 10,000-item grid flung from top to bottom with real pans on the stepped clock.
#include "GridModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv {
namespace {

using test::ModelCell;
using test::TouchInjector;

class ReuseScroll : public test::GridTest {};

TEST_F(ReuseScroll, FlingingToTheBottomNeverHoldsMoreThanTheBoundsAndOneRow) {
    makeGrid({10000});
    // The rows that fit in 460 points (six of 77) and one more.
    const size_t limit = (size_t(std::ceil(460.0 / 77)) + 1) * 4;
    const float bottom = view->contentSize().height - 460;
    TouchInjector fingers(*window);
    size_t most = 0;
    int frames = 0;
    auto frame = [&] {
        step(1.0 / 60);
        ++frames;
        most = std::max(most, view->visibleViewsDict().size());
        for (auto& cell : view->allCells()) ASSERT_EQ(cell->superview(), view.get());
    };
    while (view->contentOffset().y < bottom - 0.5f && frames < 20000) {
        // A quick upward flick: six moves of 50 points, a frame apart, then the content runs on.
        CGPoint p{160, 400};
        fingers.down(p);
        for (int i = 0; i < 6; ++i) {
            p.y -= 50;
            fingers.move(p);
            frame();
        }
        fingers.up(p);
        for (int i = 0; i < 60 && view->isDecelerating(); ++i) frame();
    }
    while (view->isDecelerating()) frame();
    EXPECT_GE(view->contentOffset().y, bottom - 0.5f);
    EXPECT_LE(most, limit);
    EXPECT_LE(size_t(ModelCell::made), limit + 4);
    EXPECT_FALSE(source->lifoBroken);
    EXPECT_FALSE(source->reusedUnprepared);
    EXPECT_EQ(source->dequeues, 10000);  // every item shown once on the way down
    // The last item is on screen.
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 9999}));
}

}  // namespace
}  // namespace mv
