// Imports mutated colour lists into one base database, which is emptied after every list so that
// padding to a large page size cannot pile up.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "colormodel/database/SLDatabase.h"
#include "colormodel/importer/MVDatabaseUpdater.h"

namespace {

std::filesystem::path scratchFolder() {
    const char* home = std::getenv("MYVELTORA_HOME");
    const std::filesystem::path folder = home != nullptr ? home : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path folder = scratchFolder();
    static const std::string tag = std::to_string(getpid());
    static const std::unique_ptr<mv::MVDatabaseUpdater> updater = [] {
        const std::filesystem::path base = folder / ("fuzz-base-" + tag + ".db");
        std::filesystem::remove(base);
        auto made = std::make_unique<mv::MVDatabaseUpdater>(base);
        // Durability does not matter here, and syncing every list would slow the run a hundredfold.
        made->db()->executeUpdate("PRAGMA synchronous = OFF");
        return made;
    }();
    const std::filesystem::path list = folder / ("fuzz-list-" + tag + ".txt");
    std::ofstream(list, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    updater->updateFromFilename(list);
    updater->db()->executeUpdate("DELETE FROM chip");
    updater->db()->executeUpdate("DELETE FROM fandeck");
    std::filesystem::remove(list);
    return 0;
}
