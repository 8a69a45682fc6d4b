/*
 * Checks a progress panel laid over a view of 320 by 480 points: how it is built, sized and drawn,
 * and when it shows and goes away. The layout and drawing tests set properties and turn the run
 * loop before they read the panel's views. The timed tests move the clock with step(), while the
 * end of a task comes from a real thread and is awaited through taskInProgress. The fixture
 * supplies a new panel for each test, which the grace time test replaces for each of its cases.
 */
#include "platform/foundation/Exception.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "shell/KVProgressHUD.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace mv {
namespace {

class ProgressHUD : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        host = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
        hud = KVProgressHUD::initWithView(host.get());
        host->addSubview(hud);
    }
    // Turns the run loop until the task's thread has handed its end back to the main thread.
    void waitForTaskEnd() {
        // Sleeping alone would not end the wait: the flag falls on the main thread, so each round
        // also turns the run loop. After 10000 rounds the loop gives up, and the assertion fails
        // instead of the test hanging.
        for (int i = 0; i < 10000 && hud->taskInProgress; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            turn();
        }
        ASSERT_FALSE(hud->taskInProgress);
    }
    std::shared_ptr<UIView> host;
    std::shared_ptr<KVProgressHUD> hud;
};

TEST_F(ProgressHUD, NeedsAView) {
    try {
        KVProgressHUD::initWithView(nullptr);
        // Reached only when nothing was thrown; it records the failure and leaves the test.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "KVProgressHUDViewIsNillException");
        EXPECT_EQ(e.reason(), "The view used in the KVProgressHUD initializer is nil.");
    }
    EXPECT_EQ(hud->frame(), host->bounds());
    EXPECT_FLOAT_EQ(hud->alpha(), 0);
    EXPECT_FALSE(hud->isUserInteractionEnabled());
}

TEST_F(ProgressHUD, SizesThePanelAroundItsContent) {
    const std::string wide(60, 'W');  // wider than the view less the margins
    struct Case {
        std::optional<std::string> label, details;
        float width;  // 0: not checked here
    } cases[] = {
        {std::nullopt, std::nullopt, 37 + 28},
        {wide, std::nullopt, 320 - 28},
        {"a", wide, 320 - 28},
    };
    // The panel keeps 14 points on each side, both outside and inside. Without text it is 37 + 28
    // = 65 wide. A long line is held to 320 - 28 = 292, which leaves 292 - 28 = 264 for the text,
    // starting at 14 + 14 = 28.
    for (const auto& c : cases) {
        hud->setLabelText(c.label);
        hud->setDetailsLabelText(c.details);
        turn();
        hud->layoutIfNeeded();
        EXPECT_FLOAT_EQ(hud->width(), c.width);
        CGSize l = c.label ? sizeWithFont(*c.label, *hud->labelFont) : CGSizeZero;
        CGSize d = c.details ? sizeWithFont(*c.details, *hud->detailsLabelFont) : CGSizeZero;
        EXPECT_FLOAT_EQ(hud->height(), 37 + 28 + l.height + d.height);
        // The indicator moves up by half of each line under it.
        float indicatorY = 221 - std::floor(l.height / 2) - std::floor(d.height / 2);
        // 141 is the centred origin rounded down, (320 - 37) / 2 = 141.5, and the 221 above comes
        // from (480 - 37) / 2 = 221.5 in the same way.
        EXPECT_EQ(hud->indicator()->frame(), CGRectMake(141, indicatorY, 37, 37));
        // The one-letter label is left out, because the expected frame is that of a line filling
        // all 264 points.
        if (c.label && c.label->size() > 1) {
            EXPECT_EQ(hud->label()->frame(), CGRectMake(28, indicatorY + 37, 264, l.height));
        }
        if (c.details) {
            EXPECT_EQ(hud->detailsLabel()->frame(), CGRectMake(28, indicatorY + 37 + l.height, 264, d.height));
        }
    }
}

TEST_F(ProgressHUD, DrawsAQuarterPieFromTwelveOClock) {
    hud->setMode(KVProgressHUDModeDeterminate);
    hud->setProgress(0.25f);
    turn();
    auto* pie = dynamic_cast<KVRoundProgressView*>(hud->indicator().get());
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->bounds().size, CGSizeMake(37, 37));
    EXPECT_FLOAT_EQ(pie->progress(), 0.25f);
    QImage image = test::renderView(*pie, 4);
    // Probes are given in the view's points, around a centre at 18.5, so the scale of 4 must match
    // the one used for rendering.
    auto probe = [&](float x, float y) { return test::pixelAt(image, {x, y}, 4); };
    EXPECT_EQ(probe(24, 12), QColor(Qt::white));  // the filled quarter, up and right
    EXPECT_LT(probe(12, 12).alpha(), 60);         // the faint rest of the disc
    EXPECT_LT(probe(24, 25).alpha(), 60);
    EXPECT_LT(probe(12, 25).alpha(), 60);
    // The same mode again changes nothing.
    auto indicator = hud->indicator();
    hud->setMode(KVProgressHUDModeDeterminate);
    turn();
    // The old indicator is still held here, so its address cannot have been reused: equal pointers
    // mean the same view.
    EXPECT_EQ(hud->indicator(), indicator);
    hud->setMode(7);
    turn();
    EXPECT_EQ(hud->indicator(), nullptr);
}

TEST_F(ProgressHUD, AShortTaskNeverShowsThroughTheGraceTime) {
    // The numbers choose the case and do not time the task, which blocks until release is set.
    // With 0.2 it ends inside the 0.5 s of grace, with 1.0 only after the grace time has run out.
    for (double taskLength : {0.2, 1.0}) {
        hud = KVProgressHUD::initWithView(host.get());
        host->addSubview(hud);
        hud->graceTime = 0.5f;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        hud->showWhileExecuting([released] { released.wait(); }, false);
        step(taskLength < 0.5 ? taskLength : 0.5);
        if (taskLength < 0.5) {
            release.set_value();
            waitForTaskEnd();
            // Goes on to 0.7 s in all, so a grace timer still running would have shown the panel
            // by now.
            step(0.5);
            EXPECT_FLOAT_EQ(hud->alpha(), 0);
        } else {
            EXPECT_FLOAT_EQ(hud->alpha(), 1);  // shown after 0.5 s
            release.set_value();
            waitForTaskEnd();
            EXPECT_FLOAT_EQ(hud->alpha(), 0);
            EXPECT_TRUE(hud->isFinished());
        }
    }
}

class HiddenRecorder : public KVProgressHUDDelegate {
public:
    void progressHUDWasHidden(KVProgressHUD&) override { ++hidden; }
    int hidden = 0;
};

TEST_F(ProgressHUD, StaysForItsMinimumShowTime) {
    auto recorder = std::make_shared<HiddenRecorder>();
    hud->delegate = recorder;
    hud->minShowTime = 1;
    hud->show(true);
    step(0.4);
    EXPECT_FLOAT_EQ(hud->alpha(), 1);
    hud->hide(true);
    step(0.6);  // 1 s after showing: the fade starts
    // The hide asked for at 0.4 s has waited until 0.4 + 0.6 = 1 s. The alpha already reads 0.02
    // as the fade begins, but the delegate is told only once the fade is over.
    EXPECT_FLOAT_EQ(hud->alpha(), 0.02f);
    EXPECT_EQ(recorder->hidden, 0);
    step(0.4);
    EXPECT_EQ(recorder->hidden, 1);
    EXPECT_FLOAT_EQ(hud->alpha(), 0);
}

}  // namespace
}  // namespace mv
