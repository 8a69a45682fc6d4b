#pragma once
// What the SDK tells the service about the machine it runs on. Stateless; every answer is read
// afresh from the system.

#include <optional>
#include <string>
#include <string_view>

namespace mv::betasdk {

class TFDeviceInfo {
public:
    static std::string machine();       // the machine field of uname ("x86_64")
    static std::string architecture();  // from the running executable's ELF header
    static std::optional<std::string> carrier() { return std::nullopt; }  // no cellular carrier here
    // "Cellular Active", "Wifi Active" or "No Connection". Main thread only.
    static std::string connectivityState();
    // SHA-1 text of the first usable link-layer address as "XX:XX:XX:XX:XX:XX", or
    // "if_nametoindex failure" when the machine has none.
    static std::string macAddressSha1();

    // NAME and VERSION_ID of /etc/os-release; "Linux" and the kernel release when absent.
    static std::string systemName();
    static std::string systemVersion();
    // One field of an os-release text (quotes removed), or nothing.
    static std::optional<std::string> osReleaseField(std::string_view text, std::string_view key);

    // From $LANG ("en_US.UTF-8" gives the locale "en_US" and the language "en"); "en_US_POSIX"
    // and "en" for the C locale or none.
    static std::string locale();
    static std::string language();
    // The C library's local time zone: its standard abbreviation and its offset from GMT now.
    static std::string timeZoneName();
    static long timeZoneOffset();
};

// The SDK's memory sampler: nothing starts it.
class TFMemoryMonitor {
public:
    static void startMemoryMonitor() {}
};

}  // namespace mv::betasdk
