// Every test process gets a fresh data root and Qt's offscreen platform, so no test sees
// another's files or needs a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";

    std::string pattern = (std::filesystem::temp_directory_path() / "mvtest-XXXXXX").string();
    const char* home = mkdtemp(pattern.data());
    if (home == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    setenv("MYVELTORA_HOME", home, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MV_BUILD_DIR", MV_BUILD_DIR, 0);
    setenv("MV_SOURCE_DIR", MV_SOURCE_DIR, 0);

    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    if (std::getenv("MV_KEEP_HOME") == nullptr) std::filesystem::remove_all(home, ignored);
    return result;
}
