#pragma once
// Errors of the measuring-device link: the device's result code, or 0xFFFF for the link's own
// failures (time-out, cancellation, closed device).

#include <cstdint>

#include "platform/foundation/Error.h"

namespace mv {

inline constexpr const char* MVTintoraDeviceErrorDomain = "com.veltora.device.tintora.error.domain";
inline constexpr const char* MVTintoraDeviceErrorStringKey = "com.veltora.device.tintora.error.string";

// With `withName`, the userInfo holds the result code's name text.
Error tintoraError(uint16_t resultCode, bool withName);

}  // namespace mv
