#pragma once
// The small state files of the SDK's folder that the crash reporter reads when the process dies:
// one msgpack value each, written through a descriptor (created or truncated, mode 0644). A write
// that fails is ignored.

#include <cstdint>
#include <filesystem>
#include <string>

#include "betasdk/JXObject.h"

namespace mv::betasdk {

void tf_write_raw_file(const std::filesystem::path& path, const std::string& text);
void tf_write_uint32_file(const std::filesystem::path& path, uint32_t value);
// A map of the dictionary's entries (in its enumeration order), keys and values as raw texts: a
// text as it is, a number as the decimal text of its 32-bit integer value, anything else as its
// description. Nothing for an empty dictionary.
void tf_pack_file(const std::filesystem::path& path, const JXRef& dictionary);

}  // namespace mv::betasdk
