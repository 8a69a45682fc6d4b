// The web-account client end to end: real requests to the web-service stand-in, which decodes
// and checks what arrives with Python's own parsers, and the real keyring.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunLoopSpin.h"
#include "StandIn.h"
#include "online/account/SMVeltora.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/graphics/Image.h"

namespace mv {
namespace {

// Both values hold characters that mean something in a form or query: an unescaped & would end the
// field early and a bare + would be decoded as a space. A lapse in the client's encoding therefore
// shows up as a different value on the receiving side.
const std::string kEmail = "a&b=c+d/e f@example.org";
const std::string kPassword = "p&=+/ w";

// What the keyring holds for the account's service, as the desktop's own tool lists it.
std::string keyringListing() {
    std::string out;
    // The tool's error output is merged into the listing, so the checks for an empty string fail
    // on a complaint from the tool as well as on a leftover item.
    FILE* pipe = popen((std::string("secret-tool search --all server ") + SMVeltoraKeychainService + " 2>&1").c_str(), "r");
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) pclose(pipe);
    return out;
}

// Every test begins and ends without keyring items for the service. The stored defaults are not
// cleared here, so a test that needs the client signed out must not rely on a forgotten e-mail or
// user ID.
class WebAccountTest : public ::testing::Test {
protected:
    void SetUp() override { SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr); }
    void TearDown() override { SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr); }

    // Starts the stand-in with the knobs and points the client at it.
    test::StandIn& serve(const std::vector<std::string>& knobs = {}) {
        standIn_ = std::make_unique<test::StandIn>("webaccount.py", knobs);
        setenv(SMVeltoraURLVariable, standIn_->url("/webservices/webtools.asmx").c_str(), 1);
        return *standIn_;
    }

    std::optional<Error> signIn(SMVeltora& account, const std::string& email = kEmail,
                                const std::string& password = kPassword) {
        // The outer optional tells whether the completion has run, the inner one holds its error.
        // Success assigns an empty error, which still fills the outer optional and ends the wait.
        std::optional<std::optional<Error>> result;
        account.loginWithEmail(email, password, [&](const std::optional<Error>& error) { result = error; });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }, 10));
        // A completion that never came is turned into an error, so callers that expect no error
        // fail instead of taking silence for success.
        return result.value_or(Error("timeout", -1));
    }

    std::unique_ptr<test::StandIn> standIn_;
};

TEST_F(WebAccountTest, AccountCreationSignInAndSignOut) {
    auto& service = serve();
    SMVeltora account;

    std::optional<std::optional<Error>> created;
    account.createAccountWithEmail(kEmail, kPassword, [&](const std::optional<Error>& error) { created = error; });
    ASSERT_TRUE(spinUntil([&] { return created.has_value(); }, 10));
    EXPECT_FALSE(*created);
    EXPECT_TRUE(account.isLoggedIn());
    EXPECT_EQ(account.userID(), 42);

    // The unchanged sign-in sends nothing and reports at once.
    std::optional<std::optional<Error>> again;
    account.loginWithEmail(kEmail, kPassword, [&](const std::optional<Error>& error) { again = error; });
    // There is no spinning before this check: the completion must have run inside the call itself.
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(*again);

    // A different password for the same e-mail is no longer the stored sign-in, so this one does
    // go out to the service.
    EXPECT_FALSE(signIn(account, kEmail, "other password"));
    const auto& records = service.records();
    // One record is the creation and one the sign-in with the other password. A request from the
    // repeated sign-in in between would make it three.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(service.problems(), "");
    const QJsonObject creation = records[0]["values"].toObject();
    EXPECT_EQ(creation["EmailAddress"].toString().toStdString(), kEmail);
    EXPECT_EQ(creation["Password"].toString().toStdString(), kPassword);
    const QJsonObject signin = records[1]["values"].toObject();
    // The two requests name the same address differently: EmailAddress when creating, Username
    // when signing in.
    EXPECT_EQ(signin["Username"].toString().toStdString(), kEmail);
    EXPECT_EQ(signin["Password"].toString().toStdString(), "other password");
    EXPECT_NE(keyringListing().find("attribute.user = " + kEmail), std::string::npos) << keyringListing();

    account.logout();
    EXPECT_FALSE(account.isLoggedIn());
    // Signing out drops the password and the keyring item but keeps the e-mail and the user ID.
    // Being logged in therefore cannot be judged from the user ID alone.
    EXPECT_FALSE(account.password());
    EXPECT_EQ(account.email(), kEmail);
    EXPECT_EQ(account.userID(), 42);
    EXPECT_EQ(keyringListing(), "");
}

