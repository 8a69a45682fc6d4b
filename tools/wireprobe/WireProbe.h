// wireprobe: checks the system's wire formats from outside. Each subcommand reads one file and
// answers 0 when the file was accepted, 1 when it was refused (the reason on standard error) and
// 2 for wrong arguments or an unreadable file.
#pragma once

#include <optional>

#include "platform/foundation/Value.h"

namespace wireprobe {

inline constexpr int kAccepted = 0;
inline constexpr int kRefused = 1;
inline constexpr int kUsage = 2;

// The file's bytes, or nothing after saying why on standard error.
std::optional<mv::Data> readInput(const char* path);

// The beta-testing SDK's formats.
int jx(const mv::Data& input);
int msgpack(const mv::Data& input);
// This machine's "device_info" and "bundle_info" as JSON; takes no file.
int sdkInfo();

// The online services' formats.
int json(const mv::Data& input);
int searchReply(const mv::Data& input);

}  // namespace wireprobe
