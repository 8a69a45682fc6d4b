/*
 * Checks how GRCollectionViewData counts items, turns index paths into running indexes and back,
 * and remembers what the layout answered. A layout that records each rectangle it is asked for and
 * a data source that counts its questions sit at either end, so a test can tell a remembered
 * answer from a new request. Counts are read at the first question, not on construction, and
 * invalidate() makes the next request prepare and ask the layout again.
 */
#include "Fixtures.h"
#include "collectionview/GRCollectionViewData.h"
#include "collectionview/GRCollectionViewLayout.h"
#include "platform/foundation/Exception.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

class CountingLayout : public GRCollectionViewLayout {
public:
    void prepareLayout() override { ++prepared; }
    CGSize collectionViewContentSize() override { return {320, 1000}; }
    std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(CGRect rect) override {
        asked.push_back(rect);
        return {};
    }
    int prepared = 0;
    std::vector<CGRect> asked;
};

class CollectionViewData : public test::UITest {
protected:
    // Declared before view because members are built in this order and the view's initializer
    // takes the layout.
    std::shared_ptr<CountingLayout> layout = std::make_shared<CountingLayout>();
    std::shared_ptr<GRCollectionView> view = std::make_shared<GRCollectionView>(CGRectMake(0, 0, 320, 480), layout);
};

TEST_F(CollectionViewData, FlatItemListIsSectionMajor) {
    auto source = std::make_shared<test::CountingDataSource>(std::vector<int64_t>{3, 2});
    view->setDataSource(source);
    GRCollectionViewData& data = *view->collectionViewData();
    EXPECT_EQ(data.numberOfItems(), 5);
    // Section 0 holds indexes 0 to 2, so {1, 1} is 3 + 1 = 4.
    EXPECT_EQ(data.globalIndexForItemAtIndexPath({1, 1}), 4);
    EXPECT_EQ(data.indexPathForItemAtGlobalIndex(2), (IndexPath{0, 2}));
    EXPECT_EQ(data.globalIndexForItemAtIndexPath({2, 0}), NSNotFound);
    EXPECT_THROW(data.indexPathForItemAtGlobalIndex(5), Exception);
    data.numberOfSections();
    EXPECT_EQ(source->itemQuestions, 2);  // counted once
}

TEST_F(CollectionViewData, OneSectionUnlessTheSourceSaysAndZeroSectionsAskAgain) {
    auto quiet = std::make_shared<test::CountingDataSource>(std::vector<int64_t>{4}, false);
    view->setDataSource(quiet);
    EXPECT_EQ(view->numberOfSections(), 1);
    EXPECT_EQ(view->numberOfItemsInSection(0), 4);

    auto empty = std::make_shared<test::CountingDataSource>(std::vector<int64_t>{});
    GRCollectionViewData data(view.get(), layout.get());
    view->setDataSource(empty);
    // data was built while quiet was still the source, so a 0 here, not 4, shows that counting
    // waits for the first question.
    EXPECT_EQ(data.numberOfItems(), 0);
    try {
        data.numberOfItemsInSection(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        // The upper end in the text is the section count, not the last valid section.
        EXPECT_EQ(e.reason(), "Section 0 out of range: 0...0");
    }
    EXPECT_EQ(empty->sectionQuestions, 2);
}

TEST_F(CollectionViewData, RectanglesAreCutToTheContentAndAskedOnce) {
    view->setDataSource(std::make_shared<test::CountingDataSource>(std::vector<int64_t>{1}));
    GRCollectionViewData& data = *view->collectionViewData();
    data.layoutAttributesForElementsInRect(CGRectMake(-10, 5, 500, 400));
    data.layoutAttributesForElementsInRect(CGRectMake(-10, 5, 500, 400));
    ASSERT_EQ(layout->asked.size(), 1u);
    // The width is capped at the content's 320 while the origin stays at -10; a plain intersection
    // would start at 0.
    EXPECT_EQ(layout->asked[0], CGRectMake(-10, 5, 320, 400));
    EXPECT_EQ(layout->prepared, 1);
    data.invalidate();
    data.layoutAttributesForElementsInRect(CGRectMake(-10, 5, 500, 400));
    EXPECT_EQ(layout->asked.size(), 2u);
    EXPECT_EQ(layout->prepared, 2);
    EXPECT_EQ(data.collectionViewContentRect(), CGRectMake(0, 0, 320, 1000));
}

}  // namespace
}  // namespace mv
