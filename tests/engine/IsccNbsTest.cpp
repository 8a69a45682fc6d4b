/*
 * These tests pin a table of named colours to known values and check its nearest-colour search.
 * Entries are stored from index 0, while row numbers, search results and family lookups count from
 * 1, so the code keeps adding or subtracting one. The search is expected to look only at the list
 * of one octant of Lab space, split at L 50, a 0 and b 0. A brute-force scan over the same lists
 * supplies the expected answers where a colour lies on a dividing plane.
 */
#include "engine/naming/IsccNbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace mv::engine {
namespace {

// The square root is left out because callers only compare distances, and it would not change
// which is smaller. Offsets of 3 in L and 4 in a give 25.
double squaredDistance(const double* lab, const IsccNbsEntry& e) {
    const double dL = lab[0] - e.L, da = lab[1] - e.a, db = lab[2] - e.b;
    return dL * dL + da * da + db * db;
}

TEST(IsccNbs, PublishedRowsAreDerivedExactlyFromTheirRenderings) {
    struct Row {
        int number;
        const char* name;
        int r, g, b;
        double L, a, bStar;
        int family;
    };
    const Row rows[] = {
        {1, "Vivid Pink", 255, 181, 186, 80.656948, 27.535981, 8.233154, 1},
        {11, "Vivid Red", 190, 0, 50, 39.87773, 65.260813, 29.713918, 1},
        {97, "Vivid Greenish Yellow", 220, 211, 0, 82.809172, -14.851789, 82.770668, 7},
        {115, "Vivid Yellowish Green", 39, 166, 76, 60.091986, -53.191649, 36.780674, 8},
        {116, "Vivid Yellow Green", 141, 182, 0, 68.837101, -34.127292, 69.784579, 8},
        {260, "Very Dark Purplish Red", 56, 21, 44, 12.977914, 20.833159, -7.331884, 18},
        {263, "White", 242, 243, 244, 95.79318, -0.149145, -0.607211, 19},
        {267, "Black", 34, 34, 34, 13.227911, 0.001325, -0.002622, 19},
    };
    const IsccNbsEntry* entries = IsccNbsEntries();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        const IsccNbsEntry& e = entries[row.number - 1];
        const IsccNbsSourceRow& source = kIsccNbsSourceRows[row.number - 1];
        EXPECT_EQ(source.row, row.number);
        EXPECT_EQ(std::string(e.name), row.name);
        EXPECT_EQ(source.r, row.r);
        EXPECT_EQ(source.g, row.g);
        EXPECT_EQ(source.b, row.b);
        // The coordinates are compared without tolerance, so the six-decimal literals above must
        // equal the table's doubles bit for bit.
        EXPECT_EQ(e.L, row.L);
        EXPECT_EQ(e.a, row.a);
        EXPECT_EQ(e.b, row.bStar);
        EXPECT_EQ(e.family, row.family);
    }
    // Row 115 holds the standard's centroid 129; the next fourteen rows move one down.
    EXPECT_EQ(kIsccNbsSourceRows[114].standardNumber, 129);
    // Index 115 is row 116 and index 128 is row 129, the two ends of the shifted run. Index 129
    // below is row 130, the first one after it.
    EXPECT_EQ(kIsccNbsSourceRows[115].standardNumber, 115);
    EXPECT_EQ(kIsccNbsSourceRows[128].standardNumber, 128);
    EXPECT_EQ(std::string(entries[129].name), "Brilliant Yellowish Green");
}

