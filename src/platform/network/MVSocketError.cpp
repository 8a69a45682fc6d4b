/*
 * Builds the Error values for socket failures, pairing a code with its domain and a message: fixed
 * texts for the socket's own codes, system texts for the rest.
 */
#include "platform/network/MVSocketError.h"

#include <cstring>

#include <netdb.h>

namespace mv {

Error MVSocketError(MVSocketErrorCode code) {
    // Stays as the text for MVSocketCFSocketError and for a value outside the enum.
    const char* text = "General CFSocket error";
    switch (code) {
    case MVSocketCFSocketError: break;
    case MVSocketCanceledError: text = "Connection canceled"; break;
    case MVSocketConnectTimeoutError: text = "Attempt to connect to host timed out"; break;
    case MVSocketReadMaxedOutError: text = "Read operation reached set maximum length"; break;
    case MVSocketReadTimeoutError: text = "Read operation timed out"; break;
    case MVSocketWriteTimeoutError: text = "Write operation timed out"; break;
    }
    return Error::withDescription(kMVSocketErrorDomain, code, text);
}

Error POSIXError(int error) { return Error::withDescription(kPOSIXErrorDomain, error, std::strerror(error)); }

// getaddrinfo codes are numbered apart from errno, so strerror would give the wrong text.
Error netDBError(int gaiError) { return Error::withDescription(kNetDBErrorDomain, gaiError, gai_strerror(gaiError)); }

}  // namespace mv
