/*
 * Checks the flow layout's arithmetic and its decoding from an archive. The fixture joins a
 * layout, a view and a source of fixed section sizes; a test sets the layout's values, calls
 * prepare(), and compares frames from the rectangle query with those from the single-item query.
 * The archive tests write chosen keys through a stand-alone object under the layout's class name
 * and read them back as a real flow layout. Most expected frames can be worked out by hand from
 * item size, spacing and insets.
 */
#include "Fixtures.h"
#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewFlowLayout.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

// Leaves out headers and footers but keeps the order, so in a test with one section position k in
// the result is item k.
std::vector<CGRect> cellFrames(const std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>>& all) {
    std::vector<CGRect> frames;
    for (auto& a : all)
        if (a->isCell()) frames.push_back(a->frame());
    return frames;
}

class FlowLayout : public test::UITest {
protected:
    // The view takes the layout in its constructor, so a test that wants another layout must
    // replace the member before calling this.
    void make(std::vector<int64_t> counts, CGSize bounds = {320, 460}) {
        source = std::make_shared<test::CountingDataSource>(std::move(counts));
        view = std::make_shared<GRCollectionView>(CGRectMake(0, 0, bounds.width, bounds.height), layout);
        view->setDataSource(source);
    }
    // Call this after setting the layout's values. The view's data is invalidated first so that
    // preparing works from fresh item counts.
    void prepare() {
        view->collectionViewData()->invalidate();
        layout->prepareLayout();
    }
    std::shared_ptr<GRCollectionViewFlowLayout> layout = std::make_shared<GRCollectionViewFlowLayout>();
    std::shared_ptr<test::CountingDataSource> source;
    std::shared_ptr<GRCollectionView> view;
};

// The measuring-device grid: four 73-point items in 306 points, the 2 points left spread.
TEST_F(FlowLayout, DeviceGridSpreadsTheFreeSpaceAndRoundsTheCells) {
    // The insets leave 320 - 14 = 306 points, and four items with three gaps of 4 take 304. The
    // other 2 points are shared by the three gaps, which puts the items at 7, 84.67, 162.33 and
    // 240.
    make({6});
    layout->itemSize = {73, 73};
    layout->sectionInset = {7, 7, 7, 7};
    layout->minimumInteritemSpacing = 4;
    layout->minimumLineSpacing = 4;
    prepare();
    auto frames = cellFrames(layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 320, 460)));
    ASSERT_EQ(frames.size(), 6u);
    const float xs[] = {7, 84, 162, 240};
    // Rounding moves the left edge down and the right edge up. The second item runs from 84.67 to
    // 157.67, which becomes 84 to 158, so it is 74 wide; the first and last already have whole
    // edges and stay at 73.
    const float widths[] = {73, 74, 74, 73};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(frames[size_t(k)].origin.x, xs[k]) << k;
        EXPECT_EQ(frames[size_t(k)].size.width, widths[k]) << k;
    }
    // The short last row keeps the columns of the full row above.
    EXPECT_EQ(frames[4].origin.x, 7);
    EXPECT_EQ(frames[5].origin.x, 84);
    EXPECT_EQ(frames[4].origin.y, 7 + 73 + 4);
    // The single-item query agrees.
    EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({0, 5})->frame(), frames[5]);
    const GRGridLayoutSection& section = *layout->layoutInfo()->sections[0];
    EXPECT_EQ(section.itemsByRowCount, 4);
    // Six items fill row 0 with four and leave two for row 1, the row that is not full.
    EXPECT_EQ(section.indexOfImcompleteRow, 1);
    // The width is the 306 points between the insets, not the view's 320.
    EXPECT_EQ(layout->collectionViewContentSize(), CGSizeMake(306, 460));  // raised to the bounds height
}

TEST_F(FlowLayout, HeadersFootersAndEmptySections) {
    make({0, 2});
    // In a vertical layout only the height of these sizes matters: the width given is 0, yet the
    // frames below are 320 wide.
    layout->headerReferenceSize = {0, 30};
    layout->footerReferenceSize = {0, 20};
    prepare();
    // The empty section is a header and a footer only, with no width, so no rectangle meets it.
    const GRGridLayoutSection& empty = *layout->layoutInfo()->sections[0];
    EXPECT_EQ(empty.itemsByRowCount, 0);
    EXPECT_EQ(empty.frame, CGRectMake(0, 0, 0, 50));
    // The footer of the empty section can still be had by asking for it directly, although the
    // rectangle query below leaves it out.
    EXPECT_EQ(layout->layoutAttributesForSupplementaryViewOfKind("UICollectionElementKindSectionFooter", {0, 0})->frame(),
              CGRectMake(0, 30, 320, 20));
    auto all = layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 320, 460));
    // All four belong to section 1, in the order header, two cells, footer. It starts at 50, below
    // the 30 + 20 points of the empty section.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(*all[0]->representedElementKind(), "UICollectionElementKindSectionHeader");
    EXPECT_EQ(all[0]->frame(), CGRectMake(0, 50, 320, 30));
    EXPECT_EQ(all[1]->frame().origin.y, 80);
    EXPECT_EQ(all[1]->indexPath, (IndexPath{1, 0}));
    EXPECT_EQ(*all[3]->representedElementKind(), "UICollectionElementKindSectionFooter");
    // The section starts at 50, its header takes 30 and its single row of items 50, which puts the
    // footer at 130.
    EXPECT_EQ(layout->layoutAttributesForSupplementaryViewOfKind("UICollectionElementKindSectionFooter", {1, 0})->frame(),
              CGRectMake(0, 130, 320, 20));
    // An unknown kind in a section that doesn't exist gives null, not an exception.
    EXPECT_EQ(layout->layoutAttributesForSupplementaryViewOfKind("x", {5, 0}), nullptr);
    // An item beyond the section: an empty rectangle at the section's origin.
    EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({1, 9})->frame(), CGRectMake(0, 50, 0, 0));
}

