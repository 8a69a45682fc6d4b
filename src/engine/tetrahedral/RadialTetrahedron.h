// Tetrahedra of a radial grid (lightness steps, chroma rings and hue pages around a neutral axis)
// that find the tetrahedron holding a point and give its barycentric weights on the four vertices,
// so that data attached to the grid points can be interpolated (or, outside, extrapolated).
#pragma once

#include "engine/containers/MatrixDC.h"

#include <memory>

namespace mv::engine {

class cRadialTetrahedron {
public:
    double mV0[3], mV1[3], mV2[3], mV3[3];
    // Faces as three vertices each, oriented so that the inside lies on the non-negative side.
    double mFace0[9], mFace1[9], mFace2[9], mFace3[9];
    int mIndex[4];
    // Inverse of the matrix whose column n is (Vn, 1).
    cMatrixDC mInverse;

    // Stops on an assertion when the vertices are not in the orientation the faces require.
    cRadialTetrahedron(const double* v0, const double* v1, const double* v2, const double* v3,
                       int i0, int i1, int i2, int i3);

    // Six times the signed volume of (p, A, B, C) for the face (A, B, C).
    static double volume(const double* p, const double* face);
    // The smallest absolute volume of p against the four faces.
    double MinimumVolume(const double* p) const;
    // 1 with the vertices' grid indices and weights when p lies inside (within 1e-12), else 0.
    int Locate(const double* p, int* indices, double* weights) const;
    // The weights without the inside test (negative outside: linear extrapolation); always 1.
    int Weights(const double* p, int* indices, double* weights) const;
};

class cRadialCell {
public:
    double mMax[3];
    double mMin[3];
    std::unique_ptr<cRadialTetrahedron> mTetrahedra[6];
    int mCount = 0;

    // Hexahedral cell from its corners P0..P7: six tetrahedra.
    cRadialCell(const double* const (&corners)[8], const int (&indices)[8]);
    // Wedge cell next to the neutral axis from its corners W0..W5: three tetrahedra.
    cRadialCell(const double* const (&corners)[6], const int (&indices)[6]);

    // 1 with indices and weights from the first tetrahedron that holds p, else 0; a point outside
    // the bounding box is rejected before any tetrahedron is tried.
    int Locate(const double* p, int* indices, double* weights) const;
    // The smallest MinimumVolume over the cell's tetrahedra.
    double Distance(const double* p) const;
    // Weights from the better of the two middle tetrahedra; 1, or 0 for a malformed cell.
    int Extrapolate(const double* p, int* indices, double* weights) const;

private:
    void add(const double* const corners[], const int indices[], int a, int b, int c, int d);
    void setBoundingBox(const double* const corners[], int count);
};

}  // namespace mv::engine
