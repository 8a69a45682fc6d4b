#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "betasdk/TFAirTrafficController.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;

TEST(TFAirTrafficController, CacheFolderLivesUnderTheDataRootsCaches) {
    const fs::path caches = fs::path(std::getenv("MYVELTORA_HOME")) / "Library" / "Caches";
    const fs::path folder = TFAirTrafficController::cachePath();
    EXPECT_EQ(folder.parent_path(), caches);
    EXPECT_TRUE(fs::is_directory(folder));

    EXPECT_EQ(TFAirTrafficController::imagePath("close", "png", 2.0), folder / "close@2x.png");
    EXPECT_EQ(TFAirTrafficController::imagePath("close", "png", 1.0), folder / "close.png");
    EXPECT_EQ(TFAirTrafficController::imagePath("lookandfeel.html", std::nullopt), folder / "lookandfeel.html");
    EXPECT_EQ(TFAirTrafficController::eventsJsonPath(), folder / "TFBlackBox.json");
    EXPECT_EQ(TFAirTrafficController::previousAnswerURL(), folder / "TFAnswersManifeset.json");

    EXPECT_EQ(TFAirTrafficController::logPath(), std::nullopt);
    TFAirTrafficController::setCurrentSessionId("5D0C4F1E-0000-4000-8000-000000000001");
    EXPECT_EQ(TFAirTrafficController::logPath(), folder / "5D0C4F1E-0000-4000-8000-000000000001");
}

TEST(TFAirTrafficController, EndpointsHangOffTheTeamTokenDigestHost) {
    TFAirTrafficController::setTeamTokenSHA1("a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string base = "https://a9993e364706816aba3e25717850c26c9cd0d89d.";
    EXPECT_EQ(TFAirTrafficController::apiURL().rfind(base, 0), 0u);
    EXPECT_EQ(TFAirTrafficController::tokenURL(), TFAirTrafficController::apiURL() + "framedeck/1.0/tokens.json");
    EXPECT_EQ(TFAirTrafficController::postURL(), TFAirTrafficController::apiURL() + "framedeck/1.0/sessions.json");
    EXPECT_EQ(TFAirTrafficController::answersURL(), TFAirTrafficController::apiURL() + "framedeck/1.0/answers.json");
    EXPECT_EQ(TFAirTrafficController::webManifestPath(), TFAirTrafficController::apiURL() + "framedeck/1.0/manifest/");
}
