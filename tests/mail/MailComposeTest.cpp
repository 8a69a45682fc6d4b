#include "platform/mail/MailComposeViewController.h"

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
    ASSERT_EQ(read.parts.size(), 5u);
    EXPECT_EQ(read.parts[0].headers["content-type"], "text/html; charset=UTF-8");
    EXPECT_EQ(read.parts[0].body, message.body);
    const Data bytes = allBytes();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const test::MimePart& part = read.parts[i + 1];
        SCOPED_TRACE(cases[i].expectedName);
        EXPECT_EQ(part.parameter("content-disposition", "filename"), cases[i].expectedName);
        EXPECT_EQ(part.parameter("content-type", "name"), cases[i].expectedName);
        EXPECT_EQ(part.headers.at("content-type").substr(0, part.headers.at("content-type").find(';')), cases[i].expectedType);
        EXPECT_EQ(part.body, std::string(bytes.begin(), bytes.end()));
    }
}

class RecordingMailDelegate : public MFMailComposeViewControllerDelegate {
public:
    std::optional<MFMailComposeResult> result;
    std::optional<Error> error;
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
    void SetUp() override {
        bin = dataRootDirectory() / "bin";
        std::filesystem::create_directories(bin);
        savedPath = std::getenv("PATH");
        setenv("PATH", bin.c_str(), 1);
        composer = std::make_shared<MFMailComposeViewController>();
        delegate = std::make_shared<RecordingMailDelegate>();
        composer->setMailComposeDelegate(delegate);
        composer->setSubject("A myVELTORA color palette sent from my iPhone");
        composer->setMessageBody("<p>palette</p>", true);
        composer->addAttachmentData({1, 2, 3}, "", "Spring.ase");
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    void installProgram(int status) {
        std::filesystem::path script = bin / "xdg-email";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << (bin / "args").string()
                              << "\"\nexit " << status << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    void waitForResult() { ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->result.has_value(); }, 10000)); }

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
    EXPECT_EQ(args, "--utf8\n--subject\nA myVELTORA color palette sent from my iPhone\n--attach\n" +
                        composer->writtenFile().string() + "\n");
    EXPECT_EQ(composer->writtenFile().extension(), ".eml");
    test::ReadMessage read = test::readMimeMessage(readFile(composer->writtenFile()));
    EXPECT_EQ(read.parts.at(1).body, std::string("\x01\x02\x03"));
}

TEST_F(MailComposerTest, AProgramThatRefusesTheMessageIsAFailure) {
    installProgram(3);
    composer->send();
    waitForResult();
    EXPECT_EQ(delegate->result, MFMailComposeResult::Failed);
    ASSERT_TRUE(delegate->error.has_value());
    EXPECT_FALSE(delegate->error->localizedDescription().empty());
}

TEST_F(MailComposerTest, WithoutTheMailProgramNothingCanBeSent) {
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    composer->send();
    waitForResult();
    EXPECT_EQ(delegate->result, MFMailComposeResult::Failed);
}

TEST_F(MailComposerTest, SavingWritesANewFileIntoDocumentsEachTime) {
    composer->saveToDocuments();
    waitForResult();
    EXPECT_EQ(delegate->result, MFMailComposeResult::Saved);
    EXPECT_EQ(composer->writtenFile(), documentsDirectory() / "A myVELTORA color palette sent from my iPhone.eml");

    auto second = std::make_shared<MFMailComposeViewController>();
    second->setSubject("A myVELTORA color palette sent from my iPhone");
    second->saveToDocuments();
    EXPECT_EQ(second->writtenFile(), documentsDirectory() / "A myVELTORA color palette sent from my iPhone 2.eml");
    EXPECT_TRUE(std::filesystem::exists(composer->writtenFile()));
}

TEST_F(MailComposerTest, CancellingIsToldOnceAndEndsTheComposition) {
    composer->cancel();
    composer->saveToDocuments();
    waitForResult();
    QTest::qWait(50);
    EXPECT_EQ(delegate->result, MFMailComposeResult::Cancelled);
    EXPECT_TRUE(std::filesystem::is_empty(documentsDirectory()));
}

}  // namespace
}  // namespace mv
