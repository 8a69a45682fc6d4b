#pragma once
// The library's programming errors go through the assertion handler: the failure is logged with
// the method and the source file, then raised as NSInternalInconsistencyException with the text.
#include <string>

namespace mv {

[[noreturn]] void collectionViewAssertionFailure(const char* method, const std::string& description);

// The text of a failed parameter check.
std::string invalidParameter(const char* condition);

}  // namespace mv
