/*
 * Turns the renotation rows into two matching point grids and uses them to move a Lab colour from
 * one geometry to the other. The constructor runs its stages in a fixed order, each reading
 * members that the stage before it left: pages of XYZ rows, then fits, page hues, grids, corrected
 * grids and finally cells. The private page order set during loading carries through to every grid
 * index and cell. After that the const lookups find a colour in the cells of one grid and blend
 * the same four point indices of the other.
 */
#include "engine/linearhue/LinearHueModel.h"

#include "engine/core/EngineAssert.h"
#include "engine/core/Status.h"
#include "engine/linearhue/MunsellRenotation.h"
#include "engine/numerics/HeapSort.h"
#include "engine/numerics/LinearInterpolation.h"
#include "engine/space/CielabFunctions.h"
#include "engine/space/ColorSpaceStruct.h"
#include "engine/translation/ColorTranslate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mv::engine {

namespace {

// This white has Y = 1, while the renotation's white below has Y = 100, so the two must not be
// mixed without the translation in LoadMunsellData.
constexpr double kD50[3] = {0.96422, 1.0, 0.82521};
// Illuminant C on the renotation's scale (white Y = 100).
constexpr double kIlluminantC[3] = {98.041, 100.0, 118.103};

// Source L*, a*, b*; target L*, a*, b*; widths in L*, C* and hue.
constexpr double kHueRotations[8][9] = {
    {33, 10, -41, 33, 4, -44, 10000, 30, 20},   {29, 40, -81, 29, 36, -83, 10000, 30, 20},
    {4, 2, -18, 4, -6, -18, 10, 30, 20},        {5, 3, -20, 5, -6, -20, 10, 30, 20},
    {20, 6, -22, 20, -1, -26, 10, 30, 20},      {20, 35, -7, 20, 38, 5, 15, 100, 20},
    {10, 35, -7, 10, 39, 6, 15, 100, 20},       {0, 35, -7, 0, 40, 7, 15, 100, 20}};
// L*, C* and hue minima, maxima, and the widths of the fall-off outside that box.
constexpr double kHueRestore[9] = {0, 0, 30, 50, 25, 90, 30, 30, 30};

// XYZToLab is given values relative to the white, so the division comes first; labToXyz undoes it
// by multiplying last.
void xyzToLab(const double* xyz, double* lab) {
    const double relative[3] = {xyz[0] / kD50[0], xyz[1] / kD50[1], xyz[2] / kD50[2]};
    XYZToLab(relative, lab);
}

void labToXyz(const double* lab, double* xyz) {
    LabToXYZ(lab, xyz);
    for (int i = 0; i < 3; ++i) xyz[i] *= kD50[i];
}

// Corrects by a single turn, which is enough for a hue in 0..360 changed by at most 360: -5
// becomes 355 and 365 becomes 5.
double wrapHue(double h) {
    if (h < 0.0) return h + 360.0;
    if (h >= 360.0) return h - 360.0;
    return h;
}

// Dark colours with hue angles of 0 to 70 degrees, left out of the fits.
bool IsExcludedMunsellColour(const double* lch) {
    // The hue test uses signed differences so that it holds across 0: hue 350 gives -10 against 0
    // and is not excluded, hue 40 gives 40 and -30 and is.
    return lch[0] >= 0 && lch[0] <= 30 && lch[1] >= 0 && lch[1] <= 200 &&
           cLinearHueModel::SignedHueDifference(lch[2], 0) >= 0 &&
           cLinearHueModel::SignedHueDifference(lch[2], 70) <= 0;
}

// Distance to the nearer end of the range, zero inside it, so the fall-off weight stays at its
// full value within the box.
double outside(double v, double low, double high) {
    if (v < low) return low - v;
    if (v > high) return v - high;
    return 0.0;
}

}  // namespace

// The order matters: the page hues need the regressions, the grids need the page hues, and the
// cells take their corners from the fitted grid after its correction.
cLinearHueModel::cLinearHueModel() {
    LoadMunsellData();
    BuildAxesAndRegressions();
    BuildPageHues();
    BuildGrids();
    CorrectHues();
    BuildCells();
}

