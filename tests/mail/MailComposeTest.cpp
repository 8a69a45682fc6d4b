/*
 * Checks the mail composer from two sides: the text of a message, read back by the separate reader
 * in MimeReader, and the outcome of sending, saving or cancelling. The composer tests share a
 * fixture that points PATH at a private folder, where a test may put a script named xdg-email. A
 * test starts an action, waits for the delegate to record a result, and then looks at the written
 * .eml file, the script's notes or the error. PATH has to be set before the composer looks for the
 * program, so the fixture does that ahead of the test body.
 */
#include "platform/mail/MailComposeViewController.h"

#include "DesktopDocumentsFolder.h"
#include "MimeReader.h"
#include "platform/foundation/Paths.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace mv {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Because 7 and 256 share no factor, the first 256 steps give each byte value once, including
// zero, CR and LF. The length of 1000 is 333 * 3 + 1, so the Base64 form also has to end in
// padding.
Data allBytes() {
    Data data;
    for (int i = 0; i < 1000; ++i) data.push_back(uint8_t(i * 7 % 256));
    return data;
}

TEST(MimeMessageTest, AComposedMessageReadsBackWhole) {
    MimeMessage message;
    message.subject = "A myVELTORA color palette \xE2\x80\x93 Gr\xC3\xBCn";
    message.body = "<html><body><p style=\"color:#008CD6;\">Colours</p>\n<img src=\"data:image/jpg;base64,AAAA\"></body></html>";
    message.bodyIsHTML = true;
    // The cases pair what is given with what must come back. Slashes and control characters drop
    // out of a name, so "/\x02/" has nothing left and becomes "attachment". An empty type, or one
    // with a line break in it, becomes application/octet-stream.
    struct Case {
        std::string name, type, expectedName, expectedType;
    } cases[] = {
        {"Spring.ase", "", "Spring.ase", "application/octet-stream"},
        {"Blau/Gr\xC3\xBCn\x01\t.color", "", "BlauGr\xC3\xBCn.color", "application/octet-stream"},
        {"Quote \"q\" 100%.qcl", "text/xml", "Quote \"q\" 100%.qcl", "text/xml"},
        {"/\x02/", "text/plain\r\nBcc: x@example.com", "attachment", "application/octet-stream"},
    };
    for (const Case& c : cases) message.attachments.push_back({allBytes(), c.type, c.name});

    test::ReadMessage read = test::readMimeMessage(message.serialized());
    EXPECT_EQ(read.subject(), message.subject);
    EXPECT_EQ(read.headers.count("bcc"), 0u);
    // The body comes first and the four attachments follow, which makes five; attachment i is
    // therefore read from parts[i + 1] below.
    ASSERT_EQ(read.parts.size(), 5u);
    EXPECT_EQ(read.parts[0].headers["content-type"], "text/html; charset=UTF-8");
    EXPECT_EQ(read.parts[0].body, message.body);
    const Data bytes = allBytes();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const test::MimePart& part = read.parts[i + 1];
        SCOPED_TRACE(cases[i].expectedName);
        EXPECT_EQ(part.parameter("content-disposition", "filename"), cases[i].expectedName);
        EXPECT_EQ(part.parameter("content-type", "name"), cases[i].expectedName);
        // The header also carries the name parameter, so the comparison stops at the first
        // semicolon and takes in the media type alone.
        EXPECT_EQ(part.headers.at("content-type").substr(0, part.headers.at("content-type").find(';')), cases[i].expectedType);
        EXPECT_EQ(part.body, std::string(bytes.begin(), bytes.end()));
    }
}

class RecordingMailDelegate : public MFMailComposeViewControllerDelegate {
public:
    std::optional<MFMailComposeResult> result;
    std::optional<Error> error;
    // Keeps the result for waitForResult to see. The check comes before the assignment, so a
    // second call fails the test instead of quietly replacing the first result.
    void mailComposeControllerDidFinishWithResult(MFMailComposeViewController&, MFMailComposeResult r,
                                                  const std::optional<Error>& e) override {
        EXPECT_FALSE(result.has_value()) << "told twice";
        result = r;
        error = e;
    }
};

