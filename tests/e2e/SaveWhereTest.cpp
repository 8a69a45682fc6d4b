// Files the program writes for the user, end to end: "Save as PDF" asks where with the save
// dialog, starting in the desktop's documents folder with the palette's name, and says where the
// file went, or on a full disk that it is full, keeping the earlier file; a message the mail
// program did not take is kept in the documents folder, the alert names that folder, and Return
// chooses its OK.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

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

// Save as PDF where the documents folder lies on a full disk, over an earlier PDF of that name:
// Return on the replace question keeps the file and the save panel; Replace then says the disk
// is full, in that folder, and the earlier file is as it was. The program runs in a mount
// namespace of its own, where the documents folder is a small file system its starter fills.
TEST(EndToEndSaving, ReturnKeepsAFileAndAFullDiskIsSaidWithTheEarlierFileKept) {
    const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
    if (std::system((unshare + " true 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "needs a mount namespace of its own (`" << unshare << "`), which this machine refuses";
    fs::path documents;
    RunningApp app("save-full", {}, desktopWithDocuments("save-full-desktop", documents));
    fs::create_directories(documents);
    const fs::path starter = documents.parent_path() / "start-on-a-full-disk";
    std::ofstream(starter) << "#!/bin/sh\n"
                           << "exec " << unshare << " sh -c 'docs=\"$1\"; shift; "
                           << "mount -t tmpfs -o size=96k tmpfs \"$docs\" || exit 1; "
                           << "head -c 20000 /dev/zero | tr \"\\000\" e > \"$docs/User Palette 1.pdf\"; "
                           << "cat /dev/zero > \"$docs/filler\" 2>/dev/null; "
                           << "exec \"$0\" \"$@\"' '" << buildProgram("myveltora").toStdString() << "' '"
                           << documents.string() << "' \"$@\"\n";
    fs::permissions(starter, fs::perms::owner_all);
    app.setProgram(QString::fromStdString(starter.string()));
    ASSERT_TRUE(app.start());
    // The documents folder as the program sees it, through its own mount namespace.
    const fs::path seen = fs::path("/proc") / std::to_string(app.pid()) / "root" / documents.relative_path();
    const auto earlier = [&] {
        std::ifstream in(seen / "User Palette 1.pdf");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(earlier(), std::string(20000, 'e'));

    ASSERT_TRUE(app.tap("Actions"));
    ASSERT_TRUE(app.waitForText("Print Palette", 10)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Print Palette"));
    ASSERT_TRUE(app.waitForText("Save as PDF", 10, "UIButton")) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Save as PDF"));
    const std::string folderLine = "In the folder " + documents.string();
    ASSERT_TRUE(app.waitForText(folderLine, 10, "UILabel")) << "waited for the save dialog\n" << app.viewTree().text;
    ASSERT_TRUE(app.viewTree().find("User Palette 1.pdf", "UITextField")) << app.viewTree().text;
    app.screenshot("save-full-dialog");  // once it has settled, the name takes the keys

    app.key(kReturn);
    ASSERT_TRUE(app.waitForText("\"User Palette 1.pdf\" already exists.", 10)) << app.viewTree().text;
    app.screenshot("save-full-replace-question");
    app.key(kReturn);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("\"User Palette 1.pdf\" already exists."); }))
        << app.viewTree().text;
    EXPECT_TRUE(app.viewTree().find(folderLine, "UILabel")) << "the save dialog stays\n" << app.viewTree().text;
    EXPECT_EQ(earlier(), std::string(20000, 'e'));

    ASSERT_TRUE(app.tap("Save"));
    ASSERT_TRUE(app.waitForText("\"User Palette 1.pdf\" already exists.", 10)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Replace"));
    const auto said = app.waitForText("The PDF Was Not Saved", 20);
    ASSERT_TRUE(said) << app.viewTree().text;
    EXPECT_TRUE(said->says("The disk is full: there is no room for \"User Palette 1.pdf\" in the folder " +
                           documents.string() + ". The file of that name that was there is unchanged."))
        << app.viewTree().text;
    app.screenshot("save-full-disk-said");
    EXPECT_EQ(earlier(), std::string(20000, 'e'));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(seen)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"User Palette 1.pdf", "filler"}));
    app.key(kReturn);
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