TEST_F(FlowLayout, AlignmentOptionsShiftVerticalRowsOnly) {
    // start is where the first item should begin along its row: alignment 1 moves it by half of
    // the free 50 points, 2 by all of them, and 0 not at all. Horizontal layouts ignore the
    // option.
    struct Case {
        int64_t alignment;
        bool horizontal;
        float start;
    } cases[] = {{1, false, 25}, {2, false, 50}, {0, false, 0}, {1, true, 0}, {2, true, 0}};
    for (auto& c : cases) {
        // A new layout for each case keeps the options and direction of the previous one from
        // carrying over.
        layout = std::make_shared<GRCollectionViewFlowLayout>();
        make({2}, {220, 220});
        layout->itemSize = {50, 50};
        layout->minimumInteritemSpacing = 10;
        layout->scrollDirection = c.horizontal ? GRCollectionViewScrollDirection::Horizontal
                                               : GRCollectionViewScrollDirection::Vertical;
        (*layout->rowAlignmentOptions)["UIFlowLayoutLastRowHorizontalAlignmentKey"] = c.alignment;
        prepare();
        auto frames = cellFrames(layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 220, 220)));
        ASSERT_EQ(frames.size(), 2u);
        // The last row counts as filled to capacity: 50 + 2 x 60 of 220, so 50 points are free.
        float along = c.horizontal ? frames[0].origin.y : frames[0].origin.x;
        // In a horizontal layout the rows run downwards, so the value compared there is y instead
        // of x.
        EXPECT_EQ(along, c.alignment == 0 || c.horizontal ? 0.0f : c.start) << c.alignment << " " << c.horizontal;
    }
}

// Item 1 is 400 wide, more than the 320-point view, and stands between two ordinary items so that
// the row breaks before and after it are both tested.
class SizedDelegate : public GRCollectionViewDelegateFlowLayout {
public:
    bool answersSizeForItem() const override { return true; }
    CGSize sizeForItemAtIndexPath(GRCollectionView&, GRCollectionViewLayout&, IndexPath p) override {
        return p.item == 1 ? CGSizeMake(400, 20) : CGSizeMake(100, 40);
    }
};

TEST_F(FlowLayout, DelegateSizesAndOversizedItemsTakeRowsOfTheirOwn) {
    make({3});
    // This local pointer keeps the delegate alive until the test ends.
    auto delegate = std::make_shared<SizedDelegate>();
    view->setDelegate(delegate);
    // Without spacing, each row starts exactly where the one above ends: 0, then 40, then 40 + 20
    // = 60.
    layout->minimumInteritemSpacing = 0;
    layout->minimumLineSpacing = 0;
    prepare();
    auto frames = cellFrames(layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 320, 460)));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], CGRectMake(0, 0, 100, 40));
    EXPECT_EQ(frames[1], CGRectMake(0, 40, 400, 20));  // wider than the view: a row of its own
    EXPECT_EQ(frames[2], CGRectMake(0, 60, 100, 40));
    EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({0, 2})->frame(), frames[2]);
}

TEST_F(FlowLayout, NoSectionsAndBoundsChanges) {
    make({});
    prepare();
    // With no sections the content has no width, but its height is still raised to that of the
    // bounds.
    EXPECT_EQ(layout->collectionViewContentSize(), CGSizeMake(0, 460));
    EXPECT_TRUE(layout->shouldInvalidateLayoutForBoundsChange(CGRectMake(0, 0, 320, 400)));
    // Only the height matters to a vertical layout. Here it stays at 460, so neither the new
    // offset nor the narrower width calls for a new layout.
    EXPECT_FALSE(layout->shouldInvalidateLayoutForBoundsChange(CGRectMake(0, 100, 200, 460)));
}

