// The Munsell renotation data (complete set, with the extrapolated colours), compiled in from
// resources/engine/munsell_renotation_all.csv at build time. That copy keeps the published rows
// and their order within each hue; rows of one hue designation are consecutive and the
// designations run in text order ("10B", "10BG", ... "7.5YR").
#pragma once

namespace mv::engine {

struct MunsellRenotationRow {
    const char* hue;
    double value;
    double chroma;
    double x;  // CIE 1931 chromaticity under illuminant C
    double y;
    double Y;  // luminance factor, white Y = 100
};

// The published set holds 4,995 colours.
inline constexpr int kMunsellRowCount = 4995;
extern const MunsellRenotationRow kMunsellRenotation[kMunsellRowCount];

}  // namespace mv::engine
