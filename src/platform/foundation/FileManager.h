#pragma once
// File operations in the manner the rest of the system expects of the platform's file manager:
// each returns success (or the result) and fills `error` on failure.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

// Keys of attributesOfItemAtPath.
inline constexpr const char* kFileSize = "NSFileSize";                          // integer
inline constexpr const char* kFileModificationDate = "NSFileModificationDate";  // date
inline constexpr const char* kFilePosixPermissions = "NSFilePosixPermissions";  // integer
inline constexpr const char* kFileType = "NSFileType";                          // one of the texts below
inline constexpr const char* kFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* kFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* kFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* kFileTypeUnknown = "NSFileTypeUnknown";

class FileManager {
public:
    static FileManager& defaultManager();

    bool fileExistsAtPath(const std::filesystem::path& path, bool* isDirectory = nullptr) const;
    // Without intermediates the parent must exist and the folder must not; with them an existing
    // folder is success. `permissions` applies to the folders made.
    bool createDirectoryAtPath(const std::filesystem::path& path, bool withIntermediateDirectories,
                               std::optional<mode_t> permissions = std::nullopt, Error* error = nullptr) const;
    // The names in a folder, sorted, without "." and "..".
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::filesystem::path& path,
                                                                      Error* error = nullptr) const;
    // Copying and moving refuse to replace an existing item at the destination.
    bool copyItemAtPath(const std::filesystem::path& from, const std::filesystem::path& to, Error* error = nullptr) const;
    bool moveItemAtPath(const std::filesystem::path& from, const std::filesystem::path& to, Error* error = nullptr) const;
    // Removes a file or a whole folder.
    bool removeItemAtPath(const std::filesystem::path& path, Error* error = nullptr) const;
    std::optional<Value::Dictionary> attributesOfItemAtPath(const std::filesystem::path& path,
                                                            Error* error = nullptr) const;

    std::optional<Data> contentsAtPath(const std::filesystem::path& path, Error* error = nullptr) const;
    // Writes atomically (see AtomicFile.h).
    bool createFileAtPath(const std::filesystem::path& path, const Data& contents, Error* error = nullptr) const;
};

}  // namespace mv
