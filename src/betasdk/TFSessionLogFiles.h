#pragma once
// A session's log files in the SDK's cache folder, named by the session path P (the cache folder
// joined with the session identifier):
//   P.ulog  array32 header (0xdd, count of every entry of the session) and the entries not yet
//           compressed, always fewer than 65,536 bytes of them after an append;
//   P.zlog  complete zlib streams one after the other, each of whole 65,536-byte blocks of entries;
//   P.log   the joined log: the .ulog header, the .zlog bytes, the rest of the .ulog.
// A .ulog that begins with "sent" and a zero byte already went out in a crash report.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace mv::betasdk {

inline constexpr size_t kTFLogBlockSize = 65536;
inline constexpr uint64_t kTFLogSizeCap = 16 * 1024 * 1024;

// Appends one packed entry; 0, or the system error number when the .ulog cannot be opened.
int tf_append_log_entry(const uint8_t* entry, size_t length, const std::filesystem::path& sessionPath);
// Deflates the input from its position to its end into the output as one zlib stream; 0 or -1.
int tf_deflate_file(FILE* input, FILE* output);
// Joins P.ulog and P.zlog into P.log (unless P.log exists or the .ulog is marked sent), then
// deletes both.
void tf_join_log_files(const std::filesystem::path& sessionPath);

// The bytes to send for the log file F: 0x91 0xc0 (a list holding nil) when logs are not sent,
// when F is the current session's log and above 64 KiB (left for the next start), or when F is
// empty; a one-entry notice for a log above 16 MiB; nothing for a log marked "sent"; else F's
// bytes. F is deleted when logs are not sent and when it is above 16 MiB.
std::optional<mv::Data> tf_get_system_log(const std::filesystem::path& logFile, bool shouldSendLogs,
                                          const std::optional<std::filesystem::path>& currentSessionLog);

// Joins every .ulog of the cache folder, then hands each joined log of an earlier session to
// record (session identifier, bytes) and deletes the file.
void tf_check_for_old_logs(const std::filesystem::path& cacheFolder, bool shouldSendLogs,
                           const std::optional<std::filesystem::path>& currentSessionLog,
                           const std::function<void(const std::string& session, const mv::Data& log)>& record);

}  // namespace mv::betasdk
