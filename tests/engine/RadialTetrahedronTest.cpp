#include "AssertionMessage.h"
#include "engine/tetrahedral/RadialTetrahedron.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace mv::engine {
namespace {

// A small radial grid laid out as the hue model lays out its own: lightness steps, chroma rings
// and hue pages around a neutral axis, each point an (L*, a*, b*) triple.
struct RadialGrid {
    static constexpr int kL = 4, kC = 5, kPages = 8;
    std::vector<double> points;  // 3 per point
    std::vector<std::unique_ptr<cRadialCell>> cells;

    static int neutral(int j) { return j; }
    static int index(int j, int k, int page) { return kL + kPages * ((k - 1) + j * (kC - 1)) + page; }
    const double* at(int i) const { return &points[3 * static_cast<std::size_t>(i)]; }

    RadialGrid() {
        for (int j = 0; j < kL; ++j) points.insert(points.end(), {j * 100.0 / (kL - 1), 0, 0});
        for (int j = 0; j < kL; ++j) {
            for (int k = 1; k < kC; ++k) {
                for (int page = 0; page < kPages; ++page) {
                    // Uneven page angles, as real hue pages are.
                    const double h = (page * 45.0 + (page % 3) * 7.0) * M_PI / 180.0;
                    const double C = k * 30.0;
                    points.insert(points.end(), {j * 100.0 / (kL - 1), C * std::cos(h), C * std::sin(h)});
                }
            }
        }
        for (int d = 0; d + 1 < kL; ++d) {
            const int e = d + 1;
            for (int i = 0; i < kPages; ++i) {
                const int next = (i + 1) % kPages;
                const int w[6] = {neutral(d), neutral(e), index(d, 1, next), index(d, 1, i), index(e, 1, next), index(e, 1, i)};
                const double* wc[6];
                for (int n = 0; n < 6; ++n) wc[n] = at(w[n]);
                cells.push_back(std::make_unique<cRadialCell>(wc, w));
                for (int m = 1; m + 1 < kC; ++m) {
                    const int p[8] = {index(d, m, next), index(d, m, i), index(e, m, next), index(e, m, i),
                                      index(d, m + 1, next), index(d, m + 1, i), index(e, m + 1, next), index(e, m + 1, i)};
                    const double* pc[8];
                    for (int n = 0; n < 8; ++n) pc[n] = at(p[n]);
                    cells.push_back(std::make_unique<cRadialCell>(pc, p));
                }
            }
        }
    }
    const cRadialCell& cell(int d, int page, int band) const {
        return *cells[static_cast<std::size_t>((d * kPages + page) * (kC - 1) + band)];
    }
};

// Data attached to the grid points: a smooth function that is not linear.
double data(const double* p) { return std::sin(p[0] / 17.0) + 0.01 * p[1] * p[2] + 0.3 * p[1]; }

double interpolate(const RadialGrid& grid, const int* indices, const double* weights) {
    double sum = 0;
    for (int n = 0; n < 4; ++n) sum += weights[n] * data(grid.at(indices[n]));
    return sum;
}

TEST(RadialCell, ExactAtEveryVertex) {
    const RadialGrid grid;
    ASSERT_EQ(grid.cells.size(), 3u * 8u * 4u);
    for (const auto& cell : grid.cells) {
        for (int t = 0; t < cell->mCount; ++t) {
            const cRadialTetrahedron& tet = *cell->mTetrahedra[t];
            const double* vertices[4] = {tet.mV0, tet.mV1, tet.mV2, tet.mV3};
            for (int v = 0; v < 4; ++v) {
                int indices[4];
                double weights[4];
                ASSERT_EQ(tet.Locate(vertices[v], indices, weights), 1);
                for (int n = 0; n < 4; ++n) EXPECT_NEAR(weights[n], n == v ? 1.0 : 0.0, 1e-12);
                EXPECT_EQ(indices[v], tet.mIndex[v]);
                EXPECT_NEAR(interpolate(grid, indices, weights), data(grid.at(tet.mIndex[v])), 1e-12);
                EXPECT_EQ(tet.MinimumVolume(vertices[v]), 0.0);
            }
        }
    }
}

TEST(RadialCell, CoversTheGridAndReproducesLinearData) {
    const RadialGrid grid;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> L(0, 100), C(0, 120), h(0, 2 * M_PI);
    int located = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const double p[3] = {L(random), 0, 0};
        const double c = C(random) * 0.9, angle = h(random);  // keep inside the polygonal outer ring
        const double q[3] = {p[0], c * std::cos(angle), c * std::sin(angle)};
        bool found = false;
        for (const auto& cell : grid.cells) {
            int indices[4];
            double weights[4];
            if (!cell->Locate(q, indices, weights)) continue;
            found = true;
            double sum = 0, back[3] = {0, 0, 0};
            for (int n = 0; n < 4; ++n) {
                EXPECT_GE(weights[n], -1e-9);
                sum += weights[n];
                for (int r = 0; r < 3; ++r) back[r] += weights[n] * grid.at(indices[n])[r];
            }
            EXPECT_NEAR(sum, 1.0, 1e-12);
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(back[r], q[r], 1e-9);
            break;
        }
        located += found;
    }
    EXPECT_EQ(located, 2000);
}

