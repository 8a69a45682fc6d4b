// ASTM E308 10 nm weighting tables for the CIE 1931 observer, 360..780 nm: Table 5 (for data
// corrected for spectral bandpass) under A, D50 and F7, and Table 6 (bandpass correction
// included) under D50. They are computed once, at first use, by the ASTM E2022 method from the
// CIE tables the engine holds (see E308Tables.cpp), rather than carried as data.
#pragma once

#include "engine/containers/DataCollection.h"

#include <array>
#include <vector>

namespace mv::engine {

class ColorSpaceStruct;

inline constexpr int kE308Rows = 43;   // 360..780 nm at 10 nm

struct E308Table {
    std::array<std::vector<double>, 3> columns;   // X, Y, Z weights of the 43 rows
    std::array<double, 3> sums;                   // column sums as tabulated
    std::array<double, 3> whitePoint;             // X, Y = 100, Z
};

// The table for an illuminant description's type and temperature, tableNumber 5 or 6; null when
// E308 has none.
const E308Table* FindE308Table(int illuminantType, double cct, int tableNumber);

// Weights of count 10 nm samples from start, for the description's illuminant and weighting
// method (2 Table 5, 3 Table 6), the rows outside the range folded into the end weights and each
// column scaled to sum to its white point. 1 with x, y, z filled and first = 0, last = count - 1
// for all three; 0 (outputs untouched) when no table applies.
int getCurves(const ColorSpaceStruct& description, cDataCollection& x, cDataCollection& y,
              cDataCollection& z, double start, double step, int count, int& xFirst, int& xLast,
              int& yFirst, int& yLast, int& zFirst, int& zLast);

}  // namespace mv::engine
