#pragma once
// Errors of MVSocket: its own codes in "MVSocketErrorDomain", and system errors by errno.

#include <string>

#include "platform/foundation/Error.h"

namespace mv {

inline constexpr const char* kMVSocketErrorDomain = "MVSocketErrorDomain";
inline constexpr const char* kMVSocketException = "MVSocketException";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kNetDBErrorDomain = "kCFStreamErrorDomainNetDB";

enum MVSocketErrorCode : int {
    MVSocketCFSocketError = -1,
    MVSocketCanceledError = 1,
    MVSocketConnectTimeoutError = 2,
    MVSocketReadMaxedOutError = 3,
    MVSocketReadTimeoutError = 4,
    MVSocketWriteTimeoutError = 5,
};

Error MVSocketError(MVSocketErrorCode code);
// errno in the POSIX domain with the system's message.
Error POSIXError(int error);
// A getaddrinfo failure with the resolver's message.
Error netDBError(int gaiError);

}  // namespace mv
