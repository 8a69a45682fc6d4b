// Feeds arbitrary bytes to the launch path's reading of crash reports: the "sent" marker read from
// a report's first raw text, and the rule that picks saved reports by name. Neither may crash,
// read past the input or call a report sent whose first value is not the four letters.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "betasdk/TFCrashUpload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mv::betasdk;
    static const int file = memfd_create("report", MFD_CLOEXEC);
    if (ftruncate(file, 0) != 0 || lseek(file, 0, SEEK_SET) != 0) std::abort();
    if (size > 0 && write(file, data, size) != static_cast<ssize_t>(size)) std::abort();
    lseek(file, 0, SEEK_SET);
    const bool sent = tf_report_marked_sent(file);
    // Any raw form holds the text after a header of at most five bytes.
    const std::string_view head(reinterpret_cast<const char*>(data), size < 9 ? size : 9);
    if (sent && (head.find("sent") == std::string_view::npos || size < 5)) std::abort();
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    if (tf_is_saved_report_name(name) && name.find("crash") == std::string_view::npos) std::abort();
    return 0;
}
