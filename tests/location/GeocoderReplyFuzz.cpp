// The address server's reply is outside input: any bytes give a place or an error, never a crash.
#include "platform/location/Placemark.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mv::ReverseGeocodeResult result = mv::parseReverseGeocodeReply({reinterpret_cast<const char*>(data), size});
    if (result.placemark) (void)mv::ABCreateStringWithAddressDictionary(result.placemark->addressDictionary, false);
    return 0;
}