// A stand-in for the desktop's xdg-email on the PATH: it records its arguments and the file it
// was given, and exits with the status the test chooses.
class MailComposerTest : public ::testing::Test {
protected:
    // PATH is replaced, not extended, so an xdg-email installed on the computer cannot be found.
    // The folder starts without a program; a test that wants one calls installProgram.
    void SetUp() override {
        bin = dataRootDirectory() / "bin";
        std::filesystem::create_directories(bin);
        savedPath = std::getenv("PATH");
        setenv("PATH", bin.c_str(), 1);
        composer = std::make_shared<MFMailComposeViewController>();
        delegate = std::make_shared<RecordingMailDelegate>();
        composer->setMailComposeDelegate(delegate);
        composer->setSubject("A myVELTORA color palette sent from my computer");
        composer->setMessageBody("<p>palette</p>", true);
        composer->addAttachmentData({1, 2, 3}, "", "Spring.ase");
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    void installProgram(int status) {
        std::filesystem::path script = bin / "xdg-email";
        // The script writes one argument per line, so a test can compare the whole argument list
        // as text, spaces in a subject included. Its shell is named by full path because PATH
        // holds nothing but the test's folder.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << (bin / "args").string()
                              << "\"\nexit " << status << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // qWaitFor keeps Qt's events running while it polls, for up to 10 seconds, so a result
    // delivered through the event loop can arrive.
    void waitForResult() { ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->result.has_value(); }, 10000)); }

    test::DesktopDocumentsFolder documents;
    std::filesystem::path bin;
    std::string savedPath;
    std::shared_ptr<MFMailComposeViewController> composer;
    std::shared_ptr<RecordingMailDelegate> delegate;
};

