/*
 * Fixes the storage rules of the two item lists, one holding doubles and one holding ints. Items
 * lie one after another in a single flat buffer, and the number of items in use is tracked apart
 * from the capacity, which is counted in items as well. The cases follow the buffer through
 * appending, resizing and copying, and compare its address where it must not move. The death tests
 * then show that access is bounded by the items in use and not by the reserved room.
 */
#include "AssertionMessage.h"
#include "engine/containers/DataCollection.h"
#include "engine/containers/DataCollectionInt.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace mv::engine {
namespace {

using test::assertionMessage;

// Each value equals its position, so an element that ends up in the wrong place is noticed.
std::vector<double> iota(int n) {
    std::vector<double> values(n);
    std::iota(values.begin(), values.end(), 0.0);
    return values;
}

TEST(DataCollection, NullDataReservesRoomAndAppendingDoublesTheCapacity) {
    cDataCollection c(5, 3, nullptr);
    EXPECT_EQ(c.mNumItems, 0);
    EXPECT_EQ(c.mCapacity, 5);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(c.mData[i], 0.0);
    // The address is kept to show that the five reserved places are filled without a new
    // allocation; only the sixth item doubles the capacity to 10.
    const double* buffer = c.mData.get();
    const double item[3] = {1, 2, 3};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(c.addItem(item), 0);
    EXPECT_EQ(c.mData.get(), buffer);
    EXPECT_EQ(c.addItem(item), 0);
    EXPECT_EQ(c.mCapacity, 10);
    EXPECT_EQ(c.mNumItems, 6);
    EXPECT_EQ(c.GetItem(5, 2), 3.0);
    EXPECT_EQ(c.GetItem(0, 0), 1.0);
}

TEST(DataCollection, EmptyListGrowsTenTwentyForty) {
    const std::vector<double> data = iota(3);
    cDataCollection c(0, 3, data.data());
    EXPECT_EQ(c.mData, nullptr);
    // Changes the item size while the list is still empty, so the items added below have two
    // values.
    c.resize(0, 2);
    const double item[2] = {4, 5};
    std::vector<int> capacities;
    // Growth happens at items 1, 11 and 21, so 21 is the smallest number of additions that reaches
    // a capacity of 40.
    for (int i = 0; i < 21; ++i) {
        c.addItem(item);
        if (capacities.empty() || capacities.back() != c.mCapacity) capacities.push_back(c.mCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{10, 20, 40}));
    EXPECT_EQ(c(20, 1), 5.0);
}

TEST(DataCollection, ResizeKeepsTheBufferWhenItIsLargeEnough) {
    const std::vector<double> values = iota(24);
    cDataCollection c(6, 4, values.data());
    const double* buffer = c.mData.get();
    // 6 * 4 and 4 * 6 both need 24 values, so the buffer and its contents stay, and only the
    // capacity is counted anew in the larger items.
    EXPECT_EQ(c.resize(4, 6), 0);
    EXPECT_EQ(c.mData.get(), buffer);
    EXPECT_EQ(c.mCapacity, 4);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(c[i], values[i]);

    cDataCollection d(10, 3, iota(30).data());
    // 7 * 4 = 28 values fit into the 30 already there, while the 8 * 4 = 32 requested next do not.
    d.resize(7, 4);
    EXPECT_EQ(d.mCapacity, 7);
    d.resize(8, 4);
    EXPECT_EQ(d.mCapacity, 8);
    EXPECT_EQ(d.mNumItems, 8);

    cDataCollection e(3, 2, iota(6).data());
    // Items of size 0 need no room, so the capacity drops to 0 while three items still count. The
    // next addition then grows as from an empty list.
    e.resize(3, 0);
    EXPECT_EQ(e.mCapacity, 0);
    const double none = 0.0;
    e.addItem(&none);
    EXPECT_EQ(e.mCapacity, 10);
    EXPECT_EQ(e.mNumItems, 4);
}

TEST(DataCollection, NegativeCountsLeaveNothingAddressable) {
    cDataCollection c(2, 2, iota(4).data());
    // Negative counts are stored as 0, so no index can pass the range checks afterwards.
    c.resize(-2, -3);
    EXPECT_EQ(c.mNumItems, 0);
    EXPECT_EQ(c.mItemSize, 0);
}

TEST(DataCollection, CopiesHoldExactlyTheItemsInUse) {
    cDataCollection source(10, 2, nullptr);
    const double item[2] = {7, 8};
    for (int i = 0; i < 3; ++i) source.addItem(item);
    const cDataCollection copy(source);
    // Copies take over the three items in use, not the ten reserved places.
    EXPECT_EQ(copy.mCapacity, 3);
    EXPECT_EQ(copy.mNumItems, 3);
    EXPECT_EQ(copy.GetItem(2, 1), 8.0);

    cDataCollection assigned;
    assigned = source;
    EXPECT_EQ(assigned.mCapacity, 3);
    // Self-assignment has to leave the items intact, which a version that released its buffer
    // first would not do.
    assigned = assigned;
    EXPECT_EQ(assigned.GetItem(1, 0), 7.0);

    cDataCollection target(1, 2, item);
    EXPECT_EQ(target.CopyFrom(source), 0);
    EXPECT_EQ(target.mNumItems, 3);
    EXPECT_EQ(target.CopyFrom(target), 0);

    const double more[4] = {1, 2, 3, 4};
    EXPECT_EQ(target.SetData(2, 2, more), 0);
    double out[2];
    target.CopyFromItem(1, out);
    EXPECT_EQ(out[0], 3.0);
    // Item 0 becomes {3, 4}. The element set on the next line is at flat position 1 * 2 + 1 = 3.
    target.SetItem(0, more + 2);
    target.SetItem(1, 1, 9.0);
    EXPECT_EQ(target.GetItem(0)[1], 4.0);
    EXPECT_EQ(target[3], 9.0);
}

TEST(DataCollectionInt, FollowsTheSameCountingRules) {
    cDataCollectionInt c(4, 2, nullptr);
    EXPECT_EQ(c.mNumItems, 0);
    EXPECT_EQ(c.mCapacity, 4);
    const int item[2] = {3, 4};
    for (int i = 0; i < 5; ++i) c.addItem(item);
    EXPECT_EQ(c.mCapacity, 8);
    EXPECT_EQ(c.GetItem(4, 1), 4);
    c.SetItem(4, 0, 9);
    EXPECT_EQ(c[8], 9);
    cDataCollectionInt copy;
    copy = c;
    EXPECT_EQ(copy.mCapacity, 5);
    EXPECT_EQ(copy.GetItem(4)[0], 9);
    // 2 * 5 = 10 values are just what the five pairs occupied, and the capacity again follows the
    // new item count.
    EXPECT_EQ(copy.resize(2, 5), 0);
    EXPECT_EQ(copy.mCapacity, 2);
}

TEST(DataCollectionDeathTest, OutOfRangeAccessStopsWithItsExpression) {
    cDataCollection c(2, 3, iota(6).data());
    const std::string item = "(itemNum < mNumItems) && (itemNum >=0)";
    const std::string element =
        "(itemNum < mNumItems) && (itemNum >=0) && (elementNumber < mItemSize) && (elementNumber >= 0)";
    EXPECT_DEATH(c.GetItem(-1), assertionMessage(item, "GetItem", "dataColection", 68));
    EXPECT_DEATH(c.GetItem(2), assertionMessage(item, "GetItem", "dataColection", 68));
    EXPECT_DEATH(c.GetItem(0, 3), assertionMessage(element, "GetItem", "dataColection", 72));
    EXPECT_DEATH(c(1, -1), assertionMessage(element, "operator()", "dataColection", 201));
    // Two items of three values end at position 5, so 6 is the first position refused.
    EXPECT_DEATH(c[6], assertionMessage("(position < mNumItems*mItemSize) && (position >= 0)",
                                        "operator[]", "dataColection", 197));
    // The const reference selects the read-only overload, which has an assertion text of its own.
    const cDataCollection& readOnly = c;
    EXPECT_DEATH(readOnly[6], assertionMessage("position < mNumItems*mItemSize", "operator[]",
                                               "dataColection", 205));
    // Null data reserves one place but adds no item, so even item 0 is out of range.
    cDataCollectionInt ints(1, 1, nullptr);
    EXPECT_DEATH(ints.GetItem(0), assertionMessage(item, "GetItem", "dataColectionInt", 52));
    EXPECT_DEATH(ints[0], assertionMessage("(position < mNumItems*mItemSize) && (position >= 0)",
                                           "operator[]", "dataColectionInt", 98));
}

}  // namespace
}  // namespace mv::engine