TEST(IsccNbs, BoundsAndFamiliesCoverTheWholeTable) {
    const IsccNbsEntry* entries = IsccNbsEntries();
    // Indices are kept rather than values so that both the extreme and the row holding it can be
    // checked. Starting at 0 needs no sentinel, and the strict comparisons keep the first row on a
    // tie.
    int lowL = 0, highL = 0, lowA = 0, highA = 0, lowB = 0, highB = 0;
    for (int i = 0; i < kIsccNbsCount; ++i) {
        if (entries[i].L < entries[lowL].L) lowL = i;
        if (entries[i].L > entries[highL].L) highL = i;
        if (entries[i].a < entries[lowA].a) lowA = i;
        if (entries[i].a > entries[highA].a) highA = i;
        if (entries[i].b < entries[lowB].b) lowB = i;
        if (entries[i].b > entries[highB].b) highB = i;
    }
    EXPECT_EQ(entries[lowL].L, 12.977914);
    EXPECT_EQ(lowL + 1, 260);
    EXPECT_EQ(entries[highL].L, 95.79318);
    EXPECT_EQ(highL + 1, 263);
    EXPECT_EQ(entries[lowA].a, -53.191649);
    EXPECT_EQ(lowA + 1, 115);
    EXPECT_EQ(entries[highA].a, 65.260813);
    EXPECT_EQ(highA + 1, 11);
    EXPECT_EQ(entries[lowB].b, -46.424485);
    EXPECT_EQ(lowB + 1, 194);
    EXPECT_EQ(entries[highB].b, 82.770668);
    EXPECT_EQ(highB + 1, 97);

    // Each family is one run of rows ending where the next begins.
    const int lastRowOfFamily[kIsccNbsFamilyCount] = {24,  32,  47,  65,  81,  96,  114, 129, 138, 157,
                                                      167, 175, 193, 204, 215, 235, 245, 262, 267};
    // The counter lives outside the family loop, so each family starts where the last one stopped:
    // family 1 takes rows 1 to 24, family 2 rows 25 to 32.
    int number = 1;
    for (int family = 1; family <= kIsccNbsFamilyCount; ++family) {
        for (; number <= lastRowOfFamily[family - 1]; ++number) {
            ASSERT_EQ(GetIsccNbsFamily(number), family) << "row " << number;
        }
    }
    EXPECT_STREQ(IsccNbsFamilyName(1), "Red/Pink");
    EXPECT_STREQ(IsccNbsFamilyName(8), "Yellow Green/Olive Green");
    EXPECT_STREQ(IsccNbsFamilyName(19), "White/Gray/Black");
}

TEST(IsccNbs, FamilyNumbersAreClampedToTheTable) {
    // Numbers below 1 fall to family 1 and those above 267 to family 19. Rows 167 and 168 sit on
    // either side of a family boundary. The smallest int is written as a subtraction because
    // 2147483648 does not fit in a 32-bit int.
    const std::pair<int, int> cases[] = {{0, 1},    {-1, 1},   {1, 1},    {267, 19}, {300, 19},
                                         {115, 8},  {167, 11}, {168, 12}, {263, 19}, {-2147483647 - 1, 1}};
    for (const auto& [number, family] : cases) EXPECT_EQ(GetIsccNbsFamily(number), family) << number;
}

TEST(IsccNbs, OctantListsHoldTheirRowsInOrder) {
    // The sizes add up to 574 for 267 rows, so the lists overlap and a row can be found in several
    // octants.
    const int sizes[kIsccNbsOctantCount] = {52, 67, 77, 87, 47, 77, 66, 101};
    const IsccNbsEntry* entries = IsccNbsEntries();
    for (int octant = 0; octant < kIsccNbsOctantCount; ++octant) {
        int count = 0;
        const int* rows = IsccNbsOctant(octant, count);
        EXPECT_EQ(count, sizes[octant]) << "octant " << octant;
        // Strictly rising order rules out duplicates, which the counting below relies on, and lets
        // a first-wins scan settle ties on the lowest row.
        for (int k = 1; k < count; ++k) EXPECT_LT(rows[k - 1], rows[k]);
        // Every row that lies strictly inside the octant is listed in it.
        int inside = 0;
        for (int i = 0; i < kIsccNbsCount; ++i) {
            // L above 50 adds 4, a above 0 adds 2 and b above 0 adds 1. Row 115 at (60.09, -53.19,
            // 36.78) gives 4 + 0 + 1 = 5. A value exactly on a plane counts as the lower side.
            const int own = (entries[i].L > 50) * 4 + (entries[i].a > 0) * 2 + (entries[i].b > 0);
            if (own == octant) ++inside;
        }
        int listedInside = 0;
        for (int k = 0; k < count; ++k) {
            const IsccNbsEntry& e = entries[rows[k]];
            listedInside += ((e.L > 50) * 4 + (e.a > 0) * 2 + (e.b > 0)) == octant;
        }
        // Equal counts are enough here: listed rows are distinct, so those inside the octant can
        // only match the full number if none is missing.
        EXPECT_EQ(listedInside, inside) << "octant " << octant;
    }
}

TEST(IsccNbs, EveryRowFindsItself) {
    const IsccNbsEntry* entries = IsccNbsEntries();
    for (int i = 0; i < kIsccNbsCount; ++i) {
        const double lab[3] = {entries[i].L, entries[i].a, entries[i].b};
        // This also requires that no earlier row has the same coordinates, since a tie would
        // return the lower number.
        ASSERT_EQ(FindIsccNbsEntry(lab), i + 1) << entries[i].name;
    }
    const double row115[3] = {60.091986, -53.191649, 36.780674};
    EXPECT_EQ(FindIsccNbsEntry(row115), 115);
    EXPECT_EQ(GetIsccNbsFamily(FindIsccNbsEntry(row115)), 8);
}

