#pragma once
// The application's information dictionary: the property list "Info.plist" of the bundle's
// resources (version texts, addresses the application is given).

#include "platform/foundation/Value.h"

namespace mv {

// Empty when the file is missing or unreadable.
Value mainBundleInfoDictionary();

}  // namespace mv
