#pragma once
// The exceptions the decoder's collections raise on misuse, named and worded as the platform's own.

#include <string>

namespace mv::betasdk {

[[noreturn]] void jx_raiseMutatingImmutable(const char* className, const char* selector);
[[noreturn]] void jx_raiseBeyondBounds(const char* className, const char* selector, unsigned long index,
                                       unsigned long bound);
[[noreturn]] void jx_raiseInvalidArgument(const char* className, const char* selector, const std::string& what);

// Advances a mutation counter, skipping 0 (which marks an immutable collection).
inline void jx_advanceMutations(uint32_t& mutations) {
    if (++mutations == 0) mutations = 1;
}

}  // namespace mv::betasdk
