/*
 * Gives the engine's conversions, which work through pointers and a status, a form that takes and
 * returns arrays, and inverts the sRGB-to-Lab one numerically. Each wrapper hands the status to
 * check, which throws, so a returned triple is a converted one. sRGBFromLab calls labFromSRGB
 * again and again and solves a small linear system in each round, so its answer belongs to exactly
 * the forward conversion that the other code uses.
 */
#include "ColourSeam.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/api/ColorEngine.h"

namespace mv::guidegen {

namespace {

Triple tripleOf(const LabTriple& lab) { return {lab.L, lab.a, lab.b}; }

void check(int converted) {
    if (converted != 1) throw std::runtime_error("the colour engine refused a conversion");
}

Triple minus(const Triple& x, const Triple& y) { return {x[0] - y[0], x[1] - y[1], x[2] - y[2]}; }

// The three arrays are columns, not rows: a[1] is the second row of the first column. solve
// depends on this when it swaps a column for the right-hand side.
double determinant(const std::array<Triple, 3>& columns) {
    const auto& [a, b, c] = columns;
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) + c[0] * (a[1] * b[2] - a[2] * b[1]);
}

// The step x with J x = r, by Cramer's rule; nothing for a singular J.
std::optional<Triple> solve(const std::array<Triple, 3>& jacobianColumns, const Triple& r) {
    const double d = determinant(jacobianColumns);
    // Near zero the division would throw the step far off, so the caller gets nothing and stops
    // with the colour it has.
    if (std::fabs(d) < 1e-12) return std::nullopt;
    Triple x;
    for (size_t j = 0; j < 3; ++j) {
        auto replaced = jacobianColumns;
        replaced[j] = r;
        x[j] = determinant(replaced) / d;
    }
    return x;
}

}  // namespace

Triple labFromSRGB(const Triple& rgb) {
    const RGBTriple in{rgb[0], rgb[1], rgb[2]};
    LabTriple lab{};
    check(ConvertRGBToLab(&in, &lab));
    return tripleOf(lab);
}

Triple lchFromLab(const Triple& lab) {
    const LabTriple in{lab[0], lab[1], lab[2]};
    LChTriple lch{};
    check(ConvertLabToLCh(&in, &lch));
    return {lch.L, lch.C, lch.h};
}

Triple labFromLCh(const Triple& lch) {
    const LChTriple in{lch[0], lch[1], lch[2]};
    LabTriple lab{};
    check(ConvertLChToLab(&in, &lab));
    return tripleOf(lab);
}

Triple labFromReflectance(const Reflectance& reflectance) {
    ReflectanceCurve36 in{};
    std::copy(reflectance.begin(), reflectance.end(), in.values);
    LabTriple lab{};
    check(ConvertSpectralToLab(&in, &lab));
    return tripleOf(lab);
}

std::optional<Triple> sRGBFromLab(const Triple& lab) {
    // Newton's method on the engine's own sRGB-to-Lab conversion, held inside the cube.
    Triple rgb{128, 128, 128};
    for (int iteration = 0; iteration < 40; ++iteration) {
        const Triple miss = minus(labFromSRGB(rgb), lab);
        if (std::hypot(miss[0], miss[1], miss[2]) < 1e-7) break;
        std::array<Triple, 3> columns;
        for (size_t j = 0; j < 3; ++j) {
            Triple moved = rgb;
            // Close to the top the slope is measured downwards, so the probe stays inside the
            // cube: 254.5 is probed at 254.499 and 0 at 0.001. Dividing by the signed h gives the
            // right slope either way.
            const double h = rgb[j] > 254 ? -1e-3 : 1e-3;
            moved[j] += h;
            const Triple change = minus(labFromSRGB(moved), labFromSRGB(rgb));
            columns[j] = {change[0] / h, change[1] / h, change[2] / h};
        }
        const auto step = solve(columns, miss);
        if (!step) break;
        double moved = 0;
        for (size_t j = 0; j < 3; ++j) {
            // miss is the current Lab minus the target, so the solved step is subtracted. Clamping
            // each channel keeps the next conversion within 0..255.
            const double next = std::clamp(rgb[j] - (*step)[j], 0.0, 255.0);
            moved = std::max(moved, std::fabs(next - rgb[j]));
            rgb[j] = next;
        }
        // Held against the cube's surface: the target lies outside it.
        if (moved < 1e-9) break;
    }
    // Rounding comes before the final check, so the distance is measured for the colour that is
    // returned. The limit of 1.5 therefore has to leave room for up to half a step in each
    // channel.
    for (double& channel : rgb) channel = std::round(channel);
    // A colour past the gamut ends clamped to the cube's surface, far from its target.
    const Triple back = minus(labFromSRGB(rgb), lab);
    if (std::hypot(back[0], back[1], back[2]) > 1.5) return std::nullopt;
    return rgb;
}

}  // namespace mv::guidegen