TEST_F(MailComposerTest, SendingHandsTheWrittenMessageToTheMailProgram) {
    installProgram(0);
    ASSERT_TRUE(MFMailComposeViewController::canSendMail());
    composer->send();
    EXPECT_FALSE(delegate->result.has_value());  // never inside the caller
    waitForResult();
    EXPECT_EQ(delegate->result, MFMailComposeResult::Sent);
    EXPECT_FALSE(delegate->error.has_value());
    std::string args = readFile(bin / "args");
    // The whole list is compared, so the order of the arguments counts as well, and one added to
    // the call fails here. The message body is not among them; it travels in the attached file.
    EXPECT_EQ(args, "--utf8\n--subject\nA myVELTORA color palette sent from my computer\n--attach\n" +
                        composer->writtenFile().string() + "\n");
    EXPECT_EQ(composer->writtenFile().filename(), "A myVELTORA color palette sent from my computer.eml");
    // owner_all is mode 0700: the folder around the message file gives group and others no access.
    EXPECT_EQ(std::filesystem::status(composer->writtenFile().parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    test::ReadMessage read = test::readMimeMessage(readFile(composer->writtenFile()));
    // Part 0 is the HTML body, so the attachment of three bytes added in SetUp is part 1.
    EXPECT_EQ(read.parts.at(1).body, std::string("\x01\x02\x03"));
}

// The desktop's own xdg-email, finding a mail handler the way a desktop does: the mailto scheme's
// default application from a .desktop file in the user's data folder.
TEST_F(MailComposerTest, TheRealHandOverReachesTheDesktopsMailHandler) {
    // installProgram is not called here, so canSendMail can succeed only through a program in one
    // of the two system folders.
    setenv("PATH", ("/usr/bin:/bin:" + bin.string()).c_str(), 1);
    if (!MFMailComposeViewController::canSendMail()) GTEST_SKIP() << "xdg-utils is not installed";
    const std::filesystem::path data = dataRootDirectory() / "xdg-data", config = dataRootDirectory() / "xdg-config";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(config);
    const std::filesystem::path handler = bin / "mail-handler", received = bin / "received";
    // The handler stores its first argument, which is the mailto address that the desktop entry
    // passes in place of %u.
    std::ofstream(handler) << "#!/bin/sh\necho \"$1\" > \"" << received.string() << "\"\n";
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    std::ofstream(data / "applications" / "testmail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" << handler.string()
        << " %u\nMimeType=x-scheme-handler/mailto;\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n";
    // With these set, the xdg scripts could take a desktop's own opener or a program named by the
    // user instead of the entry written above.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MAILER",
                             "BROWSER", "DISPLAY"})
        unsetenv(name);
    // xdg-open asks for a handler of the scheme only on a graphical session; it only looks at
    // the variable.
    setenv("WAYLAND_DISPLAY", "none", 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_DIRS", data.c_str(), 1);

    composer->send();
    waitForResult();
    EXPECT_EQ(delegate->result, MFMailComposeResult::Sent);
    const std::string url = readFile(received);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(url.rfind("mailto:", 0), 0u) << url;
    EXPECT_NE(url.find("subject=A%20myVELTORA%20color%20palette%20sent%20from%20my%20computer"), std::string::npos) << url;
    EXPECT_NE(url.find("attach="), std::string::npos) << url;
    EXPECT_NE(url.find("sent%20from%20my%20computer.eml"), std::string::npos) << url;
}

// The composer shows progress while the program runs; a refusal is said in words by the
// program's status, and the error names the message file, which is kept in the user's documents
// (not in the cache, where the hand-over wrote it).
TEST_F(MailComposerTest, AProgramThatRefusesTheMessageIsAFailureThatNamesTheMessageFile) {
    struct Case {
        int status;
        std::string description;
    } cases[] = {{3, "No mail program on this computer took the message."},
                 {5, "The mail program could not read the message."},
                 {1, "The mail program did not take the message."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Each round needs a new delegate, since the recorder counts a second result as an error,
        // and a new composer to report to it.
        composer = std::make_shared<MFMailComposeViewController>();
        delegate = std::make_shared<RecordingMailDelegate>();
        composer->setMailComposeDelegate(delegate);
        composer->setSubject("Spring");
        installProgram(c.status);
        composer->view();
        EXPECT_FALSE(composer->isShowingProgress());
        composer->send();
        EXPECT_TRUE(composer->isShowingProgress());
        waitForResult();
        EXPECT_FALSE(composer->isShowingProgress());
        EXPECT_EQ(delegate->result, MFMailComposeResult::Failed);
        ASSERT_TRUE(delegate->error.has_value());
        EXPECT_EQ(delegate->error->localizedDescription(), c.description);
        // getString gives a pointer, so it is checked before the path is read through it.
        const std::string* file = delegate->error->userInfo.at(kFilePathErrorKey).getString();
        ASSERT_TRUE(file);
        EXPECT_EQ(*file, composer->writtenFile().string());
        EXPECT_TRUE(std::filesystem::exists(*file));
        EXPECT_EQ(composer->writtenFile().parent_path(), documents.path());
    }
    // is_empty throws for a missing folder, so the outgoing folder must still be there after three
    // refusals, with no message left in it.
    EXPECT_TRUE(std::filesystem::is_empty(cachesDirectory() / "Outgoing Mail"));
}

// send is called although canSendMail said no: the delegate must still hear of a failure.
TEST_F(MailComposerTest, WithoutTheMailProgramNothingCanBeSent) {
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    composer->send();
    waitForResult();
    EXPECT_EQ(delegate->result, MFMailComposeResult::Failed);
}

TEST_F(MailComposerTest, SavingWritesANewFileIntoTheUsersDocumentsEachTime) {
    composer->saveToDocuments();
    waitForResult();
    EXPECT_EQ(delegate->result, MFMailComposeResult::Saved);
    EXPECT_EQ(composer->writtenFile(), documents.path() / "A myVELTORA color palette sent from my computer.eml");

    auto second = std::make_shared<MFMailComposeViewController>();
    second->setSubject("A myVELTORA color palette sent from my computer");
    second->saveToDocuments();
    // The second composer has the same subject, so its name gets " 2" before the extension and the
    // first file stays. The path is read without a wait: it must be known when saveToDocuments
    // returns.
    EXPECT_EQ(second->writtenFile(), documents.path() / "A myVELTORA color palette sent from my computer 2.eml");
    EXPECT_TRUE(std::filesystem::exists(composer->writtenFile()));
}

TEST_F(MailComposerTest, CancellingIsToldOnceAndEndsTheComposition) {
    composer->cancel();
    composer->saveToDocuments();
    waitForResult();
    // waitForResult stops at the first result. The extra 50 ms gives a result from the ignored
    // save time to arrive, and the delegate would report it as told twice.
    QTest::qWait(50);
    EXPECT_EQ(delegate->result, MFMailComposeResult::Cancelled);
    // Either outcome shows that nothing was saved: the documents folder was not made, or it is
    // empty.
    EXPECT_TRUE(!std::filesystem::exists(documents.path()) || std::filesystem::is_empty(documents.path()));
}

}  // namespace
}  // namespace mv
