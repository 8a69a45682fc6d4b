#include "browsing/CLColorListView.h"
#include "ChipFixtures.h"
#include "platform/ui/alerts/AlertView.h"
#include "UITestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::makeColour;

class FiveColours : public CLColorListViewDelegate {
public:
    size_t numberOfColorsInColorListView(CLColorListView&) override { return colours.size(); }
    CLColorRef colorListViewColorAtIndex(CLColorListView&, size_t index) override { return colours.at(index); }
    std::vector<CLColorRef> colours;
};

// What the screen shows with five chips in the strip and an alert open over them, saved as a
// PNG and read back: the chips show through the alert's dimming, the alert's box and buttons on top.
class Screenshot : public test::UITest {};

TEST_F(Screenshot, ChipStripWithAnOpenAlertRendersToPNG) {
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto strip = std::make_shared<CLColorListView>(CGRectMake(0, 20, 320, 100));
    strip->edgeInset = {10, 21, 10, 21};
    strip->separatorWidth = 2;
    window->addSubview(strip);
    const int rgb[5][3] = {{200, 30, 30}, {30, 160, 40}, {20, 60, 200}, {230, 200, 20}, {120, 40, 160}};
    auto palette = std::make_shared<FiveColours>();
    for (int i = 0; i < 5; ++i)
        palette->colours.push_back(makeColour(rgb[i][0], rgb[i][1], rgb[i][2], "1-" + std::to_string(i), i + 1));
    strip->setDelegate(palette);
    strip->layoutIfNeeded();
    ASSERT_EQ(strip->colorViews().size(), 5u);

    auto alert = std::make_shared<UIAlertView>("Share Palette", "Send the five colours?", std::weak_ptr<UIAlertViewDelegate>(),
                                               "Cancel", std::vector<std::string>{"Send"});
    alert->show();
    step(1);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("strip.png");
    ASSERT_TRUE(window->renderImage().save(path));
    QImage image(path);
    ASSERT_EQ(image.size(), QSize(640, 960));

    // Each chip's colour field, under the alert's 40 % black.
    for (int i = 0; i < 5; ++i) {
        auto& chip = *strip->colorViews()[size_t(i)];
        CGRect patch = chip.convertRectToView(chip.rectForPatch(), nullptr);
        CGPoint field{patch.origin.x + patch.size.width / 2, patch.origin.y + patch.size.height / 3};
        QColor dimmed(int(rgb[i][0] * 0.6), int(rgb[i][1] * 0.6), int(rgb[i][2] * 0.6));
        EXPECT_TRUE(test::near(test::pixelAt(image, field), dimmed, 4)) << i << " " << test::pixelAt(image, field).name().toStdString();
    }
    // The alert's buttons side by side in its dark blue box, in the middle of the screen.
    auto cancel = alert->buttonAtIndex(0), send = alert->buttonAtIndex(1);
    CGRect c = cancel->convertRectToView(cancel->bounds(), nullptr), s = send->convertRectToView(send->bounds(), nullptr);
    EXPECT_LT(c.origin.x, s.origin.x);
    EXPECT_NEAR(CGRectGetMidY(c), 240, 60);
    QColor box = test::pixelAt(image, {c.origin.x - 6, CGRectGetMidY(c)});
    EXPECT_TRUE(test::near(box, QColor(12, 28, 70), 6)) << box.name().toStdString();
    QColor button = test::pixelAt(image, {c.origin.x + 4, CGRectGetMidY(c)});
    EXPECT_TRUE(test::near(button, QColor(43, 49, 66), 6)) << button.name().toStdString();  // the darker cancel grey
}

}  // namespace
}  // namespace mv
