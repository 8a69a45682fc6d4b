#pragma once
// MessagePack on a file descriptor, one read or write per value (a header and its payload in at
// most two). They allocate nothing, take no lock and call only read, write, lseek, open and close,
// so the crash handler can use them. Each does nothing on descriptor -1 and answers 0 (writers),
// -1 (readers) or 255 (the fixarray reader).

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace mv::betasdk {

int tf_msgpack_open_write(const char* path);   // creates or truncates, read-write, mode 0644
int tf_msgpack_open_update(const char* path);  // read-write; a missing file is created empty
void tf_msgpack_close(int fd);

// 1 on success, 0 on a failed or short write.
int tf_msgpack_write_uint32(int fd, uint32_t value);
int tf_msgpack_write_uint64(int fd, uint64_t value);  // 0xcf and eight bytes
int tf_msgpack_write_raw(int fd, const void* bytes, uint32_t length);
int tf_msgpack_write_array_header(int fd, uint32_t count);
int tf_msgpack_write_map_header(int fd, uint32_t count);

// The uint32 of the next five bytes (the type byte is not examined); -1 on a failed or short read.
int64_t tf_msgpack_read_uint32(int fd);
// Reads a raw of any of the older forms into buffer (cleared first); answers its length, or -1
// for another type, a failed read or a text longer than size (left unread). A text exactly as long
// as size fills the buffer without a terminating zero.
ssize_t tf_msgpack_read_raw(int fd, char* buffer, size_t size);
// The count of a fixarray (0x90-0x9f), else 255.
int tf_msgpack_read_fixarray_count(int fd);
// The count of an array32 (0xdd), else -1.
int64_t tf_msgpack_read_array32_count(int fd);

}  // namespace mv::betasdk