// The sign-in's GET carries the password in its query: nothing of it may reach the disk (the
// URL layer's cache keeps a GET and its reply), whether it was created, signed in or repeated.
TEST_F(WebAccountTest, NoFileHoldsThePasswordOrTheSignInQuery) {
    serve();
    SMVeltora account;
    std::optional<std::optional<Error>> created;
    account.createAccountWithEmail(kEmail, kPassword, [&](const std::optional<Error>& error) { created = error; });
    ASSERT_TRUE(spinUntil([&] { return created.has_value(); }, 10));
    EXPECT_FALSE(signIn(account, kEmail, "second password"));
    // The second, identical call takes the path that answers from the stored sign-in, so both
    // paths have run before the files are searched.
    EXPECT_FALSE(signIn(account, kEmail, "second password"));
    EXPECT_TRUE(account.isLoggedIn());

    // The passwords are looked for raw and percent-encoded, because a stored URL would hold only
    // the encoded form. The last two strings catch the query itself, even if its values were
    // written in some other way.
    const std::vector<std::string> secrets = {kPassword, URLEncodedString(kPassword), "second password",
                                              URLEncodedString("second password"), "Password=", "GetCustomerID?"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRootDirectory())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Each file is read whole and as bytes, so a match inside a binary database or across a
        // line break is still found.
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        for (const auto& secret : secrets)
            EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path() << " holds " << secret;
    }
}

// Each row signs in successfully first and then makes the call under test. Code 2 wipes the stored
// sign-in, while codes 3 and 5 leave it as it was.
TEST_F(WebAccountTest, RefusedRepliesReportTheirCodesAndLeaveNoKeychainItems) {
    struct Row {
        const char* what;
        // A pair such as "42,0" serves the two requests in turn: 42 lets the preparing sign-in
        // succeed, and 0 is what the tested call receives.
        std::vector<std::string> knobs;
        bool create;
        std::optional<std::string> email;
        int code;
        // Requests made after the preparing sign-in. A missing e-mail is refused before anything
        // is sent, so that row expects 1 + 0 = 1 record.
        size_t sent;
    } rows[] = {
        {"sign-in answered with ID 0", {"--customer-id", "42,0"}, false, kEmail, 2, 1},
        {"sign-in answered with status 500", {"--status", "200,500"}, false, kEmail, 2, 1},
        {"sign-in without e-mail", {}, false, std::nullopt, 3, 0},
        {"creation answered with ID 0", {"--customer-id", "42,0"}, true, kEmail, 5, 1},
    };
    for (const Row& row : rows) {
        auto& service = serve(row.knobs);
        SMVeltora account;
        ASSERT_FALSE(signIn(account)) << row.what;  // a signed-in account to start from
        std::optional<std::optional<Error>> result;
        auto completion = [&](const std::optional<Error>& error) { result = error; };
        // The sign-in rows use a changed password, since the unchanged one would be answered
        // without a request and never meet the refusal.
        if (row.create)
            account.createAccountWithEmail(row.email, kPassword, completion);
        else
            account.loginWithEmail(row.email, std::string("changed"), completion);
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10)) << row.what;
        // This must stop the test on failure, because the next line reads through both optionals.
        ASSERT_TRUE(*result) << row.what;
        EXPECT_EQ(**result, Error(SMVeltoraErrorDomain, row.code)) << row.what;
        EXPECT_EQ(service.records().size(), 1 + row.sent) << row.what;
        if (row.code == 2) {
            EXPECT_FALSE(account.isLoggedIn()) << row.what;
            // A refused sign-in resets the user ID to 0, unlike a logout, which leaves it at 42.
            EXPECT_EQ(account.userID(), 0);
            EXPECT_EQ(keyringListing(), "") << row.what;
        } else {
            // The stored sign-in is untouched.
            EXPECT_NE(keyringListing(), "") << row.what;
        }
        // Rows that end in code 3 or 5 still have their keyring item. Left there, it would sign in
        // the next row's account at once, and the expected count of requests would be one too
        // high.
        SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
    }
}

// Draws a 6 by 4 image in one colour, encodes it as PNG in memory and hands those bytes to the
// image class, so no image file is needed.
std::shared_ptr<UIImage> testImage() {
    QImage pixels(6, 4, QImage::Format_ARGB32);
    pixels.fill(QColor(200, 30, 60));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    return UIImage::imageWithData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
}

// A failure of the transport itself rather than a code of the service.
constexpr int kTransportFailure = -1;

