// Status codes the engine answers instead of raising errors.
#pragma once

namespace mv::engine {

inline constexpr int kStatusOK = 0;
// An unsupported space, a missing description or a malformed PCA description.
inline constexpr int kStatusUnsupported = 1;
inline constexpr int kStatusNoMemory = 2;
inline constexpr int kStatusIndexOutOfRange = 23;
inline constexpr int kStatusSingular = 70;
// A pair of colour spaces that cannot be converted into one another.
inline constexpr int kStatusCannotConvert = 83;

}  // namespace mv::engine
