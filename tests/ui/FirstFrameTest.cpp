// Work that may wait for the first window: kept while the program starts and run, in order, only
// after the window's first frame; at once outside the start and after a start without a window.
#include "platform/foundation/FirstFrame.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv {
namespace {

using FirstFrameTest = test::UITest;

TEST_F(FirstFrameTest, KeptWorkRunsInOrderAfterTheFirstFrame) {
    std::vector<std::string> happened;
    afterFirstFrame([&] { happened.push_back("before the start"); });
    EXPECT_EQ(happened, std::vector<std::string>{"before the start"});

    FirstFrame::beginStart();
    afterFirstFrame([&] { happened.push_back("first"); });
    afterFirstFrame([&] { happened.push_back("second"); });
    auto window = std::make_shared<UIWindow>();
    window->framePresented = [&] {
        if (happened.size() == 1) happened.push_back("frame");
    };
    window->makeKeyAndVisible();
    window->hostWindow()->show();  // the offscreen platform's windows are shown only when asked
    FirstFrame::launchEnded(true);
    EXPECT_EQ(happened.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return happened.size() == 4; }, 10000));
    EXPECT_EQ(happened, (std::vector<std::string>{"before the start", "frame", "first", "second"}));

    afterFirstFrame([&] { happened.push_back("later"); });
    EXPECT_EQ(happened.back(), "later");
    window->framePresented = nullptr;
}

TEST_F(FirstFrameTest, AStartThatShowsNoWindowEndsWithTheLaunch) {
    bool ran = false;
    FirstFrame::beginStart();
    afterFirstFrame([&] { ran = true; });
    EXPECT_FALSE(ran);
    FirstFrame::launchEnded(false);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace mv
