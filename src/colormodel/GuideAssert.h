#pragma once
// Broken contracts of the guide file reader (a caller passing a position it was never given)
// stop the program with the expression, the function and the file; bad file content never does.

namespace mv {

[[noreturn]] void guideAssertFailed(const char* expression, const char* function, const char* file, int line);

// The source units the reader's diagnostics name: fixed identifiers, whatever the build's paths.
inline constexpr const char* kGuideProviderUnit = "VeltoraColorLibrary/Sources/Internal/InternalFandeckLazy";
inline constexpr const char* kGuideSwatchUnit = "VeltoraColorLibrary/Sources/Internal/InternalSwatch";

}  // namespace mv

#define MV_GUIDE_ASSERT(expression, unit) \
    ((expression) ? static_cast<void>(0) : ::mv::guideAssertFailed(#expression, __func__, unit, __LINE__))
