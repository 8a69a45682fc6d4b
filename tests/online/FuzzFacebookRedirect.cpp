// Values read out of the sign-in dialog's redirect addresses: the first byte picks the needle,
// the rest is the address. A value found is valid UTF-8; a lifetime read from it is none, the
// distant future or a date ahead.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/facebook/FBDialog.h"
#include "online/facebook/FBLoginDialog.h"
#include "platform/foundation/URLEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view kNeedles[] = {"access_token=", "expires_in=", "error_code=", "error_msg=", "="};
    const std::string_view needle = kNeedles[data[0] % std::size(kNeedles)];
    const std::string_view url(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<std::string> value = mv::FBDialog::getStringFromUrl(url, needle);
    if (!value) return 0;
    if (!mv::isValidUTF8(*value)) std::abort();
    const std::optional<mv::Date> date = mv::FBLoginDialog::expirationDateForLifetime(value);
    if (date && *date < mv::Date::now()) std::abort();
    return 0;
}
