/*
 * Turns facts about the host into the short texts and the one number that describe a device:
 * hardware, network, system, locale and time zone. Helpers in the unnamed namespace fetch raw
 * system text; the public methods cut it down and choose a fallback. Name and version go through
 * one os-release parser, and locale and language through one reading of LANG, so each pair agrees.
 */
#include "betasdk/TFDeviceInfo.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "betasdk/TFCrypto.h"
#include "betasdk/TFReachability.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DeviceInfo.h"

namespace mv::betasdk {

namespace {

std::string kernelRelease() {
    utsname names{};
    return uname(&names) == 0 ? names.release : "";
}

std::string osRelease() {
    const auto bytes = mv::readFile("/etc/os-release");
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// $LANG without its encoding and modifier; nothing for the C locale.
std::optional<std::string> localeName() {
    const char* lang = std::getenv("LANG");
    if (lang == nullptr) return std::nullopt;
    std::string name(lang);
    // "de_DE@euro" becomes "de_DE"; without either mark the search gives npos and the whole text
    // stays. "C.UTF-8" is cut to "C" and so counts as no locale below.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    return name;
}

}  // namespace

std::string TFDeviceInfo::machine() { return mv::hardwareModel(); }

std::string TFDeviceInfo::architecture() {
    Elf64_Ehdr header{};
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    // Twenty bytes are enough: 16 of e_ident, then two each for e_type and e_machine. These lie at
    // the same offsets in 32-bit and 64-bit headers, so the Elf64 struct serves both. The signed
    // cast lets a read result of -1 fail the comparison.
    const bool read = fd >= 0 && ::read(fd, &header, sizeof header) >= ssize_t(EI_NIDENT + 4);
    if (fd >= 0) ::close(fd);
    if (!read || header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1) return "unknown";
    switch (header.e_machine) {
    case EM_X86_64: return "x86_64";
    case EM_386: return "i386";
    case EM_AARCH64: return "arm64";
    case EM_ARM: return "arm";
    case EM_RISCV: return "riscv64";
    case EM_PPC64: return "ppc64";
    default: return "unknown";
    }
}

std::string TFDeviceInfo::connectivityState() {
    const auto watcher = TFReachability::tfReachabilityForInternetConnection();
    if (!watcher) return "No Connection";
    // The status is read between start and stop, and the notifier is stopped before the answer is
    // chosen, so no path leaves it running.
    watcher->startTFNotifier();
    const TFNetworkStatus status = watcher->currentTFReachabilityStatus();
    watcher->stopTFNotifier();
    switch (status) {
    case TFReachableViaWWAN: return "Cellular Active";
    case TFReachableViaWiFi: return "Wifi Active";
    default: return "No Connection";
    }
}

std::string TFDeviceInfo::macAddressSha1() {
    const std::optional<std::string> digits = mv::linkLayerAddress();
    if (!digits || digits->size() != 12) return "if_nametoindex failure";
    std::string text;
    // Joins pairs with colons: "0a1b2c3d4e5f" is hashed as "0a:1b:2c:3d:4e:5f", in the letter case
    // received.
    for (size_t i = 0; i < 12; i += 2) {
        if (i > 0) text += ':';
        text += digits->substr(i, 2);
    }
    return TFCrypto::sha1(text);
}

std::optional<std::string> TFDeviceInfo::osReleaseField(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The size test comes first, so that line[key.size()] exists. The '=' test keeps the key
        // VERSION from matching "VERSION_ID=12", where that character is '_'.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
        std::string_view value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The first matching line decides: an empty value ends the search, and the callers use
        // their fallback.
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::string TFDeviceInfo::systemName() { return osReleaseField(osRelease(), "NAME").value_or("Linux"); }

std::string TFDeviceInfo::systemVersion() {
    if (auto version = osReleaseField(osRelease(), "VERSION_ID")) return *version;
    return kernelRelease();
}

std::string TFDeviceInfo::locale() { return localeName().value_or("en_US_POSIX"); }

std::string TFDeviceInfo::language() {
    const std::optional<std::string> name = localeName();
    return name ? name->substr(0, name->find('_')) : "en";
}

std::string TFDeviceInfo::timeZoneName() {
    tzset();
    return tzname[0] != nullptr ? tzname[0] : "UTC";
}

long TFDeviceInfo::timeZoneOffset() {
    const time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    // Seconds east of GMT with daylight saving included, so in summer it can be 7200 beside the
    // standard name "CET".
    return parts.tm_gmtoff;
}

}  // namespace mv::betasdk
