#include "engine/api/ColorEngine.h"
#include "engine/naming/IsccNbs.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mv {
namespace {

TEST(ColorEngine, CentroidAndGroup) {
    const LabTriple row115{60.091986, -53.191649, 36.780674};
    EXPECT_EQ(FindNearestCentroid(&row115), 115);
    EXPECT_EQ(GetCentroidGroup(115), 8);
    EXPECT_EQ(GetCentroidGroup(0), GetCentroidGroup(1));
    EXPECT_EQ(GetCentroidGroup(1000), GetCentroidGroup(267));
    EXPECT_EQ(GetCentroidGroup(1000), 19);
    EXPECT_EQ(FindNearestCentroid(nullptr), -1);
    EXPECT_EQ(GetCentroidGroup(FindNearestCentroid(nullptr)), 1);
}

// The octant lists are built by whichever of several first callers comes first, exactly once.
TEST(ColorEngine, FirstCentroidSearchesFromManyThreads) {
    const engine::IsccNbsEntry* entries = engine::IsccNbsEntries();
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < engine::kIsccNbsCount; ++i) {
                const LabTriple lab{entries[i].L, entries[i].a, entries[i].b};
                wrong[t] += FindNearestCentroid(&lab) != i + 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace mv
