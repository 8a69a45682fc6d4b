/*
 * Encodes and decodes single MessagePack values directly on a descriptor, with headers built in
 * small stack arrays. The file offset is the only state carried between calls, so values must be
 * read in the order they were written. An array or map header carries just a count; the caller
 * then writes that many members, or key and value pairs.
 */
#include "betasdk/TFMsgPackDescriptor.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "betasdk/TFMsgPackBuffer.h"

namespace mv::betasdk {

namespace {

// A partial transfer counts as failure and is not resumed, so the bytes already written stay in
// the file.
bool writeAll(int fd, const void* bytes, size_t n) {
    return ::write(fd, bytes, n) == static_cast<ssize_t>(n);
}

bool readAll(int fd, void* bytes, size_t n) { return ::read(fd, bytes, n) == static_cast<ssize_t>(n); }

// A count of 20 with the raw forms gives 0xda 0x00 0x14, so three of the five bytes are written.
int writeHeader(int fd, uint32_t count, uint8_t fixedBase, uint8_t form16) {
    if (fd == -1) return 0;
    uint8_t header[5];
    return writeAll(fd, header, tf_msgpack_header(header, count, fixedBase, form16)) ? 1 : 0;
}

}  // namespace

int tf_msgpack_open_write(const char* path) { return ::open(path, O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644); }

int tf_msgpack_open_update(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    // Any failed open leads here, not just a missing file, and this second open truncates.
    return fd != -1 ? fd : tf_msgpack_open_write(path);
}

void tf_msgpack_close(int fd) {
    if (fd != -1) ::close(fd);
}

int tf_msgpack_write_uint32(int fd, uint32_t value) {
    if (fd == -1) return 0;
    uint8_t bytes[5] = {0xce};
    tf_store_big_endian(bytes + 1, value, 4);
    return writeAll(fd, bytes, sizeof bytes) ? 1 : 0;
}

int tf_msgpack_write_uint64(int fd, uint64_t value) {
    if (fd == -1) return 0;
    uint8_t bytes[9] = {0xcf};
    tf_store_big_endian(bytes + 1, value, 8);
    return writeAll(fd, bytes, sizeof bytes) ? 1 : 0;
}

int tf_msgpack_write_raw(int fd, const void* bytes, uint32_t length) {
    if (writeHeader(fd, length, kTFRawFixed, kTFRaw16) == 0) return 0;
    return length == 0 || writeAll(fd, bytes, length) ? 1 : 0;
}

int tf_msgpack_write_array_header(int fd, uint32_t count) { return writeHeader(fd, count, kTFArrayFixed, kTFArray16); }
int tf_msgpack_write_map_header(int fd, uint32_t count) { return writeHeader(fd, count, kTFMapFixed, kTFMap16); }

int64_t tf_msgpack_read_uint32(int fd) {
    if (fd == -1) return -1;
    uint8_t bytes[5];
    if (!readAll(fd, bytes, sizeof bytes)) return -1;
    return int64_t(tf_load_big_endian(bytes + 1, 4));
}

ssize_t tf_msgpack_read_raw(int fd, char* buffer, size_t size) {
    if (fd == -1) return -1;
    uint8_t type;
    if (!readAll(fd, &type, 1)) return -1;
    size_t lengthBytes;
    // The low five bits hold the length: 0xa5 gives 5. Lengths up to 31 are accepted, though the
    // writer here uses this form only below 16.
    if (type >= 0xa0 && type <= 0xbf) {
        lengthBytes = 0;
    } else if (type == 0xda || type == 0xdb) {
        lengthBytes = type == 0xda ? 2 : 4;
    } else {
        // Leave the byte for another reader where the descriptor can seek (a pipe cannot).
        ::lseek(fd, -1, SEEK_CUR);
        return -1;
    }
    // The rest of the header is read without stepping back, so pipes and sockets work too.
    uint8_t header[4];
    if (lengthBytes > 0 && !readAll(fd, header, lengthBytes)) return -1;
    const uint64_t length = lengthBytes == 0 ? (type & 0x1f) : tf_load_big_endian(header, int(lengthBytes));
    std::memset(buffer, 0, size);
    // The header is already consumed and the buffer cleared by now.
    if (length > size) return -1;
    return ::read(fd, buffer, length);
}

int tf_msgpack_read_fixarray_count(int fd) {
    uint8_t byte;
    if (fd == -1 || !readAll(fd, &byte, 1)) return 255;
    // 0x93 gives 3; a real count is at most 15, so 255 cannot be mistaken for one.
    return (byte >> 4) == 0x9 ? (byte & 0x0f) : 255;
}

int64_t tf_msgpack_read_array32_count(int fd) {
    if (fd == -1) return -1;
    uint8_t bytes[5];
    // All five bytes stay consumed even when the type differs.
    if (!readAll(fd, bytes, sizeof bytes) || bytes[0] != 0xdd) return -1;
    return int64_t(tf_load_big_endian(bytes + 1, 4));
}

}  // namespace mv::betasdk
