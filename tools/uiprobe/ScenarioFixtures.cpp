/*
 * Makes the starting data for scenarios: a temporary data root, an ICC profile written through
 * Little CMS, and a one-row database handed back as bytes.
 */
#include "ScenarioFixtures.h"

#include "colormodel/database/SLDatabase.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"

#include <lcms2.h>

#include <cstdlib>

namespace mv {

std::filesystem::path useFreshDataRoot() {
    // mkdtemp overwrites the X's in this string's own buffer, so the string must be writable and
    // outlive `made`, which points into it. On failure the variable stays as it was and the path
    // returned is empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "uiprobe-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (made) setenv("MYVELTORA_HOME", made, 1);
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

bool writeDisplayProfile(const std::filesystem::path& path, const std::string& description) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description.c_str());
    const bool written = cmsWriteTag(profile, cmsSigProfileDescriptionTag, text) &&
                         cmsSaveProfileToFile(profile, path.c_str());
    cmsMLUfree(text);
    cmsCloseProfile(profile);
    return written;
}

Data cmykSetBytes() {
    const std::filesystem::path path = cachesDirectory() / "scenario-set.db";
    // A file left by an earlier call would already hold the table.
    std::filesystem::remove(path);
    const auto db = SLDatabase::databaseWithPath(path.string());
    if (!db->open()) return {};
    db->executeUpdate("CREATE TABLE cmyk(number TEXT, c INTEGER, m INTEGER, y INTEGER, k INTEGER)");
    db->executeUpdate("INSERT INTO cmyk(number, c, m, y, k) VALUES (?, ?, ?, ?, ?)", std::string("X 1"), 10, 20, 30, 40);
    // Closed before the file is read back, so the bytes hold the finished database.
    db->close();
    return readFile(path).value_or(Data{});
}

}  // namespace mv
