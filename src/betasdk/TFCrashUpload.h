#pragma once
// Posting crash reports over a plain socket: prepared at launch (the name lookup takes locks and
// allocates, so it cannot run in a handler), used by the handler and by the launch-time upload of
// reports that did not get out. Host and port come from $MYVELTORA_SDK_URL when it is set.

#include <cstddef>
#include <string_view>

namespace mv::betasdk {

// The launch-time work, on its own thread: resolve the crash host, then post a pending
// "backtrace.mpack" (saved as "crash<time>.mpack" when the post fails) and the saved reports.
void tf_prepare_crash_upload();
void tf_free_crash_host();

// Signal-safe: posts the report open at `report` from its start; true when the service answered
// "HTTP/1.1 200 OK" or "HTTP/1.0 200 OK". The prepared socket is used up either way.
bool tf_post_crash_report(int report, const char* cachePath);

// The launch path's reading of reports, also fed to the fuzz target:
// whether the report at `report` starts with the raw text "sent";
bool tf_report_marked_sent(int report);
// whether a file of the folder is a saved report.
bool tf_is_saved_report_name(std::string_view name);

}  // namespace mv::betasdk
