/*
 * Checks a guide's information screen, the text shipped for each guide, the stripping of the mark
 * from titles and the geometry of the cover cell. The screen's title can be read at once, but the
 * tests call view() before they read its text or cover. The shipped text is looked up by guide
 * name under the resource directory, which one test redirects through an environment variable that
 * the whole process shares, so that test has to put it back.
 */
#include "browsing/CoverPageCell.h"
#include "browsing/FandeckInfoViewController.h"
#include "platform/foundation/Paths.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace mv {
namespace {

class GuideInfo : public test::UITest {};

TEST_F(GuideInfo, ShowsTheCoverAndTheShippedText) {
    auto guide = CLLibrary::veltoraFandecks().at(0);
    ASSERT_EQ(guide->name(), "Hue Circle");
    auto info = std::make_shared<FandeckInfoViewController>(guide);
    EXPECT_EQ(info->title(), "Hue Circle");
    info->view();
    // rfind with start 0 can match only at the very beginning, so this is a prefix test: the
    // text's first line must be exactly the guide's name.
    EXPECT_EQ(info->textView()->text().rfind("Hue Circle\n", 0), 0u);
    EXPECT_EQ(info->imageView()->image(), guide->coverImage());
    EXPECT_EQ(info->imageView()->layer()->shadowOpacity(), 0.3f);
}

TEST_F(GuideInfo, EveryShippedGuideHasItsText) {
    for (auto& guide : CLLibrary::veltoraFandecks())
        EXPECT_FALSE(pathForResource("PaletteInfo/" + guide->name(), "txt").empty()) << guide->name();
}

TEST_F(GuideInfo, AGuideWithoutTextShowsThatDataIsMissing) {
    auto guide = CLLibrary::veltoraFandecks().at(1);
    // Taken before the variable changes, because this path is what gets restored below.
    const std::string bundle = resourceDirectory();
    const auto empty = std::filesystem::temp_directory_path() / "mv-guide-info-empty-bundle";
    std::filesystem::create_directories(empty);
    setenv("MYVELTORA_RESOURCES", empty.c_str(), 1);
    auto info = std::make_shared<FandeckInfoViewController>(guide);
    info->view();
    // Restored once the view is built and before the checks, so the second controller below runs
    // with the normal resources again.
    setenv("MYVELTORA_RESOURCES", bundle.c_str(), 1);
    EXPECT_EQ(info->textView()->text(), "Data is missing");
    // A guide without a name (nothing to look up) shows the same.
    auto nameless = std::make_shared<FandeckInfoViewController>(std::make_shared<CLLibrary>());
    nameless->view();
    EXPECT_EQ(nameless->textView()->text(), "Data is missing");
}

TEST_F(GuideInfo, TitlesLoseEveryMark) {
    EXPECT_EQ(guideTitleWithoutMark("VELTORA\u00AE Hue VELTORA\u00AE Circle"), "Hue Circle");
    // The space after the mark goes with it, so two marks in a row leave nothing, not even a
    // blank.
    EXPECT_EQ(guideTitleWithoutMark("VELTORA\u00AE VELTORA\u00AE "), "");
    // Without that space the mark is part of a longer word and stays.
    EXPECT_EQ(guideTitleWithoutMark("VELTORA\u00AEX"), "VELTORA\u00AEX");
}

TEST_F(GuideInfo, CoverCellPlacesTheMarkAndTheCover) {
    auto cell = std::make_shared<CoverPageCell>(UITableViewCellStyle::Default, "cell");
    cell->setFrame(CGRectMake(0, 0, 320, 59));
    cell->layoutIfNeeded();
    cell->layoutSubviews();
    EXPECT_FALSE(cell->checked());
    cell->setChecked(true);
    EXPECT_TRUE(cell->checked());
    const CGSize mark = cell->checkImageView()->bounds().size;
    ASSERT_GT(mark.width, 0);
    EXPECT_EQ(cell->checkImageView()->frame(), CGRectMake(10, (59 - mark.height) / 2, mark.width, mark.height));
    const float x = 20 + mark.width;
    // The cover starts 10 points after the mark, ends 10 before the right edge, and 7 above and
    // below leave 59 - 14 = 45 points of height.
    EXPECT_EQ(cell->imageView()->frame(), CGRectMake(x, 7, 320 - x - 10, 45));
    EXPECT_EQ(cell->imageView()->contentMode(), UIViewContentMode::ScaleAspectFit);
}

}  // namespace
}  // namespace mv
