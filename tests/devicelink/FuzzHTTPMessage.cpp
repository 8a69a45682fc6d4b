// Feeds arbitrary bytes, in two pieces, to the request and response parsers; a message that
// parses must serialize to bytes that parse back to the same message.
#include <cstdint>
#include <cstdlib>

#include "devicelink/HTTPURL.h"
#include "devicelink/NSHTTPMessage.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void roundTrip(bool isRequest, const uint8_t* data, size_t size, size_t split) {
    mv::NSHTTPMessage message(isRequest);
    const bool ok = message.appendData(data, split) && message.appendData(data + split, size - split);
    if (!ok || !message.isHeaderComplete()) return;
    if (isRequest) check(mv::URLPath(message.requestURL()).front() == '/');

    const mv::Data wire = message.data();
    mv::NSHTTPMessage again(isRequest);
    check(again.appendData(wire) && again.isHeaderComplete());
    check(again.allHeaderFields() == message.allHeaderFields());
    check(again.body() == message.body());
    check(again.version() == message.version());
    if (isRequest) {
        check(again.requestMethod() == message.requestMethod());
        check(mv::URLPath(again.requestURL()) == mv::URLPath(message.requestURL()));
    } else {
        check(again.responseStatusLine() == message.responseStatusLine());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks where the rest is split; empty input is fed as no bytes at all.
    const size_t split = size > 1 ? data[0] % size : 0;
    const uint8_t* rest = size > 0 ? data + 1 : data;
    const size_t length = size > 0 ? size - 1 : 0;
    roundTrip(true, rest, length, split > 0 ? split - 1 : 0);
    roundTrip(false, rest, length, split > 0 ? split - 1 : 0);
    return 0;
}
