#pragma once
// While it lives, the desktop's documents folder (XDG_DOCUMENTS_DIR) is a fresh folder under the
// test's data root, through a folder list of its own in XDG_CONFIG_HOME: files the program saves
// for the user land there, never in the real user's documents.
#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace mv::test {

class DesktopDocumentsFolder {
public:
    explicit DesktopDocumentsFolder(std::filesystem::path folder = dataRootDirectory() / "Desktop Documents")
        : folder_(std::move(folder)) {
        const std::filesystem::path config = dataRootDirectory() / "desktop-config";
        std::filesystem::create_directories(config);
        std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << folder_.string() << "\"\n";
        if (const char* saved = std::getenv("XDG_CONFIG_HOME")) saved_ = saved;
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    ~DesktopDocumentsFolder() {
        if (saved_) setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    DesktopDocumentsFolder(const DesktopDocumentsFolder&) = delete;
    DesktopDocumentsFolder& operator=(const DesktopDocumentsFolder&) = delete;

    const std::filesystem::path& path() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::optional<std::string> saved_;
};

}  // namespace mv::test
