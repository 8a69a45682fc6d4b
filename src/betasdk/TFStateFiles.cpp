/*
 * Writes small msgpack values, each call opening its file, writing and closing it again before it
 * returns. Callers get no result, so they cannot tell whether the value was stored. Dictionaries
 * are first flattened to text, so the file holds only a map header and raw strings.
 */
#include "betasdk/TFStateFiles.h"

#include "betasdk/TFMsgPackDescriptor.h"
#include "betasdk/TrialFrameJXDictionary.h"

namespace mv::betasdk {

namespace {

// The value must not be null. Numbers keep only their low 32 bits: 4294967301 is written as "5".
std::string rawText(const JXRef& value) {
    if (value->kind() == JXKind::String) return static_cast<const JXString&>(*value).utf8();
    if (value->kind() == JXKind::Number)
        return std::to_string(int32_t(static_cast<const JXNumber&>(*value).longLongValue()));
    return value->description();
}

}  // namespace

void tf_write_raw_file(const std::filesystem::path& path, const std::string& text) {
    const int fd = tf_msgpack_open_write(path.c_str());
    tf_msgpack_write_raw(fd, text.data(), uint32_t(text.size()));
    tf_msgpack_close(fd);
}

void tf_write_uint32_file(const std::filesystem::path& path, uint32_t value) {
    const int fd = tf_msgpack_open_write(path.c_str());
    tf_msgpack_write_uint32(fd, value);
    tf_msgpack_close(fd);
}

void tf_pack_file(const std::filesystem::path& path, const JXRef& dictionary) {
    const auto* members = dynamic_cast<const TrialFrameJXDictionary*>(dictionary.get());
    // Leaves before the file is opened, so an older file at this path is not truncated.
    if (members == nullptr || members->count() == 0) return;
    std::vector<JXRef> objects;
    std::vector<JXRef> keys;
    members->getObjects(&objects, &keys);
    const int fd = tf_msgpack_open_write(path.c_str());
    // The header announces the number of pairs, so exactly that many must follow, each key before
    // its value.
    tf_msgpack_write_map_header(fd, uint32_t(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string key = rawText(keys[i]);
        const std::string value = rawText(objects[i]);
        tf_msgpack_write_raw(fd, key.data(), uint32_t(key.size()));
        tf_msgpack_write_raw(fd, value.data(), uint32_t(value.size()));
    }
    tf_msgpack_close(fd);
}

}  // namespace mv::betasdk