// Gives the short way round: 350 - 10 = 340 becomes -20, and 10 - 350 = -340 becomes 20. A
// difference of exactly 180 or -180 is left as it is.
double cLinearHueModel::SignedHueDifference(double a, double b) {
    double d = a - b;
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

void cLinearHueModel::LoadMunsellData() {
    ColorSpaceStruct renotation;
    renotation.SetType(kSpaceYxy);
    renotation.mWhiteX = kIlluminantC[0];
    renotation.mWhiteY = kIlluminantC[1];
    renotation.mWhiteZ = kIlluminantC[2];
    ColorSpaceStruct xyzD50;
    xyzD50.SetType(kSpaceXYZ);
    cColorTranslate toD50;
    toD50.SetAdaptationMethod(2);  // Bradford
    toD50.SetSource(renotation);
    toD50.SetDestination(xyzD50);

    // Eleven greys from L* 0 to 100 start every page. Their a* and b* targets are zero, which
    // draws each fit towards the neutral axis at low chroma.
    cDataCollection neutral(0, 3, nullptr);
    for (int i = 0; i <= 10; ++i) {
        const double lab[3] = {10.0 * i, 0.0, 0.0};
        double xyz[3];
        labToXyz(lab, xyz);
        neutral.addItem(xyz);
    }

    mPages.clear();
    mPageDegrees.resize(0, 1);
    const int cubic = 3;
    const char* hue = nullptr;
    for (const MunsellRenotationRow& row : kMunsellRenotation) {
        // A change of hue name starts a new page, so rows of one hue must stand together in the
        // table. The degree of a page is added when the next one starts, and that of the last page
        // after the loop, keeping mPageDegrees parallel to mPages.
        if (hue == nullptr || std::strcmp(hue, row.hue) != 0) {
            if (hue != nullptr) mPageDegrees.addItem(&cubic);
            mPages.push_back(std::make_unique<cDataCollection>(neutral));
            hue = row.hue;
        }
        const double Yxy[3] = {row.Y, row.x, row.y};
        double xyz[3], lab[3], lch[3];
        toD50.Translate(Yxy, xyz);
        xyzToLab(xyz, lab);
        LabToLCh(lab, lch);
        // Rows with a chroma of 20 or less, or 200 or more, are dropped too; a page keeps its
        // greys even if all its rows are rejected.
        if (lch[1] > 20 && lch[1] < 200 && !IsExcludedMunsellColour(lch)) mPages.back()->addItem(xyz);
    }
    if (hue != nullptr) mPageDegrees.addItem(&cubic);
    // Gaps are filled before sorting, so the hue that orders a page comes from the extended rows
    // that the final regression also uses.
    filInGaps(2);

    mHueRotations.SetData(8, 9, &kHueRotations[0][0]);
    mHueRestore.SetData(1, 9, kHueRestore);
    SortPagesByHue();
}

// Adds points at high chroma where a page has no data, so that the later cubic fit is held there.
// The added points come from a quadratic fit of the page; the degrees are set to 2 only for this
// and put back at the end.
void cLinearHueModel::filInGaps(int degree) {
    const cDataCollectionInt saved = mPageDegrees;
    for (int p = 0; p < mPageDegrees.mNumItems; ++p) mPageDegrees.SetItem(p, 0, degree);
    for (int p = 0; p < static_cast<int>(mPages.size()); ++p) {
        cDataCollection& page = *mPages[p];
        // The row count is frozen here: a point added below does not count as a neighbour of the
        // next one, and the fit rests on the original rows alone.
        const int rowsBefore = page.mNumItems;
        std::vector<double> labs(static_cast<std::size_t>(rowsBefore) * 3);
        for (int r = 0; r < rowsBefore; ++r) xyzToLab(page.GetItem(r), &labs[3 * static_cast<std::size_t>(r)]);
        const std::unique_ptr<CMultiLinearCalculation> fit = FitHuePage(p);
        // A page whose fit fails (none of the built-in data) is not extended.
        if (!fit) continue;
        // Ten candidates at input chroma 180, with L* at 0, 11.1, 22.2 and so on up to 100. One is
        // skipped when an original row lies within 20 Lab units of it.
        for (int g = 0; g < 10; ++g) {
            const double input[2] = {g * 100.0 / 9.0, 180.0};
            double point[3] = {input[0], 0, 0};
            fit->Evaluate(1, input, point + 1);
            bool near = false;
            for (int r = 0; r < rowsBefore && !near; ++r) {
                near = LabDistance(&labs[3 * static_cast<std::size_t>(r)], point) < 20.0;
            }
            if (near) continue;
            // The check reads the chroma of the new point in place of its a*.
            double Lab[3];
            LabToLCh(point, Lab);
            ENGINE_ASSERT(Lab[1] > 75, "linearhuelch2", 6578);
            double xyz[3];
            labToXyz(point, xyz);
            page.addItem(xyz);
        }
    }
    mPageDegrees = saved;
}

int cLinearHueModel::GetPage(int page, cDataCollection& out) const {
    // A negative index is out of range as well.
    if (page < 0 || page >= static_cast<int>(mPages.size())) return 20;
    out = *mPages[page];
    return kStatusOK;
}

// Fits (L*, C*) to (a*, b*) by the degree stored for the page. Nothing forces the fitted a* and b*
// to have the chroma that was put in, which is why InvertChroma is needed later.
std::unique_ptr<CMultiLinearCalculation> cLinearHueModel::FitHuePage(int page) {
    cDataCollection rows;
    if (GetPage(page, rows) != kStatusOK) return nullptr;
    std::vector<double> inputs, targets;
    inputs.reserve(static_cast<std::size_t>(rows.mNumItems) * 2);
    targets.reserve(static_cast<std::size_t>(rows.mNumItems) * 2);
    for (int r = 0; r < rows.mNumItems; ++r) {
        double lab[3];
        xyzToLab(rows.GetItem(r), lab);
        inputs.insert(inputs.end(), {lab[0], std::sqrt(lab[1] * lab[1] + lab[2] * lab[2])});
        targets.insert(targets.end(), {lab[1], lab[2]});
    }
    // The bases are members, so the pointer handed to the fit stays valid after this method
    // returns. Each is set up again for every fit with the same arguments.
    CPolynomialFunction* basis = &mCubicBasis;
    if (mPageDegrees.GetItem(page, 0) == 2) {
        basis = &mQuadraticBasis;
        basis->Setup(2, 2, false);
    } else {
        basis->Setup(2, 3, false);
    }
    auto fit = std::make_unique<CMultiLinearCalculation>(2, basis);
    if (fit->Fit(rows.mNumItems, inputs.data(), targets.data()) != kStatusOK) return nullptr;
    return fit;
}

// Orders the pages by the hue of their fit at L* 50 and input chroma 75. The grids and cells treat
// page p + 1 as the neighbour of page p, so they depend on this order.
void cLinearHueModel::SortPagesByHue() {
    std::vector<double> hues;
    std::vector<std::unique_ptr<cDataCollection>> fitted;
    std::vector<int> degrees;
    for (int p = 0; p < static_cast<int>(mPages.size()); ++p) {
        const std::unique_ptr<CMultiLinearCalculation> fit = FitHuePage(p);
        // A page that cannot be fitted (none of the built-in data) is left out of the model.
        if (!fit) continue;
        const double input[2] = {50.0, 75.0};
        double lab[3] = {50.0, 0, 0}, lch[3];
        fit->Evaluate(1, input, lab + 1);
        LabToLCh(lab, lch);
        hues.push_back(lch[2]);
        fitted.push_back(std::move(mPages[p]));
        degrees.push_back(mPageDegrees.GetItem(p, 0));
    }
    std::vector<int> order(hues.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // The index array is sorted along with the hues, and the pages and degrees are then rebuilt
    // through it so that both stay in step.
    HeapSortWithIndex(static_cast<int>(hues.size()), hues.data(), order.data());
    mPages.clear();
    mPageDegrees.resize(0, 1);
    for (int i : order) {
        mPages.push_back(std::move(fitted[i]));
        mPageDegrees.addItem(&degrees[i]);
    }
}

void cLinearHueModel::BuildAxesAndRegressions() {
    mRegressions.clear();
    mNumPages = static_cast<int>(mPages.size());
    mNumL = 10;
    mNumC = 15;
    mLAxis.resize(mNumL, 1);
    // The top plane lies a hair above 100, so a colour with L* of exactly 100 falls inside the top
    // layer and not on its boundary.
    for (int j = 0; j < mNumL; ++j) mLAxis.SetItem(j, 0, j * 100.000000001 / 9.0);
    mCAxis.resize(mNumC, 1);
    for (int k = 0; k < mNumC; ++k) mCAxis.SetItem(k, 0, k * 200.0 / 14.0);
    // The fits are made again because sorting changed the page numbers; mRegressions[p] must
    // belong to mPages[p].
    for (int p = 0; p < mNumPages; ++p) mRegressions.push_back(FitHuePage(p));
}

// Searches in two stages. Samples at inputs 0, 10 up to 240 give the interval that brackets the
// target, then 25 samples within it are interpolated with chroma as the abscissa. If the samples
// at 70 and 80 give 72 and 83, a target of 75 picks interval 7 and refines inputs 70 to 80 in
// steps of 10/24.
double cLinearHueModel::InvertChroma(double L, double target, CMultiLinearCalculation& regression) {
    auto outputChroma = [&](double C) {
        // The polynomial need not vanish at zero chroma, so zero is fixed here and a target of 0
        // has an interval to start from.
        if (C == 0.0) return 0.0;
        const double input[2] = {L, C};
        double ab[2];
        regression.Evaluate(1, input, ab);
        return std::sqrt(ab[0] * ab[0] + ab[1] * ab[1]);
    };
    double coarse[25];
    for (int i = 0; i < 25; ++i) coarse[i] = outputChroma(10.0 * i);
    // A target beyond every sample (never one of the model's own) refines the last interval,
    // from which the interpolation below extrapolates.
    int interval = 23;
    for (int i = 0; i < 24; ++i) {
        // There is no early exit: where the chroma curve bends and several rising intervals
        // bracket the target, the last one, with the highest input, is taken.
        if (coarse[i] <= target && target <= coarse[i + 1]) interval = i;
    }
    double chroma[25], input[25];
    for (int n = 0; n < 25; ++n) {
        input[n] = 10.0 * interval + 10.0 * n / 24.0;
        chroma[n] = outputChroma(input[n]);
    }
    double result = 0.0;
    InterpolateLinear(chroma, input, 25, target, &result);
    return result;
}

void cLinearHueModel::EvaluatePage(int page, double L, double C, double* a, double* b) {
    CMultiLinearCalculation& regression = *mRegressions[page];
    const double inverted = InvertChroma(L, C, regression);
    // Zero chroma goes straight to the neutral axis, since the polynomial itself may give a small
    // tint there.
    if (inverted == 0.0) {
        *a = *b = 0.0;
        return;
    }
    const double input[2] = {L, inverted};
    double ab[2];
    regression.Evaluate(1, input, ab);
    *a = ab[0];
    *b = ab[1];
}

// The hue at L* 50 and output chroma 75 stands for the whole page: BuildGrids places every linear
// point of the page at this angle.
void cLinearHueModel::BuildPageHues() {
    mPageHues.resize(mNumPages, 1);
    for (int p = 0; p < mNumPages; ++p) {
        double lab[3] = {50.0, 0, 0}, lch[3];
        EvaluatePage(p, 50.0, 75.0, &lab[1], &lab[2]);
        LabToLCh(lab, lch);
        mPageHues.SetItem(p, 0, lch[2]);
    }
}

// The neutral points take indices 0 to mNumL - 1; then come layers j, rings k within a layer and
// pages within a ring. Ring 0 is the neutral axis, so k must be at least 1. With 40 pages, j = 1,
// k = 2, page = 3 gives 10 + 40 * (1 + 14) + 3 = 613.
int cLinearHueModel::gridIndex(int j, int k, int page) const {
    return mNumL + mNumPages * ((k - 1) + j * (mNumC - 1)) + page;
}

// Both grids are filled at the same index for the same L*, chroma and page. This pairing is what
// lets weights found in one grid be used in the other.
void cLinearHueModel::BuildGrids() {
    const int count = mNumL + mNumL * (mNumC - 1) * mNumPages;
    mLinearGrid.resize(count, 3);
    mFittedGrid.resize(count, 3);
    for (int j = 0; j < mNumL; ++j) {
        const double neutral[3] = {mLAxis.GetItem(j, 0), 0.0, 0.0};
        mLinearGrid.SetItem(j, neutral);
        mFittedGrid.SetItem(j, neutral);
    }
    for (int j = 0; j < mNumL; ++j) {
        const double L = mLAxis.GetItem(j, 0);
        for (int k = 1; k < mNumC; ++k) {
            const double C = mCAxis.GetItem(k, 0);
            for (int l = 0; l < mNumPages; ++l) {
                const int i = gridIndex(j, k, l);
                const double lch[3] = {L, C, mPageHues.GetItem(l, 0)};
                double linear[3], fitted[3] = {L, 0, 0};
                LChToLab(lch, linear);
                EvaluatePage(l, L, C, &fitted[1], &fitted[2]);
                mLinearGrid.SetItem(i, linear);
                mFittedGrid.SetItem(i, fitted);
            }
        }
    }
}

// Changes only the fitted grid; the linear grid supplies the positions from which the weights are
// taken. The ordering step runs last because the rotations and the restoring can push neighbouring
// pages past each other.
void cLinearHueModel::CorrectHues() {
    const int count = mLinearGrid.mNumItems;
    // Rotations: near each source colour the fitted hue turns by the angle from source to target.
    for (int i = 0; i < count; ++i) {
        double P[3], F[3];
        LabToLCh(mLinearGrid.GetItem(i), P);
        double strongest = 0.0;
        for (int r = 0; r < mHueRotations.mNumItems; ++r) {
            const double* row = mHueRotations.GetItem(r);
            double S[3], T[3];
            LabToLCh(row, S);
            LabToLCh(row + 3, T);
            // Source minus target, later subtracted. The first row has hues of about 283.7 and
            // 275.2, so the shift is 8.5 and a fitted hue of 283.7 turns to 275.2.
            const double shift = SignedHueDifference(S[2], T[2]);
            const double dh = SignedHueDifference(S[2], P[2]);
            const double A = shift * std::exp(-((S[0] - P[0]) * (S[0] - P[0]) / (row[6] * row[6]) +
                                                (S[1] - P[1]) * (S[1] - P[1]) / (row[7] * row[7]) +
                                                dh * dh / (row[8] * row[8])));
            // Only the shift of largest size is applied. Adding them would turn colours too far
            // where the regions overlap.
            if (std::fabs(A) > std::fabs(strongest)) strongest = A;
        }
        LabToLCh(mFittedGrid.GetItem(i), F);
        F[2] = wrapHue(F[2] - strongest);
        LChToLab(F, mFittedGrid.GetItem(i));
    }
    // Restore: inside the box the fitted hue equals the linear hue, falling off outside it.
    const double* box = mHueRestore.GetItem(0);
    for (int i = 0; i < count; ++i) {
        double P[3], F[3];
        LabToLCh(mLinearGrid.GetItem(i), P);
        LabToLCh(mFittedGrid.GetItem(i), F);
        const double dL = outside(P[0], box[0], box[3]);
        const double dC = outside(P[1], box[1], box[4]);
        const double below = SignedHueDifference(box[2], P[2]);
        const double above = SignedHueDifference(P[2], box[5]);
        // Both differences are negative or zero inside the hue range, giving 0. For hue 20 against
        // 30..90 they are 10 and -70, so dh is 10 and the hue factor is exp(-1/9), about 0.89.
        const double dh = std::max({below >= 0 ? below : 0.0, above >= 0 ? above : 0.0});
        const double weight = std::exp(-(dL * dL / (box[6] * box[6]) + dC * dC / (box[7] * box[7]) +
                                         dh * dh / (box[8] * box[8])));
        // A weight of 1 puts the fitted hue on the linear hue, and a weight near 0 leaves it
        // alone. The signed difference makes it move the short way round.
        F[2] = wrapHue(F[2] + SignedHueDifference(P[2], F[2]) * weight);
        LChToLab(F, mFittedGrid.GetItem(i));
    }
    // Order: on every ring the fitted hues increase from page to page.
    for (int pass = 0; pass < 3; ++pass) {
        for (int j = 0; j < mNumL; ++j) {
            for (int k = 1; k < mNumC; ++k) {
                for (int l = 0; l < mNumPages; ++l) {
                    double A[3], B[3];
                    double* a = mFittedGrid.GetItem(gridIndex(j, k, l));
                    LabToLCh(a, A);
                    LabToLCh(mFittedGrid.GetItem(gridIndex(j, k, (l + 1) % mNumPages)), B);
                    // A page at or past its neighbour is set just below it: 120.5 against 120
                    // becomes 119.9999988. That can in turn put it below the page before it, which
                    // was already handled, hence the repeated passes.
                    if (SignedHueDifference(A[2], B[2]) >= 0) A[2] = B[2] * 0.99999999;
                    LChToLab(A, a);
                }
            }
        }
    }
}

// Each layer and each gap between neighbouring pages gets one six-corner cell at the neutral axis
// and then eight-corner cells outward, mNumC - 1 in all. Lookup computes positions from this order
// of layer, page and band, so the two must change together.
void cLinearHueModel::BuildCells() {
    mLinearCells.clear();
    mFittedCells.clear();
    for (int d = 0; d + 1 < mNumL; ++d) {
        const int e = d + 1;
        for (int i = 0; i < mNumPages; ++i) {
            // The last page is joined to the first, which closes the ring of hues.
            const int next = (i + 1) % mNumPages;
            // The first two corners are the neutral points of the layer, whose grid indices equal
            // their lightness indices.
            const int w[6] = {d, e, gridIndex(d, 1, next), gridIndex(d, 1, i), gridIndex(e, 1, next),
                              gridIndex(e, 1, i)};
            const double* linear[6];
            const double* fitted[6];
            for (int n = 0; n < 6; ++n) {
                linear[n] = mLinearGrid.GetItem(w[n]);
                fitted[n] = mFittedGrid.GetItem(w[n]);
            }
            mLinearCells.push_back(std::make_unique<cRadialCell>(linear, w));
            mFittedCells.push_back(std::make_unique<cRadialCell>(fitted, w));
            for (int m = 1; m + 1 < mNumC; ++m) {
                const int p[8] = {gridIndex(d, m, next),     gridIndex(d, m, i),
                                  gridIndex(e, m, next),     gridIndex(e, m, i),
                                  gridIndex(d, m + 1, next), gridIndex(d, m + 1, i),
                                  gridIndex(e, m + 1, next), gridIndex(e, m + 1, i)};
                const double* linearCorners[8];
                const double* fittedCorners[8];
                for (int n = 0; n < 8; ++n) {
                    linearCorners[n] = mLinearGrid.GetItem(p[n]);
                    fittedCorners[n] = mFittedGrid.GetItem(p[n]);
                }
                mLinearCells.push_back(std::make_unique<cRadialCell>(linearCorners, p));
                mFittedCells.push_back(std::make_unique<cRadialCell>(fittedCorners, p));
            }
        }
    }
}

// Tries the likely cells first, then all of them, and last extrapolates from the nearest. The
// result is gathered apart from the output, so in and out may be the same array.
int cLinearHueModel::Lookup(const std::vector<std::unique_ptr<cRadialCell>>& cells,
                            const cDataCollection& target, bool capLightness, const double* in,
                            double* out) const {
    // Lab values that are not numbers lie in no cell (and would have no band to start from).
    if (std::isnan(in[1]) || std::isnan(in[2])) return 1;
    double p[3];
    // Written as a negated comparison so that a lightness that is not a number becomes 100; the
    // test above covers only a* and b*.
    p[0] = !(in[0] < 100.0) ? 100.0 : (in[0] <= 0.0 ? 0.0 : in[0]);
    p[1] = std::clamp(in[1], -181.0, 181.0);
    p[2] = std::clamp(in[2], -181.0, 181.0);

    int indices[4];
    double weights[4];
    const cRadialCell* found = nullptr;
    double lch[3];
    LabToLCh(p, lch);
    // Rings are 200/14 apart, so chroma 50 gives 3.5 and band 3. Clamped a* and b* can still reach
    // a chroma beyond 200, and such colours skip the shortcut.
    const int band = static_cast<int>(lch[1] * (mNumC - 1) * 0.005);
    if (band < mNumC - 1) {
        // The factor is just under 0.01 so that L* 100 gives 8, the last layer, and not 9, which
        // would index past the cells.
        const int lightness = static_cast<int>(lch[0] * (mNumL - 1) * 0.0099999999999);
        // The next band is tried as well, because the flat cell faces between two pages cut inside
        // the ring, and a colour just below a ring can lie beyond them. At the outermost band the
        // pair moves in by one to stay within the page.
        const int lower = band == mNumC - 2 ? band - 1 : band;
        for (int page = 0; page < mNumPages && !found; ++page) {
            for (int c = lower; c <= lower + 1 && !found; ++c) {
                const auto& cell = cells[static_cast<std::size_t>(
                    lightness * mNumPages * (mNumC - 1) + page * (mNumC - 1) + c)];
                if (cell->Locate(p, indices, weights)) found = cell.get();
            }
        }
    }
    // The shortcut is only a guess from chroma and lightness, and the fitted points need not sit
    // on those rings, so a miss there does not mean that the colour is outside the grid.
    for (std::size_t i = 0; i < cells.size() && !found; ++i) {
        if (cells[i]->Locate(p, indices, weights)) found = cells[i].get();
    }
    const bool inside = found != nullptr;
    if (!inside) {
        double nearest = 1e20;
        for (const auto& cell : cells) {
            const double distance = cell->Distance(p);
            if (distance < nearest) {
                nearest = distance;
                found = cell.get();
            }
        }
        // With no containing cell the nearest one supplies the weights; failure leaves out
        // unwritten.
        if (found == nullptr || !found->Extrapolate(p, indices, weights)) return 1;
    }
    double result[3] = {0, 0, 0};
    for (int n = 0; n < 4; ++n) {
        const double* point = target.GetItem(indices[n]);
        for (int r = 0; r < 3; ++r) result[r] += weights[n] * point[r];
    }
    // The top plane above 100 could otherwise return a lightness slightly over it. Extrapolated
    // results are not capped.
    if (capLightness && inside) result[0] = std::min(result[0], 100.0);
    std::copy_n(result, 3, out);
    return kStatusOK;
}

// Measured colours lie in the fitted geometry, so they are located there and rebuilt from the
// linear points; LinearToFitted swaps the two grids.
int cLinearHueModel::FittedToLinear(const double* in, double* out) const {
    return Lookup(mFittedCells, mLinearGrid, true, in, out);
}

int cLinearHueModel::LinearToFitted(const double* in, double* out) const {
    return Lookup(mLinearCells, mFittedGrid, false, in, out);
}

int cLinearHueModel::LChToLinearHueLCh(const double* in, double* out) const {
    double lab[3];
    LChToLab(in, lab);
    const int status = FittedToLinear(lab, lab);
    LabToLCh(lab, out);
    return status;
}

int cLinearHueModel::LinearHueLChToLCh(const double* in, double* out) const {
    double lab[3];
    LChToLab(in, lab);
    const int status = LinearToFitted(lab, lab);
    LabToLCh(lab, out);
    return status;
}

}  // namespace mv::engine
