/*
 * Turns the source rows' 8-bit renderings into CIELAB centroids and finds the centroid nearest to
 * a colour. The rows are converted once while the program loads; the octant lists are built from
 * them on the first search or octant request. A search picks one octant by comparing L* with 50
 * and a* and b* with 0, then measures only the rows listed there. Rows, lists and counts are
 * filled under two once-flags and only read afterwards, so the pointers handed out stay valid and
 * need no lock.
 */
#include "engine/naming/IsccNbs.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace mv::engine {

namespace {

constexpr const char* kFamilyNames[kIsccNbsFamilyCount] = {
    "Red/Pink",
    "Yellowish Pink",
    "Reddish Orange/Reddish Brown",
    "Orange Brown",
    "Orange Yellow/Yellowish Brown",
    "Yellow/Olive Brown",
    "Greenish Yellow/Olive",
    "Yellow Green/Olive Green",
    "Yellowish Green",
    "Green",
    "Bluish Green",
    "Greenish Blue",
    "Blue",
    "Purplish Blue",
    "Violet",
    "Purple",
    "Reddish Purple",
    "Purplish Pink/Purplish Red",
    "White/Gray/Black",
};

// Rows (1-based) that lie on both sides of a dividing plane, so that a colour near the plane
// still finds them from either side.
constexpr int kOnPlaneB[] = {
    1,   7,   8,   10,  11,  14,  17,  20,  21,  22,  23,  24,  29,  44,  46,  47,  62,  64,  129, 132,
    133, 139, 140, 141, 142, 143, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
    160, 161, 162, 163, 164, 166, 189, 190, 191, 227, 228, 231, 232, 233, 234, 235, 236, 245, 246, 247,
    248, 249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 261, 262, 263, 264, 265, 266, 267,
};
constexpr int kOnPlaneA[] = {
    7,   9,   31,  33,  62,  63,  65,  70,  73,  75,  77,  79,  80,  81,  82,  83,  84,  85,  86,  87,
    88,  89,  90,  91,  92,  93,  94,  95,  96,  100, 106, 107, 108, 109, 110, 111, 112, 113, 114, 122,
    124, 125, 149, 150, 151, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 197, 198, 199, 201, 202, 203, 204, 209, 230, 231, 232, 233, 235, 263, 264, 265, 266,
    267,
};
constexpr int kOnPlaneL[] = {
    11,  12,  15,  19,  22,  27,  34,  35,  37,  39,  42,  45,  48,  51,  54,  57,  63,  66,  69,  74,
    77,  80,  82,  85,  91,  94,  95,  97,  100, 103, 106, 109, 112, 115, 116, 118, 119, 121, 123, 131,
    136, 139, 141, 145, 150, 155, 158, 159, 160, 164, 167, 169, 170, 173, 176, 177, 178, 182, 186, 191,
    195, 196, 199, 203, 205, 206, 210, 214, 216, 218, 223, 228, 233, 236, 237, 241, 245, 248, 254, 255,
    258, 262, 265,
};

constexpr double kNoneYet = 999999999.9;

IsccNbsEntry gRows[kIsccNbsCount];
std::once_flag gTableOnce;

// Each octant has room for every row, and a row enters an octant at most once, so a list cannot
// overflow.
int gOctants[kIsccNbsOctantCount][kIsccNbsCount];
int gOctantCounts[kIsccNbsOctantCount];
std::once_flag gBucketsOnce;

// The rendering the published centroid table was derived with: sRGB decoding, the sRGB matrix
// with four decimals and CIELAB against the D65 white with the CIE's 7.787 slope, held to six
// decimals. It is not the engine's own Lab step (which uses 7.7867) on purpose.
double decodeSrgb(int channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The linear branch keeps black at zero: t = 0 gives 16/116, and 116 times that minus 16 is L* =
// 0.
double labF(double t) {
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double sixDecimals(double v) {
    return std::round(v * 1e6) / 1e6;
}

// The rounded matrix and white do not cancel exactly: 255, 255, 255 gives L* = 100 but a* near
// 0.005 and b* near -0.010, so even a neutral rendering can fall on one side of a plane.
void renderingToLab(const IsccNbsSourceRow& row, IsccNbsEntry& entry) {
    const double r = decodeSrgb(row.r), g = decodeSrgb(row.g), b = decodeSrgb(row.b);
    const double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    const double fx = labF(x / 0.95047), fy = labF(y / 1.0), fz = labF(z / 1.08883);
    entry.L = sixDecimals(116.0 * fy - 16.0);
    entry.a = sixDecimals(500.0 * (fx - fy));
    entry.b = sixDecimals(200.0 * (fy - fz));
}

// Needs the list in ascending order, as the binary search could miss rows in an unsorted one.
template <std::size_t N>
bool listed(const int (&list)[N], int number) {
    return std::binary_search(list, list + N, number);
}

// Made when the program loads, before any caller's code runs.
const bool gTableLoaded = (InitIsccNbsTable(), true);

}  // namespace

void InitIsccNbsTable() {
    std::call_once(gTableOnce, [] {
        for (int i = 0; i < kIsccNbsCount; ++i) {
            const IsccNbsSourceRow& row = kIsccNbsSourceRows[i];
            gRows[i].name = row.name;
            gRows[i].family = row.family;
            renderingToLab(row, gRows[i]);
        }
    });
}

void BuildIsccNbsBuckets() {
    // This flag is not the table's, so the nested call below cannot wait on itself. Running the
    // body twice would append the rows again, as the counts only grow.
    std::call_once(gBucketsOnce, [] {
        InitIsccNbsTable();
        for (int i = 0; i < kIsccNbsCount; ++i) {
            const IsccNbsEntry& e = gRows[i];
            const int number = i + 1;
            // Which sides of each plane admit the row: bit 0 the lower side, bit 1 the upper.
            const auto sides = [](bool upper, bool onPlane) {
                return onPlane ? 3 : (upper ? 2 : 1);
            };
            const int sideL = sides(e.L > 50, listed(kOnPlaneL, number));
            const int sideA = sides(e.a > 0, listed(kOnPlaneA, number));
            const int sideB = sides(e.b > 0, listed(kOnPlaneB, number));
            for (int octant = 0; octant < kIsccNbsOctantCount; ++octant) {
                // An octant number carries L* in bit 2, a* in bit 1 and b* in bit 0, so octant 5
                // (binary 101) needs the upper L* side, the lower a* side and the upper b* side.
                // Row 265 is in all three lists, gets 3 for each plane and enters all eight
                // octants.
                const bool admitted = (sideL & (1 << ((octant >> 2) & 1))) &&
                                      (sideA & (1 << ((octant >> 1) & 1))) &&
                                      (sideB & (1 << (octant & 1)));
                if (admitted) gOctants[octant][gOctantCounts[octant]++] = i;
            }
        }
    });
}

int FindIsccNbsEntry(const double* lab) {
    BuildIsccNbsBuckets();
    const double L = lab[0], a = lab[1], b = lab[2];
    // Strict comparisons put a colour on a plane into the lower side, as the bucket build does:
    // (50, 0, 0) searches octant 0 and (60, -5, 10) octant 5.
    const int octant = (L > 50 ? 4 : 0) + (a > 0 ? 2 : 0) + (b > 0 ? 1 : 0);
    double best = kNoneYet;
    int result = -1;
    for (int k = 0; k < gOctantCounts[octant]; ++k) {
        const int i = gOctants[octant][k];
        const double dL = L - gRows[i].L, da = a - gRows[i].a, db = b - gRows[i].b;
        const double d = dL * dL + da * da + db * db;
        // The lists hold rows in ascending order, so a strict test keeps the lowest number on a
        // tie.
        if (d < best) {
            best = d;
            result = i + 1;
        }
    }
    return result;
}

int GetIsccNbsFamily(int number) {
    InitIsccNbsTable();
    // The -1 of a failed search is read as row 1 here, so a caller has to test for it first.
    return gRows[std::clamp(number, 1, kIsccNbsCount) - 1].family;
}

const IsccNbsEntry* IsccNbsEntries() {
    InitIsccNbsTable();
    return gRows;
}

const char* IsccNbsFamilyName(int family) {
    return kFamilyNames[std::clamp(family, 1, kIsccNbsFamilyCount) - 1];
}

const int* IsccNbsOctant(int octant, int& count) {
    BuildIsccNbsBuckets();
    octant = std::clamp(octant, 0, kIsccNbsOctantCount - 1);
    count = gOctantCounts[octant];
    return gOctants[octant];
}

}  // namespace mv::engine
