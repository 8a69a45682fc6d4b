#pragma once
// The two descriptions the SDK sends with every handshake and batch: the build's ("bundle_info")
// and the machine's ("device_info"). The recorder builds each once and caches it.

#include <optional>
#include <string>

#include "betasdk/JXObject.h"
#include "platform/foundation/Value.h"

namespace mv::betasdk {

// From the application's information dictionary: bundle_identifier, app_name, app_version,
// team_token, uuid, distribution_method and binary_encryption_data when there is one.
JXRef tf_make_bundle_information(const mv::Value& info, const std::string& teamToken);
// device_model, device_architecture, system_name, os_version, carrier, firmware, locale,
// language, connection_state, time_zone, time_zone_offset, mac_address_sha1, and udid when a
// device identifier is given. Main thread only (reachability).
JXRef tf_make_device_information(const std::optional<std::string>& deviceIdentifier);

}  // namespace mv::betasdk
