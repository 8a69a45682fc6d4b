// The screens' images: the Base64 decoder on its rules, and the files written once into the SDK's
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FreshDataRoot.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFLookAndFeel.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;

namespace {

// A complete quantum of four characters gives three bytes, and each closing "=" takes one away, so
// "QQ==" gives one. The result is the byte count, or -1 when the room runs out.
TEST(TFBase64Decode, FollowsTheQuantumRules) {
    struct Case {
        const char* text;
        size_t room;
        long result;
        std::string bytes;
    } cases[] = {
        {"QUJD", 16, 3, "ABC"},
        {"QUI=", 16, 2, "AB"},
        {"QQ==", 16, 1, "A"},
        {"QUJDQ=JD", 16, 3, "ABC"},      // "=" before an alphabet character: that quantum gives nothing
        {"QU\nJD QUJD", 16, 6, "ABCABC"}, // characters outside the alphabet are skipped
        {"", 16, 0, ""},
        {"QUJD", 2, -1, ""},              // does not fit
        {"QUJDREVG", 4, -1, "ABC"},       // what fitted stays
    };
    for (const Case& c : cases) {
        uint8_t output[16] = {};
        EXPECT_EQ(tf_base64_decode(c.text, output, c.room), c.result) << c.text;
        // Compares just the bytes the case lists. With room 4, "QUJDREVG" has its first three
        // bytes checked and the fourth left open.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(output), c.bytes.size()), c.bytes) << c.text;
    }
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A PNG holds its width big-endian at offsets 16 to 19, after the signature and the IHDR chunk's
// length and type. The string must have at least 20 bytes. Going through uint8_t keeps a signed
// char from spreading its sign bit into the higher bytes.
uint32_t pngWidth(const std::string& png) {
    return uint32_t(uint8_t(png[16])) << 24 | uint32_t(uint8_t(png[17])) << 16 | uint32_t(uint8_t(png[18])) << 8 |
           uint8_t(png[19]);
}

using TFLookAndFeelTest = FreshDataRoot;

TEST_F(TFLookAndFeelTest, WritesEachMissingImageOnceAndKeepsFilesInPlace) {
    const fs::path mine = TFAirTrafficController::cachePath() / "button_bigyes.png";
    // Must come before the setup, which has to find the name taken. The temporary stream closes at
    // the end of the statement, so the text is on disk by then.
    std::ofstream(mine) << "the tester's own";
    TFLookAndFeel::setupLookAndFeel();
    for (const TFLookAndFeelImage& image : kTFLookAndFeelImages) {
        const std::string bytes = contents(TFAirTrafficController::cachePath() / image.name);
        const bool jpeg = std::string(image.name).ends_with(".jpg");
        // This file holds plain text, so the signature check below would fail on it.
        if (TFAirTrafficController::cachePath() / image.name == mine) continue;
        ASSERT_GT(bytes.size(), 8u) << image.name;
        EXPECT_EQ(bytes.substr(0, jpeg ? 2 : 4), jpeg ? "\xff\xd8" : "\x89PNG") << image.name;
    }
    EXPECT_EQ(contents(mine), "the tester's own");

    // A second run writes nothing.
    fs::remove(mine);
    const fs::path badge = TFAirTrafficController::imagePath("icon_updatealert", "png", 1.0);
    // The changed text would be lost if the setup wrote over a file that exists, so its survival
    // shows that presence decides, not content.
    std::ofstream(badge) << "changed";
    TFLookAndFeel::setupLookAndFeel();
    EXPECT_EQ(contents(badge), "changed");
    EXPECT_TRUE(fs::exists(mine)) << "a deleted image is written again";

    // Scale 2 picks the double-resolution file.
    const std::string one = contents(TFAirTrafficController::imagePath("checkbox_selected", "png", 1.0));
    const std::string two = contents(TFAirTrafficController::imagePath("checkbox_selected", "png", 2.0));
    EXPECT_EQ(pngWidth(one), 17u);
    EXPECT_EQ(pngWidth(two), 34u);
}

}  // namespace
