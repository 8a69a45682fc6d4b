/*
 * Finds the tetrahedron of a grid cell that contains a point and returns its four vertex indices
 * with interpolation weights. A cell splits its eight corners into six tetrahedra or its six
 * corners into three, and Locate tests the bounding box before trying them in turn. Distance and
 * Extrapolate work from face volumes instead, so they also give results for points outside the
 * cell.
 */
#include "engine/tetrahedral/RadialTetrahedron.h"

#include <algorithm>
#include <cmath>

namespace mv::engine {

namespace {

void copy3(double* to, const double* from) { std::copy_n(from, 3, to); }

void makeFace(double* face, const double* a, const double* b, const double* c) {
    copy3(face, a);
    copy3(face + 3, b);
    copy3(face + 6, c);
}

}  // namespace

// The faces are wound so that volume is not negative for a point inside, which holds only for one
// handedness of the vertices: v0 at the origin with v1, v2 and v3 on the x, y and z axes is valid,
// while swapping two of them trips the assertion.
cRadialTetrahedron::cRadialTetrahedron(const double* v0, const double* v1, const double* v2,
                                       const double* v3, int i0, int i1, int i2, int i3)
    : mIndex{i0, i1, i2, i3}, mInverse(4, 4) {
    copy3(mV0, v0);
    copy3(mV1, v1);
    copy3(mV2, v2);
    copy3(mV3, v3);
    makeFace(mFace0, mV0, mV2, mV1);
    makeFace(mFace1, mV2, mV3, mV1);
    makeFace(mFace2, mV0, mV3, mV2);
    makeFace(mFace3, mV0, mV1, mV3);
    const double* vertices[4] = {mV0, mV1, mV2, mV3};
    // Each column holds a vertex and a 1, so the inverse maps (p, 1) to four weights that sum to 1
    // and reproduce p.
    for (int n = 0; n < 4; ++n) {
        for (int r = 0; r < 3; ++r) mInverse.SetItem(r, n, vertices[n][r]);
        mInverse.SetItem(3, n, 1.0);
    }
    // A flat tetrahedron (never built from the grids) keeps whatever the failed inversion left.
    mInverse.invert();
    double avg[3];
    for (int r = 0; r < 3; ++r) avg[r] = (mV0[r] + mV1[r] + mV2[r] + mV3[r]) / 4.0;
    ENGINE_ASSERT((volume(avg,mFace0) >=0) && (volume(avg,mFace1) >=0) && (volume(avg,mFace2) >=0) && (volume(avg,mFace3) >=0),
                  "radialTetrahedron", 88);
}

// Signed triple product, six times the volume of the tetrahedron formed by p and the face. It is
// zero in the plane of the face and changes sign across it.
double cRadialTetrahedron::volume(const double* p, const double* face) {
    const double a[3] = {face[0] - p[0], face[1] - p[1], face[2] - p[2]};
    const double b[3] = {face[3] - p[0], face[4] - p[1], face[5] - p[2]};
    const double c[3] = {face[6] - p[0], face[7] - p[1], face[8] - p[2]};
    return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
}

double cRadialTetrahedron::MinimumVolume(const double* p) const {
    return std::min({std::fabs(volume(p, mFace0)), std::fabs(volume(p, mFace1)),
                     std::fabs(volume(p, mFace2)), std::fabs(volume(p, mFace3))});
}

int cRadialTetrahedron::Locate(const double* p, int* indices, double* weights) const {
    // The small negative limit keeps points on a shared face from being lost to rounding.
    for (const double* face : {mFace0, mFace1, mFace2, mFace3}) {
        // Written so that a volume that is not a number also counts as outside.
        if (!(volume(p, face) >= -1e-12)) return 0;
    }
    return Weights(p, indices, weights);
}

// Makes no inside test: a point beyond a face gets a negative weight for the opposite vertex,
// which extends the interpolation linearly.
int cRadialTetrahedron::Weights(const double* p, int* indices, double* weights) const {
    for (int n = 0; n < 4; ++n) {
        const double* row = mInverse.GetItem(n);
        weights[n] = row[3] + row[0] * p[0] + row[1] * p[1] + row[2] * p[2];
        indices[n] = mIndex[n];
    }
    return 1;
}

void cRadialCell::add(const double* const corners[], const int indices[], int a, int b, int c,
                      int d) {
    mTetrahedra[mCount++] = std::make_unique<cRadialTetrahedron>(
        corners[a], corners[b], corners[c], corners[d], indices[a], indices[b], indices[c],
        indices[d]);
}

void cRadialCell::setBoundingBox(const double* const corners[], int count) {
    copy3(mMax, corners[0]);
    copy3(mMin, corners[0]);
    for (int i = 1; i < count; ++i) {
        for (int r = 0; r < 3; ++r) {
            mMax[r] = std::max(mMax[r], corners[i][r]);
            mMin[r] = std::min(mMin[r], corners[i][r]);
        }
    }
}

// The order of these calls matters, because Extrapolate picks its candidates by position, and so
// does the order of corners within each, which sets the handedness.
cRadialCell::cRadialCell(const double* const (&corners)[8], const int (&indices)[8]) {
    add(corners, indices, 1, 0, 3, 5);
    add(corners, indices, 0, 2, 3, 5);
    add(corners, indices, 2, 7, 3, 5);
    add(corners, indices, 6, 7, 2, 4);
    add(corners, indices, 7, 4, 5, 2);
    add(corners, indices, 4, 2, 0, 5);
    setBoundingBox(corners, 8);
}

cRadialCell::cRadialCell(const double* const (&corners)[6], const int (&indices)[6]) {
    add(corners, indices, 0, 1, 5, 4);
    add(corners, indices, 0, 2, 4, 5);
    add(corners, indices, 0, 2, 5, 3);
    setBoundingBox(corners, 6);
}

int cRadialCell::Locate(const double* p, int* indices, double* weights) const {
    for (int r = 0; r < 3; ++r) {
        if (!(mMin[r] <= p[r] && p[r] <= mMax[r])) return 0;
    }
    // The first match wins, so a point on a shared face goes to the earlier tetrahedron.
    for (int i = 0; i < mCount; ++i) {
        if (mTetrahedra[i]->Locate(p, indices, weights)) return 1;
    }
    return 0;
}

// The result is a volume measure for comparison, not a length.
double cRadialCell::Distance(const double* p) const {
    double smallest = mTetrahedra[0]->MinimumVolume(p);
    for (int i = 1; i < mCount; ++i) smallest = std::min(smallest, mTetrahedra[i]->MinimumVolume(p));
    return smallest;
}

int cRadialCell::Extrapolate(const double* p, int* indices, double* weights) const {
    int first;
    // The candidates are entries 1 and 2 of a three-part cell, or 2 and 3 of a six-part one.
    if (mCount == 3) {
        first = 1;
    } else if (mCount == 6) {
        first = 2;
    } else {
        return 0;
    }
    const cRadialTetrahedron& a = *mTetrahedra[first];
    const cRadialTetrahedron& b = *mTetrahedra[first + 1];
    // Takes the candidate whose smallest face volume is larger: 0.2 against 0.05 selects a, and a
    // tie selects b.
    return (a.MinimumVolume(p) > b.MinimumVolume(p) ? a : b).Weights(p, indices, weights);
}

}  // namespace mv::engine
