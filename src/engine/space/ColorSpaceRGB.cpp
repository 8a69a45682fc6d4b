/*
 * Converts RGB triples to and from XYZ for sRGB, linear sRGB and linear RIMM. Each conversion is
 * one matrix product through multiply, whose scale argument moves between 0..255 and the matrices'
 * 0..1 range. Only sRGB adds a transfer curve: DecodeSRGB runs before the matrix and encode after
 * it. No state is kept between calls.
 */
#include "engine/space/ColorSpaceRGB.h"

#include <algorithm>
#include <cmath>

namespace mv::engine {

namespace {

using Matrix = double[3][3];

// IEC 61966-2-1 in the standard's four-decimal form (the forward matrix is in the header).
constexpr Matrix kXYZToSRGB = {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
// ISO 22028-2 ROMM RGB primaries and the published inverse.
constexpr Matrix kRIMMToXYZ = {{0.7977, 0.1352, 0.0313}, {0.2880, 0.7119, 0.0001}, {0.0, 0.0, 0.8249}};
constexpr Matrix kXYZToRIMM = {{1.3460, -0.2556, -0.0511}, {-0.5446, 1.5082, 0.0205}, {0.0, 0.0, 1.2123}};

// 1 / 2.4, the inverse of the exponent in DecodeSRGB.
constexpr double kEncodingExponent = 0.4166666666666667;

// out = m * (in * scale), safe when in and out are one array.
void multiply(const Matrix& m, const double* in, double scale, double* out) {
    const double v[3] = {in[0] * scale, in[1] * scale, in[2] * scale};
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
}

double encode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, kEncodingExponent) - 0.055;
}

}  // namespace

// Nothing is clipped here: a negative component takes the linear branch, so pow gets a positive
// base. An input of 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
double DecodeSRGB(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

void cColorSpaceSRGB::ToXYZ(const double* in, double* out) const {
    const double linear[3] = {DecodeSRGB(in[0] / 255.0), DecodeSRGB(in[1] / 255.0), DecodeSRGB(in[2] / 255.0)};
    multiply(kSRGBToXYZ, linear, 1.0, out);
}

void cColorSpaceSRGB::FromXYZ(const double* in, double* out) const {
    multiply(kXYZToSRGB, in, 1.0, out);
    for (int i = 0; i < 3; ++i) out[i] = encode(out[i]) * 255.0;
}

void cColorSpaceLinearSRGB::ToXYZ(const double* in, double* out) const {
    multiply(kSRGBToXYZ, in, 1.0 / 255.0, out);
}

void cColorSpaceLinearSRGB::FromXYZ(const double* in, double* out) const {
    // Not clipped, unlike sRGB, so colours outside the gamut can come out below 0 or above 255.
    multiply(kXYZToSRGB, in, 255.0, out);
}

void cColorSpaceLinearRIMM::ToXYZ(const double* in, double* out) const { multiply(kRIMMToXYZ, in, 1.0, out); }

void cColorSpaceLinearRIMM::FromXYZ(const double* in, double* out) const { multiply(kXYZToRIMM, in, 1.0, out); }

}  // namespace mv::engine
