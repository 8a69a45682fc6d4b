/*
 * Builds and throws the exceptions for misuse of the decoder's collections. Each raise function
 * picks the exception's name and its own wording, puts the shared prefix before it and never
 * returns to its caller.
 */
#include <cstdint>

#include "betasdk/JXCollectionErrors.h"

#include "platform/foundation/Exception.h"

namespace mv::betasdk {

namespace {
std::string prefix(const char* className, const char* selector) {
    return std::string("*** -[") + className + " " + selector + "]: ";
}
}  // namespace

void jx_raiseMutatingImmutable(const char* className, const char* selector) {
    throw mv::Exception(mv::kInternalInconsistencyException,
                        prefix(className, selector) + "mutating method sent to immutable object");
}

// Both numbers go into the text as given, without being compared here: index 5 and bound 3 read
// "index (5) beyond bounds (3)".
void jx_raiseBeyondBounds(const char* className, const char* selector, unsigned long index, unsigned long bound) {
    throw mv::Exception(mv::kRangeException, prefix(className, selector) + "index (" + std::to_string(index) +
                                                 ") beyond bounds (" + std::to_string(bound) + ")");
}

void jx_raiseInvalidArgument(const char* className, const char* selector, const std::string& what) {
    throw mv::Exception(mv::kInvalidArgumentException, prefix(className, selector) + what);
}

}  // namespace mv::betasdk
