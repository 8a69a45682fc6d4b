#pragma once
// A byte sink that is opened, written and closed, and tells why a write failed: the
// counterpart of the platform's output streams. A file stream is the one the program makes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

namespace mv {

class OutputStream {
public:
    virtual ~OutputStream() = default;

    virtual void open() = 0;
    // The bytes taken (at most length); 0 or -1 when none could be, streamError() then says why
    // when the stream knows.
    virtual long write(const uint8_t* bytes, size_t length) = 0;
    virtual void close() = 0;
    virtual std::optional<Error> streamError() const = 0;

    // Writes to the file at path, made or emptied at open unless appending.
    static std::shared_ptr<OutputStream> toFileAtPath(const std::filesystem::path& path, bool append);
};

}  // namespace mv