// What an interface file holds for a flow layout: the class name and some of its values.
class ArchivedFlowLayout : public Coding {
public:
    // The archive records this name instead of the class's own, so reading it back creates a flow
    // layout and not another object of this type.
    std::string classNameForArchiver() const override { return "GRCollectionViewFlowLayout"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        // Only the listed pairs are written, which lets a test leave a key out and see what the
        // layout does without it.
        for (auto& [key, text] : texts) coder.encodeObject(Value(text), key);
        for (auto& [key, number] : numbers) coder.encodeFloat(number, key);
        if (direction) coder.encodeInt64(*direction, "UIScrollDirection");
    }
    // Empty because decoding creates the class named above, so this object is only ever written.
    void initWithCoder(KeyedUnarchiver&) override {}
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, float>> numbers;
    std::optional<int64_t> direction;
};

// Sends the object through real archive bytes. Registration comes first so that the archived name
// can be matched to a class. The result is null if decoding fails or gives another type, so
// callers must check it before use.
std::shared_ptr<GRCollectionViewFlowLayout> decode(const ArchivedFlowLayout& archived) {
    GRCollectionViewLayout::registerForArchiving();
    Data bytes = KeyedArchiver::archivedDataWithRootObject(std::make_shared<ArchivedFlowLayout>(archived));
    Error error;
    auto object = KeyedUnarchiver::unarchiveObjectWithData(bytes, &error);
    return std::dynamic_pointer_cast<GRCollectionViewFlowLayout>(object);
}

TEST_F(FlowLayout, EveryLayoutAnnouncesItselfOnceAlsoWhenDecoded) {
    // Serves only as an identity under which the observer is added and later removed.
    auto owner = std::make_shared<int>(0);
    std::vector<const void*> announced;
    // The null object accepts the notification from every sender. The callback writes to a local
    // vector, so the observer is removed before the test ends.
    NotificationCenter::defaultCenter().addObserver(owner, "GRCollectionViewLayoutAwokeFromNib", nullptr,
                                                    [&](const Notification& n) { announced.push_back(n.object.get()); });
    auto base = std::make_shared<GRCollectionViewLayout>();
    auto flow = std::make_shared<GRCollectionViewFlowLayout>();
    auto decoded = decode({});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(announced, (std::vector<const void*>{base.get(), flow.get(), decoded.get()}));
    NotificationCenter::defaultCenter().removeObserver(owner.get());

    // A layout writes nothing of itself.
    KeyedArchiver archiver;
    flow->encodeWithCoder(archiver);
    KeyedUnarchiver reader(archiver.encodedData());
    EXPECT_FALSE(reader.containsValueForKey("UIItemSize"));
}

TEST_F(FlowLayout, DecodingReadsTheValuesPresentAndDropsRowAlignment) {
    ArchivedFlowLayout archived;
    // Sizes and insets are archived as text in braces, while the spacings below are plain floats.
    archived.texts = {{"UIItemSize", "{20, 30.5}"}, {"UISectionInset", "{1, 2, 3, 4}"}, {"UIHeaderReferenceSize", "{0, 12}"}};
    archived.numbers = {{"UIInteritemSpacing", 2.5f}, {"UILineSpacing", 7}};
    archived.direction = 1;
    // This local hides the fixture's layout, so the checks below are all on the decoded object.
    auto layout = decode(archived);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->itemSize, CGSizeMake(20, 30.5f));
    EXPECT_FLOAT_EQ(layout->minimumInteritemSpacing, 2.5f);
    EXPECT_FLOAT_EQ(layout->minimumLineSpacing, 7);
    EXPECT_EQ(layout->sectionInset, (UIEdgeInsets{1, 2, 3, 4}));
    EXPECT_EQ(layout->headerReferenceSize, CGSizeMake(0, 12));
    // No footer key was written, so the size stays at zero.
    EXPECT_EQ(layout->footerReferenceSize, CGSizeZero);
    EXPECT_EQ(layout->scrollDirection, GRCollectionViewScrollDirection::Horizontal);
    // A layout made directly has these options, as the alignment test relies on, but a decoded one
    // has none. Code that may meet a decoded layout must test the pointer before using it.
    EXPECT_FALSE(layout->rowAlignmentOptions);

    // Absent or malformed values keep the defaults.
    ArchivedFlowLayout bad;
    // Each text is broken in its own way: too few numbers, something that is not a number, and
    // extra characters after the closing brace. None of them may be read in part.
    bad.texts = {{"UIItemSize", "{20}"}, {"UISectionInset", "{1, 2, 3, x}"}, {"UIFooterReferenceSize", "{1, 2} x"}};
    // 9 is not a known direction, so the layout must stay vertical.
    bad.direction = 9;
    auto fallback = decode(bad);
    ASSERT_TRUE(fallback);
    // An untouched layout supplies the expected values, so the test doesn't have to repeat the
    // defaults as numbers.
    GRCollectionViewFlowLayout plain;
    EXPECT_EQ(fallback->itemSize, plain.itemSize);
    EXPECT_EQ(fallback->sectionInset, plain.sectionInset);
    EXPECT_EQ(fallback->footerReferenceSize, plain.footerReferenceSize);
    EXPECT_FLOAT_EQ(fallback->minimumLineSpacing, plain.minimumLineSpacing);
    EXPECT_EQ(fallback->scrollDirection, GRCollectionViewScrollDirection::Vertical);
}

}  // namespace
}  // namespace mv
