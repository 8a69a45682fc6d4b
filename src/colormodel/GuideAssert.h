#pragma once
// Broken contracts of the guide file reader (a caller passing a position it was never given)
// stop the program with the expression, the function and the file; bad file content never does.

namespace mv {

[[noreturn]] void guideAssertFailed(const char* expression, const char* function, const char* file, int line);

}  // namespace mv

#define MV_GUIDE_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : ::mv::guideAssertFailed(#expression, __func__, __FILE__, __LINE__))
