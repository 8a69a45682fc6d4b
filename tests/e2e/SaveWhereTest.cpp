// Files the program writes for the user, end to end: "Save as PDF" asks where with the save
// dialog, starting in the desktop's documents folder with the palette's name, and says where the
// file went; a message the mail program did not take is kept in the documents folder, the alert
// names that folder, and Return chooses its OK.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kReturn = 0xff0d;

// The desktop's folder list of a user whose documents folder is `documents`: what the program
// is started with, as XDG_CONFIG_HOME.
std::map<std::string, std::string> desktopWithDocuments(const std::string& name, fs::path& documents) {
    const fs::path root = fs::path(std::getenv("MYVELTORA_HOME")) / name;
    documents = root / "My Documents";
    fs::create_directories(root / "config");
    std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
    return {{"XDG_CONFIG_HOME", (root / "config").string()}};
}

TEST(EndToEndSaving, SaveAsPdfAsksWhereInTheDocumentsFolderAndSaysWhereItWent) {
    fs::path documents;
    RunningApp app("save-pdf", {}, desktopWithDocuments("save-pdf-desktop", documents));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.tap("Actions"));
    ASSERT_TRUE(app.waitForText("Print Palette", 10)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Print Palette"));
    ASSERT_TRUE(app.waitForText("Save as PDF", 10, "UIButton")) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Save as PDF"));

    // The save dialog: the documents folder, the palette's name.
    const auto folder = app.waitForText("In the folder " + documents.string(), 10, "UILabel");
    ASSERT_TRUE(folder) << "waited for the save dialog in " << documents << "\n" << app.viewTree().text;
    EXPECT_TRUE(app.viewTree().find("Save as PDF", "UILabel"));
    std::optional<DumpedView> name;
    for (const auto& view : app.viewTree().views)
        if (view.shown && view.className == "UITextField") name = view;
    ASSERT_TRUE(name && !name->texts.empty());
    const std::string fileName = name->texts[0];
    EXPECT_TRUE(fileName.ends_with(".pdf")) << fileName;
    EXPECT_GT(fileName.size(), 4u);
    app.screenshot("save-pdf-dialog");

    // Return in the name saves, and an alert says where.
    app.key(kReturn);
    const auto said = app.waitForText("Saved as PDF", 20);
    ASSERT_TRUE(said) << app.viewTree().text;
    EXPECT_TRUE(said->says("\"" + fileName + "\" is in the folder " + documents.string() + "."));
    EXPECT_TRUE(fs::is_regular_file(documents / fileName));
    EXPECT_FALSE(fs::exists(app.home() / "Documents" / fileName));
    app.screenshot("save-pdf-saved");
    app.key(kReturn);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Saved as PDF"); }));
    EXPECT_TRUE(app.close());
}

TEST(EndToEndSaving, AMessageNoMailProgramTookIsKeptInTheDocumentsFolderAndReturnChoosesOK) {
    fs::path documents;
    RunningApp app("save-mail", {}, desktopWithDocuments("save-mail-desktop", documents));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.tap("Actions"));
    ASSERT_TRUE(app.waitForText("Email Palette", 10)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Email Palette"));
    ASSERT_TRUE(app.waitForText("Send with Mail Program", 10, "UIButton")) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Send with Mail Program"));

    // No mail program here: the desktop's hand-over fails, and the alert names the folder.
    const auto alert = app.waitForTextStarting("No mail program on this computer took the message.", 60);
    ASSERT_TRUE(alert) << "waited for the failed hand-over's alert\n" << app.viewTree().text;
    const std::string message = alert->texts.back();
    EXPECT_NE(message.find("in the folder " + documents.string() + "."), std::string::npos) << message;
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(documents)) kept = kept || entry.path().extension() == ".eml";
    EXPECT_TRUE(kept);
    EXPECT_TRUE(!fs::exists(app.home() / "Library" / "Caches" / "Outgoing Mail") ||
                fs::is_empty(app.home() / "Library" / "Caches" / "Outgoing Mail"));
    app.screenshot("save-mail-kept");

    // Return is OK: the alert goes, and no file manager is asked for.
    app.key(kReturn);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().findStarting("No mail program"); })) << app.viewTree().text;
    // Had Return shown the folder, words that no file manager opened it would follow within seconds.
    EXPECT_FALSE(waitFor(8, [&] { return app.viewTree().findStarting("No file manager").has_value(); }));

    // Again, and "Show Message File" with no file manager on the machine: said, with the folder.
    ASSERT_TRUE(app.tap("Actions"));
    ASSERT_TRUE(app.waitForText("Email Palette", 10)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Email Palette"));
    ASSERT_TRUE(app.waitForText("Send with Mail Program", 10, "UIButton")) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Send with Mail Program"));
    ASSERT_TRUE(app.waitForTextStarting("No mail program on this computer took the message.", 60)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Show Message File"));
    const auto noFileManager = app.waitForTextStarting("No file manager opened the folder.", 20);
    ASSERT_TRUE(noFileManager) << "waited for words\n" << app.viewTree().text;
    EXPECT_NE(noFileManager->texts.back().find(documents.string()), std::string::npos) << noFileManager->texts.back();
    EXPECT_TRUE(app.viewTree().find("Copy Path", "UIButton"));
    app.screenshot("save-mail-no-file-manager");
    app.key(kReturn);
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