// The nearest row within the octant the search is meant to visit, by brute force.
int nearestInOctant(const double* lab, int octant) {
    // Returns a row number counted from 1, or -1 for an empty list. The negative start value
    // admits the first row whatever its distance, and the strict comparison then keeps the lower
    // row on a tie.
    int count = 0;
    const int* rows = IsccNbsOctant(octant, count);
    int best = -1;
    double bestDistance = 0;
    for (int k = 0; k < count; ++k) {
        const double d = squaredDistance(lab, IsccNbsEntries()[rows[k]]);
        if (best < 0 || d < bestDistance) {
            best = rows[k] + 1;
            bestDistance = d;
        }
    }
    return best;
}

TEST(IsccNbs, ColoursOnAPlaneAreSearchedOnItsLowerSide) {
    const double onPlanes[][3] = {
        {50.0, 20.0, 20.0}, {70.0, 0.0, 20.0}, {70.0, 20.0, 0.0}, {50.0, 0.0, 0.0}, {0.0, 0.0, 0.0},
    };
    // On a plane the bit stays 0: (50, 20, 20) gives 0 + 2 + 1 = 3 and (70, 0, 20) gives 4 + 0 + 1
    // = 5.
    const int octants[] = {3, 5, 6, 0, 0};
    for (std::size_t i = 0; i < std::size(octants); ++i) {
        EXPECT_EQ(FindIsccNbsEntry(onPlanes[i]), nearestInOctant(onPlanes[i], octants[i])) << i;
    }
    // A grey on all three planes is a grey.
    const double grey[3] = {50.0, 0.0, 0.0};
    EXPECT_EQ(GetIsccNbsFamily(FindIsccNbsEntry(grey)), 19);
}

TEST(IsccNbs, EqualDistancesGoToTheLowerRow) {
    // The midpoint of two rows of one octant whose squared distances come out bit-equal, and
    // that no other row of the octant beats.
    const IsccNbsEntry* entries = IsccNbsEntries();
    // Counts the pairs that pass the filters, so the test cannot succeed by finding nothing to
    // check.
    int checked = 0;
    for (int octant = 0; octant < kIsccNbsOctantCount; ++octant) {
        int count = 0;
        const int* rows = IsccNbsOctant(octant, count);
        for (int x = 0; x < count; ++x) {
            for (int y = x + 1; y < count; ++y) {
                const IsccNbsEntry &p = entries[rows[x]], &q = entries[rows[y]];
                const double mid[3] = {(p.L + q.L) / 2, (p.a + q.a) / 2, (p.b + q.b) / 2};
                // Lists also hold rows from outside their octant, so a midpoint can land in
                // another one, where the search would use a different list.
                const int own = (mid[0] > 50) * 4 + (mid[1] > 0) * 2 + (mid[2] > 0);
                const double d = squaredDistance(mid, p);
                if (own != octant || d != squaredDistance(mid, q)) continue;
                bool beaten = false;
                // A third row at the same distance also disqualifies the pair, since it could have
                // the lower number. The pair itself is exempt because its own distance equals d.
                for (int k = 0; k < count && !beaten; ++k) beaten = squaredDistance(mid, entries[rows[k]]) <= d && k != x && k != y;
                if (beaten) continue;
                EXPECT_EQ(FindIsccNbsEntry(mid), rows[x] + 1);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(IsccNbs, NotANumberOrFarAwayFindsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][3] = {{nan, 0, 0}, {50, nan, 10}, {50, 10, nan}, {1e6, 0, 0}, {0, -1e5, -1e5}};
    for (const auto& lab : cases) EXPECT_EQ(FindIsccNbsEntry(lab), -1);
    // A failed search passed on as -1 yields family 1, the same as a real Red/Pink match, so
    // callers must test for -1 first.
    EXPECT_EQ(GetIsccNbsFamily(-1), 1);
    // Thirty thousand units away is still within reach.
    const double far[3] = {30000, 0, 0};
    // Row 263 has the highest L in the table and almost no a or b, which makes it nearest to a
    // point far up the L axis.
    EXPECT_EQ(FindIsccNbsEntry(far), 263);
}

}  // namespace
}  // namespace mv::engine
