// Published CIE tables, compiled in from resources/engine/*.csv at build time.
#pragma once

namespace mv::engine::cie {

// Relative SPDs.
inline constexpr int kD50Count = 107;  // 300..830 nm at 5 nm
extern const double d50_D50[kD50Count];
inline constexpr int kD65Count = 531;  // 300..830 nm at 1 nm
extern const double d65_D65[kD65Count];
inline constexpr int kLampCount = 81;  // 380..780 nm at 5 nm
extern const double lamps_F1[kLampCount];
extern const double lamps_F2[kLampCount];
extern const double lamps_F3[kLampCount];
extern const double lamps_F7[kLampCount];
extern const double lamps_F8[kLampCount];
extern const double lamps_F9[kLampCount];
extern const double lamps_F10[kLampCount];
extern const double lamps_F11[kLampCount];

// Colour-matching functions, 360..830 nm at 1 nm.
inline constexpr int kCmfCount = 471;
extern const double cmf1931_xbar[kCmfCount];
extern const double cmf1931_ybar[kCmfCount];
extern const double cmf1931_zbar[kCmfCount];
extern const double cmf1964_xbar[kCmfCount];
extern const double cmf1964_ybar[kCmfCount];
extern const double cmf1964_zbar[kCmfCount];

// CIE 170-1:2006 physiological observer, 390..780 nm at 5 nm.
inline constexpr int kPhysiologicalCount = 79;
extern const double cie2006_macular_rel_density[kPhysiologicalCount];
extern const double cie2006_lens_density_1[kPhysiologicalCount];
extern const double cie2006_lens_density_2[kPhysiologicalCount];
extern const double cie2006_log10_abs_L[kPhysiologicalCount];
extern const double cie2006_log10_abs_M[kPhysiologicalCount];
extern const double cie2006_log10_abs_S[kPhysiologicalCount];

// Robertson's isotemperature lines: reciprocal temperature (per megakelvin), u, v, slope t.
inline constexpr int kRobertsonCount = 31;
extern const double robertson_reciprocal_megakelvin[kRobertsonCount];
extern const double robertson_u[kRobertsonCount];
extern const double robertson_v[kRobertsonCount];
extern const double robertson_t[kRobertsonCount];

}  // namespace mv::engine::cie
