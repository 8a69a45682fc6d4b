#pragma once
// The copies of request bodies that must reach the service, kept in the SDK's folder under
// "<endpoint>-<number><extension>" (the endpoint is the URL's last path component) until the
// service accepts them. Each copy gets a name no other copy has, also across runs, and is made
// with O_EXCL, so a new body never overwrites one still waiting. The folder's copies are held to
// kTFStoredBodiesCap bytes: when they pass it, a short background thread drops the oldest, with a
// log line, down to three quarters of the cap.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace mv::betasdk {

inline constexpr uint64_t kTFStoredBodiesCap = 4 * 1024 * 1024;

// "sessions.json" for ".../framedeck/1.0/sessions.json".
std::string tf_last_path_component(const std::string& url);

struct TFStoredBody {
    std::filesystem::path path;
    uint32_t number;
};

// Writes body into folder under a new number; nothing when no file could be made. The number is
// owned from before its file exists until tf_release_stored_body: a pass that resends the
// folder's unsent copies leaves it alone, as its body is on its way (or being written) already.
std::optional<TFStoredBody> tf_store_request_body(const std::filesystem::path& folder, const std::string& url,
                                                  const mv::Data& body, const char* extension);
bool tf_stored_body_owned(uint32_t number);
// Its operation is gone: a copy still there was not accepted, and is the passes' to send.
void tf_release_stored_body(uint32_t number);

}  // namespace mv::betasdk
