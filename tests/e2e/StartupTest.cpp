// What the real program has loaded once its first window is up: none of the modules it opens on
// first use, nor the libraries under them (the web engine with Qt Quick and QML, PDF,
// sound, positioning, printing, the keyring), OpenGL's drivers, and the image-format plugins (the pictures the
// first window shows are PNG, which Qt reads itself).
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace mv::test {
namespace {

std::set<std::string> mappedLibraries(qint64 pid) {
    std::set<std::string> names;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) names.insert(line.substr(slash + 1));
    }
    return names;
}

TEST(StartupTest, FirstWindowComesWithoutTheModulesOrOpenGL) {
    RunningApp app("startup-probe");
    ASSERT_TRUE(app.start());
    const std::set<std::string> loaded = mappedLibraries(app.pid());
    ASSERT_FALSE(loaded.empty());
    for (const char* unwanted : {"myveltora-", "libQt6WebEngine", "libQt6Quick", "libQt6Qml", "libQt6Pdf",
                                 "libQt6Multimedia", "libQt6Positioning", "libQt6PrintSupport", "libcups",
                                 // Mesa's drivers; Qt GUI itself links only the dispatching libGLX and libEGL.
                                 "libGLX_mesa", "libEGL_mesa", "_dri.so", "libgallium", "libLLVM", "libpulse",
                                 "libqsvg", "libqjpeg", "libjpeg", "libqgif", "libqico", "libqwebp", "libqtiff", "libQt6Svg",
                                 "libqt6keychain", "libsecret"})
        for (const std::string& name : loaded) EXPECT_EQ(name.find(unwanted), std::string::npos) << name;
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
