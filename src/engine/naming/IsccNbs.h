// ISCC-NBS colour naming: the 267 centroids with their hue families, and the nearest centroid of
// a CIELAB colour found through eight octant lists.
#pragma once

namespace mv::engine {

inline constexpr int kIsccNbsCount = 267;
inline constexpr int kIsccNbsFamilyCount = 19;
inline constexpr int kIsccNbsOctantCount = 8;

struct IsccNbsEntry {
    const char* name;
    double L;
    double a;
    double b;
    int family;  // 1..19
};

// One published row as the resource table holds it: the centroid's 8-bit sRGB rendering.
struct IsccNbsSourceRow {
    int row;
    int standardNumber;
    const char* name;
    int r;
    int g;
    int b;
    int family;
};
extern const IsccNbsSourceRow kIsccNbsSourceRows[kIsccNbsCount];

// Makes the rows (L*a*b* derived from each rendering) and the family names. Runs once, when the
// program loads; later calls do nothing.
void InitIsccNbsTable();
// Fills the octant lists; runs once, on the first search, whichever thread makes it.
void BuildIsccNbsBuckets();

// The 1-based number of the row nearest to lab (L*, a*, b*), or -1 when none is nearer than
// 999999999.9 (a NaN coordinate). Among rows at equal distance the lowest number wins.
int FindIsccNbsEntry(const double* lab);
// The family of the 1-based row number, read as 1 below 1 and as 267 above 267.
int GetIsccNbsFamily(int number);

// The 267 rows (0-based storage of the 1-based numbers) and a family's name (family 1..19).
const IsccNbsEntry* IsccNbsEntries();
const char* IsccNbsFamilyName(int family);
// The 0-based row indices of octant (L* > 50) * 4 + (a* > 0) * 2 + (b* > 0); built on first use.
const int* IsccNbsOctant(int octant, int& count);

}  // namespace mv::engine
