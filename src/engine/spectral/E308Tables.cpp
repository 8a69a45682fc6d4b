#include "engine/spectral/E308Tables.h"

#include "engine/core/EngineAssert.h"
#include "engine/illuminant/Illuminant.h"
#include "engine/numerics/Lagrange.h"
#include "engine/space/ColorSpaceStruct.h"

#include <cmath>
#include <numeric>

namespace mv::engine {

namespace {

constexpr int kFineStart = 360;
constexpr int kFineCount = 471;   // 360..830 nm at 1 nm, the span of the colour-matching functions
constexpr int kRowStep = 10;
constexpr double kD50Temperature = 5003.0;

// Stearns and Stearns bandpass correction for a 10 nm triangular bandpass.
constexpr double kBandpassNeighbour = -0.083;
constexpr double kBandpassCentre = 1.166;
constexpr double kBandpassEnd = 1.083;

// CIE illuminant A by its defining formula (CIE 15: c2 = 1.435e7 nm K at 2848 K, 100 at 560 nm),
// which the E308 tables were computed from; the engine's own illuminant A is the Planck curve at
// 2856 K with today's c2, a little apart in the blue.
std::vector<double> cieIlluminantA() {
    constexpr double c2 = 1.435e7;
    constexpr double temperature = 2848.0;
    std::vector<double> light(kFineCount);
    for (int i = 0; i < kFineCount; ++i) {
        const double wavelength = kFineStart + i;
        light[i] = 100.0 * std::pow(560.0 / wavelength, 5.0) * std::expm1(c2 / (temperature * 560.0)) /
                   std::expm1(c2 / (temperature * wavelength));
    }
    return light;
}

// The illuminant at 1 nm over the span of the colour-matching functions.
std::vector<double> fineLight(int type) {
    if (type == kIlluminantA) return cieIlluminantA();
    cIlluminantDescription illuminant;
    if (type == kIlluminantDaylight) {
        illuminant.SetD50();
    } else {
        illuminant.SetIlluminant(type, 0.0);
    }
    std::vector<double> light(kFineCount);
    illuminant.SampleSprague(light.data(), kFineStart, 1.0, kFineCount);
    // A lamp is tabulated over a shorter range and emits nothing outside it here.
    for (int i = 0; i < kFineCount; ++i) {
        const double wavelength = kFineStart + i;
        if (wavelength < illuminant.mStart || wavelength > illuminant.mEnd) light[i] = 0.0;
    }
    return light;
}

// Table 5 by ASTM E2022: the products of the illuminant and the colour-matching functions at
// 1 nm, distributed onto the 10 nm rows by the transpose of cubic Lagrange interpolation (the
// products beyond 780 nm fold into the last row), then scaled so that the Y column sums to 100.
E308Table tableFive(int illuminantType, const std::array<double, 3>& white) {
    const std::vector<double> light = fineLight(illuminantType);
    using Getter = bool (*)(const ObserverTriple&, cDataCollection&, double, double, int, int&, int&, bool);
    constexpr Getter kFunctions[3] = {GetObserverXBar, GetObserverYBar, GetObserverZBar};
    E308Table table;
    std::vector<double> product(kFineCount);
    for (int c = 0; c < 3; ++c) {
        cDataCollection function;
        int first = 0;
        int last = 0;
        kFunctions[c](ObserverTriple{}, function, kFineStart, 1.0, kFineCount, first, last, false);
        for (int i = 0; i < kFineCount; ++i) product[i] = light[i] * function.mData[i];
        table.columns[c].assign(kE308Rows, 0.0);
        LagrangeDistribute(kFineStart, 1, kFineCount, kFineStart, kRowStep, kE308Rows, 3,
                           product.data(), table.columns[c].data());
    }
    const double scale = 100.0 / std::accumulate(table.columns[1].begin(), table.columns[1].end(), 0.0);
    for (int c = 0; c < 3; ++c) {
        for (double& w : table.columns[c]) w *= scale;
        table.sums[c] = std::accumulate(table.columns[c].begin(), table.columns[c].end(), 0.0);
    }
    table.whitePoint = white;
    return table;
}

// Table 6: data measured with a triangular bandpass are corrected by the Stearns and Stearns
// formula before weighting with Table 5; folding that correction into the weights gives its
// transpose applied to the Table 5 columns.
E308Table tableSix(const E308Table& five) {
    E308Table table = five;
    for (int c = 0; c < 3; ++c) {
        const std::vector<double>& w = five.columns[c];
        std::vector<double>& out = table.columns[c];
        for (int j = 0; j < kE308Rows; ++j) {
            const double centre = j == 0 || j == kE308Rows - 1 ? kBandpassEnd : kBandpassCentre;
            double v = centre * w[j];
            if (j > 0) v += kBandpassNeighbour * w[j - 1];
            if (j < kE308Rows - 1) v += kBandpassNeighbour * w[j + 1];
            out[j] = v;
        }
        table.sums[c] = std::accumulate(out.begin(), out.end(), 0.0);
    }
    return table;
}

struct E308Tables {
    E308Table a5 = tableFive(kIlluminantA, {109.85, 100.0, 35.58});
    E308Table d50_5 = tableFive(kIlluminantDaylight, {96.422, 100.0, 82.521});
    E308Table f7_5 = tableFive(kIlluminantF7, {95.041, 100.0, 108.747});
    E308Table d50_6 = tableSix(d50_5);
};

const E308Tables& tables() {
    static const E308Tables held;
    return held;
}

bool isWhole(double v) { return std::fabs(v - std::round(v)) <= 1e-8; }

}  // namespace

const E308Table* FindE308Table(int illuminantType, double cct, int tableNumber) {
    const E308Tables& held = tables();
    if (illuminantType == kIlluminantDaylight && cct == kD50Temperature) {
        return tableNumber == 5 ? &held.d50_5 : tableNumber == 6 ? &held.d50_6 : nullptr;
    }
    if (tableNumber != 5) return nullptr;
    if (illuminantType == kIlluminantA) return &held.a5;
    if (illuminantType == kIlluminantF7) return &held.f7_5;
    return nullptr;
}

int getCurves(const ColorSpaceStruct& description, cDataCollection& x, cDataCollection& y,
              cDataCollection& z, double start, double step, int count, int& xFirst, int& xLast,
              int& yFirst, int& yLast, int& zFirst, int& zLast) {
    const int method = description.mWeightingMethod;
    if (!description.mUseIlluminant || !isWhole(step) || std::round(step) != kRowStep ||
        description.mObserver.type != kObserverCIE1931 || !isWhole(start / kRowStep) || count < 1 ||
        (method != 2 && method != 3)) {
        return 0;
    }
    const E308Table* table =
        FindE308Table(description.mIlluminant.mType, description.mIlluminant.mCCT, method == 2 ? 5 : 6);
    if (table == nullptr) return 0;

    double error[3];
    for (int c = 0; c < 3; ++c) {
        error[c] = std::fabs(std::accumulate(table->columns[c].begin(), table->columns[c].end(), 0.0) -
                             table->sums[c]);
    }
    ENGINE_ASSERT(error[0] + error[1] + error[2] < 1e-5, "E308Tables", 342);

    const int offset = static_cast<int>(std::lround((start - kFineStart) / kRowStep));
    cDataCollection* outputs[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c) {
        const double scale = table->whitePoint[c] / table->sums[c];
        std::vector<double> weights(count, 0.0);
        double lowFold = 0.0;
        double highFold = 0.0;
        for (int row = 0; row < kE308Rows; ++row) {
            const double w = table->columns[c][row] * scale;
            const int i = row - offset;
            if (i < 0) {
                lowFold += w;
            } else if (i >= count) {
                highFold += w;
            } else {
                weights[i] = w;
            }
        }
        weights[0] += lowFold;
        weights[count - 1] += highFold;
        outputs[c]->SetData(1, count, weights.data());
    }
    xFirst = yFirst = zFirst = 0;
    xLast = yLast = zLast = count - 1;
    return 1;
}

}  // namespace mv::engine
