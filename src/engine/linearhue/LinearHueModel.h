// The hue-linearised model behind the hue-linearised Lab and LCh spaces: it maps CIE LCh (D50)
// to an LCh in which every Munsell hue page lies on one constant hue angle, and back. It is built
// once from the Munsell renotation data: the colours grouped into hue pages, each page fitted by a
// polynomial (L*, C*) -> (a*, b*), two radial grids made (linear: each page a half-plane of
// constant hue; fitted: each page following its fit), the fitted grid corrected in a few regions,
// and both grids cut into tetrahedral cells. A colour is located in one grid and interpolated in
// the other with the same barycentric weights. Once built the model is only read.
#pragma once

#include "engine/containers/DataCollection.h"
#include "engine/containers/DataCollectionInt.h"
#include "engine/regression/LinearCalculation.h"
#include "engine/regression/PolynomialFunction.h"
#include "engine/tetrahedral/RadialTetrahedron.h"

#include <memory>
#include <vector>

namespace mv::engine {

class cLinearHueModel {
public:
    // Builds the whole model; raises the allocation failure when memory runs out.
    cLinearHueModel();
    cLinearHueModel(const cLinearHueModel&) = delete;
    cLinearHueModel& operator=(const cLinearHueModel&) = delete;

    // LCh to hue-linearised LCh and back: 0, or 1 when no cell could be used (out is then the
    // input converted to Lab and back). in and out may be the same triple.
    int LChToLinearHueLCh(const double* in, double* out) const;
    int LinearHueLChToLCh(const double* in, double* out) const;
    // The grid lookups on Lab triples: 0, or 1 with out untouched.
    int FittedToLinear(const double* in, double* out) const;
    int LinearToFitted(const double* in, double* out) const;

    // The page's least-squares fit at its degree, or null when the page is missing or the fit
    // fails.
    std::unique_ptr<CMultiLinearCalculation> FitHuePage(int page);
    // 0 with the page's rows (X, Y, Z against D50) in out, or 20 for an index out of range.
    int GetPage(int page, cDataCollection& out) const;
    // The fitted (a*, b*) of a page at L* and the chroma C* (found by inverting the fit's chroma).
    void EvaluatePage(int page, double L, double C, double* a, double* b);
    // The fit's input chroma whose output chroma is the target.
    double InvertChroma(double L, double target, CMultiLinearCalculation& regression);
    // a - b brought into -180..180 (inputs in 0..360).
    static double SignedHueDifference(double a, double b);

    int numPages() const { return mNumPages; }
    const cDataCollection& linearGrid() const { return mLinearGrid; }
    const cDataCollection& fittedGrid() const { return mFittedGrid; }
    const cDataCollection& pageHues() const { return mPageHues; }

private:
    CPolynomialFunction mQuadraticBasis;
    CPolynomialFunction mCubicBasis;
    std::vector<std::unique_ptr<CMultiLinearCalculation>> mRegressions;
    int mNumPages = 0;
    int mNumL = 10;
    int mNumC = 15;
    cDataCollection mLAxis;
    cDataCollection mPageHues;
    cDataCollection mCAxis;
    cDataCollection mLinearGrid;
    cDataCollection mFittedGrid;
    std::vector<std::unique_ptr<cRadialCell>> mLinearCells;
    std::vector<std::unique_ptr<cRadialCell>> mFittedCells;
    std::vector<std::unique_ptr<cDataCollection>> mPages;
    cDataCollectionInt mPageDegrees;
    cDataCollection mHueRotations;
    cDataCollection mHueRestore;

    void LoadMunsellData();
    void filInGaps(int degree);
    void SortPagesByHue();
    void BuildAxesAndRegressions();
    void BuildPageHues();
    void BuildGrids();
    void CorrectHues();
    void BuildCells();

    int gridIndex(int j, int k, int page) const;
    int Lookup(const std::vector<std::unique_ptr<cRadialCell>>& cells, const cDataCollection& target,
               bool capLightness, const double* in, double* out) const;
};

}  // namespace mv::engine
