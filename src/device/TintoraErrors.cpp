/*
 * Keeps the result code as given: 0 stays 0 as the error's number, though its text reads "ERROR_OK
 * (0x3301)".
 */
#include "device/TintoraErrors.h"

#include "device/TintoraCodes.h"

namespace mv {

Error tintoraError(uint16_t resultCode, bool withName) {
    Value::Dictionary userInfo;
    if (withName) userInfo.emplace(MVTintoraDeviceErrorStringKey, tintoraResultCodeString(resultCode));
    return Error(MVTintoraDeviceErrorDomain, resultCode, std::move(userInfo));
}

}  // namespace mv