// Where two cells meet, both split the shared quadrilateral along the same diagonal, so a point on
// the shared face interpolates to the same value from either side.
TEST(RadialCell, ContinuousAcrossCellFaces) {
    const RadialGrid grid;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> u(0, 1);
    // A point of the triangle (a, b, c), nudged 1e-7 off the face to either side: rounding puts a
    // point computed "on" a face a few ulps to one side, beyond the tetrahedra's 1e-12 tolerance.
    double normal[3];
    auto onTriangle = [&](int a, int b, int c, double* p) {
        double wa = u(random), wb = u(random);
        if (wa + wb > 1) { wa = 1 - wa; wb = 1 - wb; }
        const double *A = grid.at(a), *B = grid.at(b), *C = grid.at(c);
        for (int r = 0; r < 3; ++r) p[r] = wa * A[r] + wb * B[r] + (1 - wa - wb) * C[r];
        const double u1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const double u2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        normal[0] = u1[1] * u2[2] - u1[2] * u2[1];
        normal[1] = u1[2] * u2[0] - u1[0] * u2[2];
        normal[2] = u1[0] * u2[1] - u1[1] * u2[0];
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (double& n : normal) n /= length;
    };
    auto value = [&](const cRadialCell& cell, const double* p) -> double {
        int indices[4];
        double weights[4];
        for (double side : {1e-7, -1e-7}) {
            const double q[3] = {p[0] + side * normal[0], p[1] + side * normal[1], p[2] + side * normal[2]};
            if (cell.Locate(q, indices, weights)) return interpolate(grid, indices, weights);
        }
        ADD_FAILURE() << "not located: " << p[0] << ", " << p[1] << ", " << p[2];
        return NAN;
    };
    using G = RadialGrid;
    for (int trial = 0; trial < 50; ++trial) {
        const int d = trial % 3, i = trial % G::kPages, next = (i + 1) % G::kPages, m = 1 + trial % 2;
        double p[3];
        // Chroma face between band m and band m + 1 (both triangles of the split).
        onTriangle(G::index(d, m + 1, next), G::index(d, m + 1, i), G::index(d + 1, m + 1, i), p);
        EXPECT_NEAR(value(grid.cell(d, i, m), p), value(grid.cell(d, i, m + 1), p), 1e-6);
        onTriangle(G::index(d, m + 1, next), G::index(d + 1, m + 1, next), G::index(d + 1, m + 1, i), p);
        EXPECT_NEAR(value(grid.cell(d, i, m), p), value(grid.cell(d, i, m + 1), p), 1e-6);
        // Wedge to first hexahedral band.
        onTriangle(G::index(d, 1, next), G::index(d + 1, 1, next), G::index(d + 1, 1, i), p);
        EXPECT_NEAR(value(grid.cell(d, i, 0), p), value(grid.cell(d, i, 1), p), 1e-6);
        // Page face: this page's side of cell i is the next page's side of cell i - 1.
        const int previous = (i + G::kPages - 1) % G::kPages;
        onTriangle(G::index(d, m, i), G::index(d + 1, m, i), G::index(d, m + 1, i), p);
        EXPECT_NEAR(value(grid.cell(d, i, m), p), value(grid.cell(d, previous, m), p), 1e-6);
        onTriangle(G::neutral(d), G::neutral(d + 1), G::index(d + 1, 1, i), p);
        EXPECT_NEAR(value(grid.cell(d, i, 0), p), value(grid.cell(d, previous, 0), p), 1e-6);
        // Lightness face between band d and band d + 1.
        if (d < 2) {
            onTriangle(G::index(d + 1, m, next), G::index(d + 1, m + 1, i), G::index(d + 1, m, i), p);
            EXPECT_NEAR(value(grid.cell(d, i, m), p), value(grid.cell(d + 1, i, m), p), 1e-6);
        }
    }
}

