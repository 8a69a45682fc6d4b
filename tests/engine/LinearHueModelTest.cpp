#include "engine/linearhue/LinearHueModel.h"
#include "engine/linearhue/LinearHueModelCache.h"
#include "engine/linearhue/MunsellRenotation.h"
#include "engine/space/CielabFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mv::engine {
namespace {

const cLinearHueModel& model() {
    const cLinearHueModel* m = nullptr;
    EXPECT_EQ(cLinearHueModelCache::GetModel(&m), 0);
    return *m;
}

TEST(MunsellRenotation, CompleteSetGroupedByHueInTextOrder) {
    // The published complete set has 4,995 colours; the one that stands out is 7.5PB 0.2/20 with
    // y = 0, which has no chromaticity to convert (it becomes black and never reaches a page).
    EXPECT_EQ(kMunsellRowCount, 4995);
    std::set<std::string> seen;
    std::string previous;
    int degenerate = 0;
    for (const MunsellRenotationRow& row : kMunsellRenotation) {
        if (row.hue != previous) {
            EXPECT_TRUE(seen.insert(row.hue).second) << row.hue << " is not consecutive";
            EXPECT_LT(previous, std::string(row.hue));
            previous = row.hue;
        }
        if (row.y == 0.0) {
            ++degenerate;
            EXPECT_STREQ(row.hue, "7.5PB");
            EXPECT_EQ(row.value, 0.2);
            EXPECT_EQ(row.chroma, 20);
        }
    }
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_EQ(degenerate, 1);
    EXPECT_STREQ(kMunsellRenotation[0].hue, "10B");
    EXPECT_EQ(kMunsellRenotation[0].x, 0.133);
}

TEST(LinearHueModel, SignedHueDifference) {
    struct Case { double a, b, expected; };
    for (const Case c : {Case{350, 10, -20}, Case{10, 350, 20}, Case{0, 180, -180}, Case{180, 0, 180},
                         Case{30, 20, 10}}) {
        EXPECT_EQ(cLinearHueModel::SignedHueDifference(c.a, c.b), c.expected) << c.a << " " << c.b;
    }
}

TEST(LinearHueModel, BuiltOnceFromTheRenotationData) {
    const cLinearHueModel& m = model();
    ASSERT_EQ(m.numPages(), 40);
    EXPECT_EQ(m.linearGrid().mNumItems, 5610);
    EXPECT_EQ(m.fittedGrid().mNumItems, 5610);
    // Pages are sorted by the hue of their fit at L* 50, C* 75.
    int descents = 0;
    for (int p = 1; p < 40; ++p) descents += m.pageHues().GetItem(p, 0) < m.pageHues().GetItem(p - 1, 0);
    EXPECT_LE(descents, 1);

    // Grid points map onto each other, index for index.
    // (Points whose a* or b* lie beyond the lookup's clamp at 181 are left out.)
    for (int i : {0, 9, 10, 17, 333, 2400, 4969}) {
        double out[3];
        ASSERT_EQ(m.LinearToFitted(m.linearGrid().GetItem(i), out), 0) << i;
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(out[r], m.fittedGrid().GetItem(i, r), 1e-6) << i;
        ASSERT_EQ(m.FittedToLinear(m.fittedGrid().GetItem(i), out), 0) << i;
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(out[r], m.linearGrid().GetItem(i, r), 1e-6) << i;
    }
}

TEST(LinearHueModel, NeutralsClampsAndExtrapolation) {
    const cLinearHueModel& m = model();
    for (double L : {0.0, 12.5, 50.0, 99.0}) {
        const double grey[3] = {L, 0, 0};
        double out[3];
        ASSERT_EQ(m.FittedToLinear(grey, out), 0);
        EXPECT_NEAR(out[0], L, 1e-9);
        EXPECT_NEAR(out[1], 0, 1e-9);
        EXPECT_NEAR(out[2], 0, 1e-9);
        ASSERT_EQ(m.LinearToFitted(grey, out), 0);
        EXPECT_NEAR(out[1], 0, 1e-9);
        EXPECT_NEAR(out[2], 0, 1e-9);
    }
    // Out-of-range values are looked up at the edge of the grid.
    struct Pair { double in[3]; double edge[3]; };
    for (const Pair& p : {Pair{{120, 20, 10}, {100, 20, 10}}, Pair{{-5, 20, 10}, {0, 20, 10}},
                          Pair{{NAN, 20, 10}, {100, 20, 10}}, Pair{{50, 300, -400}, {50, 181, -181}}}) {
        double a[3], b[3];
        ASSERT_EQ(m.LinearToFitted(p.in, a), 0);
        ASSERT_EQ(m.LinearToFitted(p.edge, b), 0);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(a[r], b[r]);
    }
    // Chroma 200 and beyond has no candidate cells: the nearest cell extrapolates.
    const double vivid[3] = {50, 150, 150};
    double out[3];
    ASSERT_EQ(m.FittedToLinear(vivid, out), 0);
    for (double v : out) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(std::hypot(out[1], out[2]), 150);
    // Not a number in a* or b* lies in no cell: the output is left alone.
    const double broken[3] = {50, NAN, 0};
    double untouched[3] = {1, 2, 3};
    EXPECT_EQ(m.FittedToLinear(broken, untouched), 1);
    EXPECT_EQ(untouched[0], 1);
}

TEST(LinearHueModel, RoundTripInsideTheGrid) {
    const cLinearHueModel& m = model();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> L(2, 98), C(0, 120), h(0, 360);
    double worst = 0;
    for (int i = 0; i < 500; ++i) {
        const double lch[3] = {L(random), C(random), h(random)};
        double linear[3], back[3];
        ASSERT_EQ(m.LChToLinearHueLCh(lch, linear), 0);
        ASSERT_EQ(m.LinearHueLChToLCh(linear, back), 0);
        double a[3], b[3];
        LChToLab(lch, a);
        LChToLab(back, b);
        worst = std::max(worst, std::hypot(a[0] - b[0], std::hypot(a[1] - b[1], a[2] - b[2])));
        EXPECT_NEAR(back[0], lch[0], 1e-6);
        EXPECT_NEAR(back[1], lch[1], 1e-6);
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(LinearHueModel, EightThreadsGetTheOneModel) {
    std::vector<const cLinearHueModel*> seen(8, nullptr);
    std::vector<int> status(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &seen, &status] {
            cLinearHueModelCache::SetOption(t);
            status[t] = cLinearHueModelCache::GetModel(&seen[t]);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(status[t], 0);
        EXPECT_NE(seen[t], nullptr);
        EXPECT_EQ(seen[t], seen[0]);
    }
    // Lookups from several threads at once only read the model.
    std::vector<double> results(8);
    threads.clear();
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &seen, &results] {
            const double lch[3] = {55, 40, 200};
            double out[3];
            seen[t]->LChToLinearHueLCh(lch, out);
            results[t] = out[2];
        });
    }
    for (auto& thread : threads) thread.join();
    for (double r : results) EXPECT_EQ(r, results[0]);
}

}  // namespace
}  // namespace mv::engine
