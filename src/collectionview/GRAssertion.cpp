/*
 * Logs a failed check under the name of the collection view method and then throws, so control
 * does not return to the caller; a helper words failed parameter checks.
 */
#include "collectionview/GRAssertion.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace mv {

void collectionViewAssertionFailure(const char* method, const std::string& description) {
    logSystemf("*** Assertion failure in -[GRCollectionView %s], GRCollectionView/GRCollectionView", method);
    throw Exception(kInternalInconsistencyException, description);
}

std::string invalidParameter(const char* condition) {
    return std::string("Invalid parameter not satisfying: ") + condition;
}

}  // namespace mv
