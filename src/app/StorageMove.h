#pragma once
// The one-time move of what earlier versions kept in Documents into Application Support. Every
// file is copied under a temporary name, flushed to the disk and renamed into place without
// replacing anything, and only then removed from Documents, so an interrupted move never loses a
// file: at worst it leaves it in both places. The move is marked done after one attempt even
// when entries failed; those stay in Documents, and each launch says so once in the log.
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace mv {

inline constexpr const char* kUsesAppSupportFolderForStorageKey = "MVUsesAppSupportFolderForStorage";

// Points in the move of one file where the process may die.
enum class StorageMoveStep {
    CopyWritten,  // the copy is whole on the disk under its temporary name
    CopyInPlace,  // the copy carries its final name; the source is still there
};

struct StorageMoveEnvironment {
    std::filesystem::path documents;
    std::filesystem::path applicationSupport;
    UserDefaults* defaults = nullptr;
    std::function<void(std::string_view)> log;
    // Called at each step of each file's move; tests interrupt the move here.
    std::function<void(StorageMoveStep, const std::filesystem::path&)> checkpoint;

    // The user's folders and defaults, logging to the system log.
    static StorageMoveEnvironment standard();
};

// Moves the Documents tree unless the defaults say it was moved; then logs once when Documents
// still holds files.
void copyDataToAppSupportIfNeeded(const StorageMoveEnvironment& environment = StorageMoveEnvironment::standard());

}  // namespace mv