TEST(RadialTetrahedron, FacesToleranceAndOrder) {
    const double v0[] = {0, 0, 0}, v1[] = {1, 0, 0}, v2[] = {0, 1, 0}, v3[] = {0, 0, 1};
    // Orientation the faces require: the centroid is on the non-negative side of every face.
    const double avg[] = {0.25, 0.25, 0.25};
    const cRadialTetrahedron tet(v0, v1, v2, v3, 10, 11, 12, 13);
    for (const double* face : {tet.mFace0, tet.mFace1, tet.mFace2, tet.mFace3}) {
        EXPECT_GT(cRadialTetrahedron::volume(avg, face), 0);
    }
    int indices[4];
    double weights[4];
    const double onFace[] = {0.2, 0.3, 0};
    EXPECT_EQ(cRadialTetrahedron::volume(onFace, tet.mFace0), 0.0);
    EXPECT_EQ(tet.MinimumVolume(onFace), 0.0);
    EXPECT_EQ(tet.Locate(onFace, indices, weights), 1);
    EXPECT_EQ(indices[0], 10);
    EXPECT_EQ(indices[3], 13);
    EXPECT_NEAR(weights[3], 0, 1e-15);
    const double justOutside[] = {0.2, 0.3, -1e-13};  // volume -1e-13 is within the tolerance
    EXPECT_EQ(tet.Locate(justOutside, indices, weights), 1);
    const double outside[] = {0.2, 0.3, -1e-6};
    EXPECT_EQ(tet.Locate(outside, indices, weights), 0);
    const double notANumber[] = {NAN, 0.1, 0.1};
    EXPECT_EQ(tet.Locate(notANumber, indices, weights), 0);
    // Weights extrapolate linearly outside.
    const double far[] = {2, -1, 0.5};
    EXPECT_EQ(tet.Weights(far, indices, weights), 1);
    const double* vertices[4] = {v0, v1, v2, v3};
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        for (int n = 0; n < 4; ++n) sum += weights[n] * vertices[n][r];
        EXPECT_NEAR(sum, far[r], 1e-12);
    }
}

TEST(RadialCell, SharedTetrahedronFaceGoesToTheEarlierOneAndBoxIsInclusive) {
    const RadialGrid grid;
    const cRadialCell& cell = grid.cell(0, 0, 2);
    // The first two tetrahedra (P1, P0, P3, P5) and (P0, P2, P3, P5) share the face P0, P3, P5.
    const cRadialTetrahedron& first = *cell.mTetrahedra[0];
    double p[3];
    for (int r = 0; r < 3; ++r) p[r] = (first.mV1[r] + first.mV2[r] + first.mV3[r]) / 3.0;
    int indices[4];
    double weights[4];
    ASSERT_EQ(cell.Locate(p, indices, weights), 1);
    EXPECT_EQ(indices[0], first.mIndex[0]);
    EXPECT_NEAR(weights[0], 0.0, 1e-12);
    // A corner lies on the box; a point just beyond the box is rejected before any test.
    EXPECT_EQ(cell.Locate(first.mV0, indices, weights), 1);
    const double beyond[] = {cell.mMax[0] + 1e-9, first.mV0[1], first.mV0[2]};
    EXPECT_EQ(cell.Locate(beyond, indices, weights), 0);
}

TEST(RadialCell, OutsidePointsExtrapolateFromTheNearestMiddleTetrahedron) {
    const RadialGrid grid;
    const double p[] = {40, 170, 10};  // beyond the outer ring
    double best = 1e20;
    const cRadialCell* nearest = nullptr;
    for (const auto& cell : grid.cells) {
        int indices[4];
        double weights[4];
        EXPECT_EQ(cell->Locate(p, indices, weights), 0);
        if (cell->Distance(p) < best) {
            best = cell->Distance(p);
            nearest = cell.get();
        }
    }
    ASSERT_NE(nearest, nullptr);
    int indices[4];
    double weights[4];
    ASSERT_EQ(nearest->Extrapolate(p, indices, weights), 1);
    double back[3] = {0, 0, 0}, sum = 0;
    for (int n = 0; n < 4; ++n) {
        sum += weights[n];
        for (int r = 0; r < 3; ++r) back[r] += weights[n] * grid.at(indices[n])[r];
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(back[r], p[r], 1e-9);
    EXPECT_LT(*std::min_element(weights, weights + 4), 0.0);
}

TEST(RadialTetrahedronDeathTest, WrongOrientationStops) {
    const double v0[] = {0, 0, 0}, v1[] = {1, 0, 0}, v2[] = {0, 1, 0}, v3[] = {0, 0, 1};
    const std::string expression =
        "(volume(avg,mFace0) >=0) && (volume(avg,mFace1) >=0) && (volume(avg,mFace2) >=0) && "
        "(volume(avg,mFace3) >=0)";
    EXPECT_DEATH(cRadialTetrahedron(v0, v2, v1, v3, 0, 1, 2, 3),
                 test::assertionMessage(expression, "cRadialTetrahedron", "radialTetrahedron", 88));
}

}  // namespace
}  // namespace mv::engine
