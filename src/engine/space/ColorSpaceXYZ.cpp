/*
 * Converts XYZ, Yxy and luminance to and from XYZ by copying or simple ratios. Only Yxy keeps
 * state: its constructor stores the white's chromaticity, which FromXYZ uses for black.
 */
#include "engine/space/ColorSpaceXYZ.h"

namespace mv::engine {

void cColorSpaceXYZ::ToXYZ(const double* in, double* out) const {
    for (int i = 0; i < 3; ++i) out[i] = in[i];
}

void cColorSpaceXYZ::FromXYZ(const double* in, double* out) const {
    for (int i = 0; i < 3; ++i) out[i] = in[i];
}

cColorSpaceYxy::cColorSpaceYxy(const ColorSpaceStruct& description) {
    double white[3];
    description.GetWhite(white);
    const double sum = white[0] + white[1] + white[2];
    // The D50 white 0.96422, 1, 0.82521 sums to 2.78943 and gives about 0.3457, 0.3585. A zero
    // white falls back to equal thirds, avoiding a division by zero.
    mWhiteX = sum == 0.0 ? 1.0 / 3.0 : white[0] / sum;
    mWhiteY = sum == 0.0 ? 1.0 / 3.0 : white[1] / sum;
}

// Inputs are read before any output is written, so in and out may be one array.
void cColorSpaceYxy::ToXYZ(const double* in, double* out) const {
    const double Y = in[0];
    const double x = in[1];
    const double y = in[2];
    if (y == 0.0) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    out[0] = x * Y / y;
    out[1] = Y;
    out[2] = (1.0 - x - y) * Y / y;
}

void cColorSpaceYxy::FromXYZ(const double* in, double* out) const {
    const double X = in[0];
    const double Y = in[1];
    const double sum = X + Y + in[2];
    out[0] = Y;
    out[1] = sum == 0.0 ? mWhiteX : X / sum;
    out[2] = sum == 0.0 ? mWhiteY : Y / sum;
}

void cColorSpaceLux::ToXYZ(const double* in, double* out) const { out[0] = out[1] = out[2] = in[0]; }

// Luminance is Y alone; only out[0] is written.
void cColorSpaceLux::FromXYZ(const double* in, double* out) const { out[0] = in[1]; }

}  // namespace mv::engine
