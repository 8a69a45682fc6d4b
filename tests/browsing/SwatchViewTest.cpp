/*
 * Checks how a swatch takes touches, places its parts and treats spacers, and what a layout board
 * chip keeps through an archive. A chip is archived whole and read back to compare the two, while
 * archivedKeys writes the same keys without a root object so that single values can be read. The
 * archive refers to a colour by guide and position, so reading looks it up in the library again
 * and may find none. The chip tests therefore need the library's guides, and register the class
 * before they read.
 */
#include "browsing/MVColorView.h"
#include "ChipFixtures.h"
#include "colormodel/CLColor.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::makeColour;

TEST(SwatchFrame, TouchesCountOnlyInsideTheShadowMargin) {
    auto swatch = std::make_shared<MVColorView>(CGRectMake(0, 0, 100, 100));
    EXPECT_FALSE(swatch->pointInside({50, 50}, nullptr));  // no colour takes no touches
    swatch->setColor(makeColour(10, 20, 30));
    // The margin is 8 points and its edge counts as inside: 8 takes the touch and 7.9 does not.
    // Without a shadow there is no margin.
    EXPECT_TRUE(swatch->pointInside({8, 8}, nullptr));
    EXPECT_FALSE(swatch->pointInside({7.9f, 50}, nullptr));
    swatch->setHasShadow(false);
    EXPECT_TRUE(swatch->pointInside({7.9f, 50}, nullptr));

    // A spacer is treated as no colour: it clears the one set before instead of leaving it, and
    // touches stop again.
    auto spacer = makeColour(1, 2, 3);
    spacer->veltoraIsSpacer = true;
    swatch->setColor(spacer);
    EXPECT_EQ(swatch->color(), nullptr);
    EXPECT_EQ(swatch->colorView()->color(), nullptr);
    EXPECT_FALSE(swatch->pointInside({50, 50}, nullptr));

    // The chip fills the frame and neither drags nor highlights.
    swatch->setFrame(CGRectMake(0, 0, 205, 300));
    swatch->layoutIfNeeded();
    EXPECT_EQ(swatch->colorView()->frame(), CGRectMake(0, 0, 205, 300));
    // The information button keeps its size 10 points in from the bottom right corner.
    CGSize button = swatch->detailButton()->bounds().size;
    EXPECT_GT(button.width, 0);
    EXPECT_TRUE(swatch->detailButton()->isHidden());
    // The corner lies at 205 - 10 = 195 and 300 - 10 = 290, less the button's own size.
    EXPECT_EQ(swatch->detailButton()->frame(), CGRectMake(195 - button.width, 290 - button.height, button.width, button.height));
    EXPECT_FALSE(swatch->colorView()->canDrag || swatch->colorView()->beginsDragOnLongPress ||
                 swatch->colorView()->adjustColorWhenHighlighted);
}

// The chip's keys, written at the top level of an archive of their own.
struct ChipKeys {
    int32_t colorid;
    bool hasGuide;
};
ChipKeys archivedKeys(const VeltoraChipView& chip) {
    KeyedArchiver archiver;
    chip.encodeWithCoder(archiver);
    Data data = archiver.encodedData();
    KeyedUnarchiver reader(data);
    // Asks whether the guide key is there at all, since an empty chip leaves it out.
    return {reader.decodeInt32ForKey("colorid"), reader.containsValueForKey("fdid")};
}

TEST(LayoutBoardChip, ArchivesItsColourByGuideAndPosition) {
    VeltoraChipView::registerForArchiving();
    const auto& guides = CLLibrary::veltoraFandecks();
    ASSERT_FALSE(guides.empty());
    CLColorRef colour = guides[0]->colorInBookOrderAtIndex(4);
    ASSERT_TRUE(colour);

    auto chip = VeltoraChipView::initWithColor(colour);
    chip->setDrawsShadow(false);
    chip->setDrawsLargeLabels(true);
    EXPECT_EQ(archivedKeys(*chip).colorid, colour->veltoraDatabaseIdentifier);
    EXPECT_TRUE(archivedKeys(*chip).hasGuide);
    Data archive = KeyedArchiver::archivedDataWithRootObject(chip);
    auto back = std::dynamic_pointer_cast<VeltoraChipView>(KeyedUnarchiver::unarchiveObjectWithData(archive));
    ASSERT_TRUE(back);
    // The chip comes back with the library's own colour, not a copy made from the archive.
    EXPECT_EQ(back->color(), colour);
    EXPECT_FALSE(back->drawsShadow());
    EXPECT_TRUE(back->drawsLargeLabels());
    // Not set by this test, so it shows that the default survives the archive too.
    EXPECT_TRUE(back->drawsLabel());
    EXPECT_EQ(back->layer()->borderWidth(), 0);

    // Without a colour: -1 and no guide; a border marks the empty chip.
    auto empty = std::make_shared<VeltoraChipView>();
    empty->setDrawsBorder(true);
    EXPECT_EQ(empty->layer()->borderWidth(), 1);
    EXPECT_EQ(archivedKeys(*empty).colorid, -1);
    EXPECT_FALSE(archivedKeys(*empty).hasGuide);
    archive = KeyedArchiver::archivedDataWithRootObject(empty);
    back = std::dynamic_pointer_cast<VeltoraChipView>(KeyedUnarchiver::unarchiveObjectWithData(archive));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->color(), nullptr);
    EXPECT_TRUE(back->drawsBorder());
    EXPECT_EQ(back->layer()->borderWidth(), 1);
}

TEST(LayoutBoardChip, AnUnknownGuideOrPositionGivesNoColour) {
    VeltoraChipView::registerForArchiving();
    const auto& guides = CLLibrary::veltoraFandecks();
    ASSERT_FALSE(guides.empty());
    // Positions count from 1, so 0 lies before the first colour and the number of colours plus 1
    // lies after the last.
    struct Case {
        std::string guide;
        int position;
    } cases[] = {{"no such guide", 3}, {guides[0]->identifier(), 0}, {guides[0]->identifier(), int(guides[0]->numberOfColors()) + 1}};
    for (const auto& c : cases) {
        auto chip = VeltoraChipView::initWithColor(makeColour(1, 2, 3, "1", c.position));
        // Changed through the chip's own colour before archiving, so the archive names this guide.
        chip->color()->veltoraFandeckIdentifier = c.guide;
        auto back = std::dynamic_pointer_cast<VeltoraChipView>(
            KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(chip)));
        // A colour that cannot be found must not fail the reading: the chip itself comes back,
        // only empty.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->color(), nullptr) << c.guide << " " << c.position;
    }
}

}  // namespace
}  // namespace mv