TEST_F(WebAccountTest, PaletteUploadsReportThePaletteIDOrCodeSix) {
    // The text contains quotes, angle brackets and an already escaped ampersand. It must arrive
    // exactly so, neither unescaped nor escaped twice.
    const std::string paletteText = "<?xml version=\"1.0\"?><ColorList name=\"Red &amp; Blue\"><Color n=\"1\"/>"
                                    "</ColorList>";
    const Data palette(paletteText.begin(), paletteText.end());
    const auto image = testImage();
    // The expected hash is taken over the PNG encoding of the loaded image, not over the bytes it
    // was loaded from, as the two encodings may differ.
    const auto png = UIImagePNGRepresentation(image.get());
    const std::string pngHash =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(png.data()), png.size()),
                                 QCryptographicHash::Sha256).toHex().toStdString();
    // An upload is a form with the palette, followed by the image only if the reply gave a usable
    // ID. With ID 0 the image is never sent, so the row expects one upload although it has an
    // image. An image answered with status 500 still counts as success, while a dropped connection
    // is reported as an error together with the valid palette ID 7.
    struct Row {
        const char* what;
        std::vector<std::string> knobs;
        bool withImage;
        Data bytes;
        std::optional<int> code;  // kTransportFailure: the transport's own error, of another domain
        int paletteID;
        size_t uploads;  // requests after the sign-in
    } rows[] = {
        {"without image", {}, false, palette, std::nullopt, 7, 1},
        {"with image", {}, true, palette, std::nullopt, 7, 2},
        {"image answered 500", {"--image-status", "500"}, true, palette, std::nullopt, 7, 2},
        // The transport sends the photo once more, on a fresh connection, before it gives up.
        {"image connection dropped", {"--drop-image"}, true, palette, kTransportFailure, 7, 3},
        {"ID 0", {"--palette-id", "0"}, true, palette, 6, 0, 1},
        {"ID -3", {"--palette-id", "-3"}, false, palette, 6, -3, 1},
        {"palette bytes not UTF-8", {}, false, Data{'<', 0xFF, '>'}, 6, 0, 0},
    };
    for (const Row& row : rows) {
        auto& service = serve(row.knobs);
        SMVeltora account;
        account.logout();  // so that every row signs in against its own stand-in
        ASSERT_FALSE(signIn(account)) << row.what;
        // Error and ID are kept together because a failure can still carry an ID: the row with -3
        // expects code 6 and -3.
        std::optional<std::pair<std::optional<Error>, int>> result;
        account.uploadUserPalette(row.bytes, "Red & Blue / 2", row.withImage ? image : nullptr,
                                  [&](const std::optional<Error>& error, int32_t id) { result.emplace(error, id); });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10)) << row.what;
        EXPECT_EQ(result->first.has_value(), row.code.has_value()) << row.what;
        // An empty code compares unequal to the number, so rows that expect success pass by both
        // branches.
        if (row.code == kTransportFailure) {
            EXPECT_NE(result->first->domain, SMVeltoraErrorDomain) << row.what;
        } else if (row.code) {
            EXPECT_EQ(*result->first, Error(SMVeltoraErrorDomain, *row.code)) << row.what;
        }
        EXPECT_EQ(result->second, row.paletteID) << row.what;
        const auto& records = service.records();
        // Record 0 is the sign-in, record 1 the palette form and record 2 the first attempt at the
        // image. The dropped connection gives 1 + 3 = 4 records.
        ASSERT_EQ(records.size(), 1 + row.uploads) << row.what;
        EXPECT_EQ(service.problems(), "") << row.what;
        if (row.uploads >= 1) {
            const QJsonObject form = records[1]["values"].toObject();
            EXPECT_EQ(form["FileName"].toString().toStdString(), "Red & Blue / 2");
            EXPECT_EQ(form["PaletteData"].toString().toStdString(), paletteText);
            EXPECT_EQ(form["CustomerID"].toString().toStdString(), "42");
        }
        if (row.uploads >= 2) {
            const QJsonObject soap = records[2]["values"].toObject();
            EXPECT_EQ(soap["imageSHA256"].toString().toStdString(), pngHash) << row.what;
            // This ID comes from the reply to the palette form, which is why the image cannot be
            // sent until that reply is in.
            EXPECT_EQ(soap["intPaletteID"].toString().toStdString(), "7");
            EXPECT_EQ(soap["intCustomerID"].toString().toStdString(), "42");
        }
    }

    SMVeltora signedOut;
    signedOut.logout();
    std::optional<std::pair<std::optional<Error>, int>> refused;
    // The client is a temporary that is gone when the statement ends, so the refusal has to be
    // delivered within the call.
    SMVeltora().uploadUserPalette(palette, "x", nullptr, [&](const std::optional<Error>& error, int32_t id) {
        refused.emplace(error, id);
    });
    // Signed out by the logout above (the keyring holds nothing): code 1 at once.
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->first, Error(SMVeltoraErrorDomain, 1));
}

TEST_F(WebAccountTest, AFreshInstanceRestoresTheSignInFromDefaultsAndKeyring) {
    serve();
    SMVeltora account;
    ASSERT_FALSE(signIn(account));
    // The first instance is still alive and signed in. The second must find everything in storage,
    // as nothing passes between the two and it makes no sign-in of its own.
    SMVeltora restored;
    EXPECT_EQ(restored.email(), kEmail);
    EXPECT_EQ(restored.password(), kPassword);
    EXPECT_EQ(restored.userID(), 42);
    EXPECT_TRUE(restored.isLoggedIn());
}

TEST_F(WebAccountTest, WithoutAKeyringSignInStillWorksInMemory) {
    serve();
    // No bus listens at this address, so the keyring cannot be reached. It is set before the
    // client is constructed, so that restoring a sign-in meets the failure too.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    SMVeltora account;
    EXPECT_FALSE(account.isLoggedIn());
    ASSERT_FALSE(signIn(account));
    EXPECT_TRUE(account.isLoggedIn());
    EXPECT_EQ(account.userID(), 42);
    // With no keyring to read from, the password can only come from the instance's own memory.
    EXPECT_EQ(account.password(), kPassword);
}

}  // namespace
}  // namespace mv
