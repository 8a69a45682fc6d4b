// The share screen over the root tree, worked with touches and typed keys: the publish chain
// against the web-account, social-network and micro-blog stand-ins (the last two over TLS with a
// throw-away authority that only this fixture trusts) and the real keyring.
#include "ShareScreenFixture.h"

#include "onlinescreens/NavigationBusyState.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/view/Application.h"

namespace mv {
namespace {

using test::ShareScreen;
using test::kEmail;
using test::kPassword;
using test::kPaletteName;
using test::kProblem;

TEST_F(ShareScreen, WithBothSwitchesOffASignInAndUploadDismissTheScreenWithoutThePhoto) {
    certificates.trust();
    serveWebAccount({"--delay", "0.5"});
    present(false);
    EXPECT_EQ(share->title(), "Share");
    EXPECT_EQ(table().numberOfSections(), 3);
    for (int64_t section : {0, 1, 2}) EXPECT_EQ(share->titleForHeaderInSection(table(), section),
                                               std::vector<std::string>({"myVELTORA", "Facebook", "Twitter"})[size_t(section)]);
    EXPECT_EQ(cellAt(table(), 1, 0)->textLabel()->text(), "Post to Facebook");
    EXPECT_EQ(cellAt(table(), 2, 0)->textLabel()->text(), "Post to Twitter");
    EXPECT_FALSE(toggle(1).isOn());
    EXPECT_FALSE(toggle(2).isOn());
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyle::Default);
    ASSERT_TRUE(publish());
    EXPECT_EQ(publish()->title(), "Publish");
    EXPECT_FALSE(publish()->isEnabled());
    EXPECT_TRUE(field(table(), 0)->isFirstResponder());
    // No row can be chosen.
    tapView(*cellAt(table(), 1, 0)->textLabel());
    EXPECT_FALSE(table().indexPathForSelectedRow().has_value());

    fillIn();
    EXPECT_TRUE(publish()->isEnabled());
    tapItem(publish());
    // Busy: the indicator 60 points left of the bar's centre, everything disabled.
    UINavigationBar& bar = *navigation->navigationBar();
    auto* indicator = dynamic_cast<UIActivityIndicatorView*>(bar.viewWithTag(kBusyIndicatorTag));
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->frame(), CGRectMake((bar.bounds().size.width - 20) / 2 - 60, 12, 20, 20));
    EXPECT_EQ(share->title(), "   Publishing...");
    EXPECT_FALSE(publish()->isEnabled());
    EXPECT_FALSE(share->navigationItem()->leftBarButtonItem()->isEnabled());
    EXPECT_FALSE(field(table(), 0)->isEnabled());
    EXPECT_FALSE(toggle(1).isEnabled());
    EXPECT_FALSE(serverRuns());
    // The keyboard has left the fields: a return key now starts no second publish.
    EXPECT_EQ(UIResponder::firstResponder(), nullptr);
    pressReturn();

    ASSERT_TRUE(waitFor([&] { return dismissed(); }));
    step(1);
    EXPECT_TRUE(serverRuns());
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyle::BlackOpaque);
    EXPECT_EQ(share->publishedPaletteURL(),
              "http://www.veltora.com/pages/TORVEK_myveltora/torvekPaletteDetail.aspx?p_id=7&p_type=p_detail");
    EXPECT_FALSE(share->publishedImageURL());
    // Signed in, the palette uploaded under its name, and no photo although it has one.
    const auto& records = webAccount->records();
    ASSERT_EQ(records.size(), 2u) << webAccount->problems();
    EXPECT_TRUE(records[0]["path"].toString().contains("/GetCustomerID"));
    EXPECT_EQ(records[1]["values"].toObject()["FileName"].toString().toStdString(), kPaletteName);
    EXPECT_EQ(webAccount->problems(), "");
}

TEST_F(ShareScreen, TheFacebookPostCarriesThePhotoOnlyWhenItIsShared) {
    certificates.trust();
    serveWebAccount();
    linkFacebook("id");
    for (bool shareImage : {false, true}) {
        SCOPED_TRACE(shareImage ? "with the photo" : "without the photo");
        present(shareImage);
        if (!toggle(1).isOn()) tapView(toggle(1));
        ASSERT_TRUE(share->useFacebook());
        fillIn();
        tapItem(publish());
        ASSERT_TRUE(waitFor([&] { return dismissed(); }, 20)) << facebook->problems() << webAccount->problems();
        step(1);
        const QJsonObject attachment = publishedAttachment();
        EXPECT_EQ(attachment["name"].toString().toStdString(), kPaletteName + " : myVELTORA Palette : VELTORA");
        EXPECT_EQ(attachment["href"].toString().toStdString(), *share->publishedPaletteURL());
        EXPECT_EQ(attachment.contains("media"), shareImage);
        if (shareImage) {
            const QJsonObject media = attachment["media"].toArray()[0].toObject();
            EXPECT_EQ(media["type"].toString(), "image");
            EXPECT_EQ(media["src"].toString().toStdString(),
                      "http://www.veltora.com/pages/TORVEK_myveltora/TORVEK_DisplayImg.aspx?oId=7&iType=pltInspire");
        }
        // The photo goes up with the palette only when it is shared.
        EXPECT_EQ(requestsTo(*webAccount, "/webservices/webtools.asmx", true), shareImage ? 1 : 0);
        EXPECT_EQ(facebook->problems(), "");
        server->run();
    }
    EXPECT_EQ(webAccount->problems(), "");
}

TEST_F(ShareScreen, TabAndReturnWalkTheFieldsAndReturnPublishesOnlyWhilePublishIsEnabled) {
    certificates.trust();
    serveWebAccount();
    present(false);
    UITextField& email = *field(table(), 0);
    UITextField& password = *field(table(), 1);
    ASSERT_TRUE(email.isFirstResponder());
    // Tab, Shift+Tab (as Backtab and as Tab with Shift) and Tab again, wrapping at the ends.
    const std::pair<std::function<void()>, UITextField*> moves[] = {
        {[&] { QTest::keyClick(window->hostWindow(), Qt::Key_Tab); }, &password},
        {[&] { QTest::keyClick(window->hostWindow(), Qt::Key_Tab); }, &email},
        {[&] { QTest::keyClick(window->hostWindow(), Qt::Key_Backtab, Qt::ShiftModifier); }, &password},
        {[&] { QTest::keyClick(window->hostWindow(), Qt::Key_Tab, Qt::ShiftModifier); }, &email},
    };
    for (const auto& [press, expected] : moves) {
        press();
        turn();
        EXPECT_TRUE(expected->isFirstResponder());
    }
    EXPECT_EQ(email.text(), "");
    EXPECT_EQ(password.text(), "");

    // Return in the e-mail field goes on to the password, and in the empty password sends nothing
    // while "Publish" is greyed out: the keyboard goes back to the first empty field.
    EXPECT_FALSE(publish()->isEnabled());
    pressReturn();
    EXPECT_TRUE(password.isFirstResponder());
    pressReturn();
    EXPECT_TRUE(email.isFirstResponder());
    step(1);
    EXPECT_FALSE(alertTitled(kProblem));
    EXPECT_EQ(share->title(), "Share");
    type(kEmail);
    pressReturn();
    ASSERT_TRUE(password.isFirstResponder());
    EXPECT_EQ(email.text(), kEmail);
    type(kPassword);
    EXPECT_TRUE(publish()->isEnabled());
    EXPECT_TRUE(webAccount->records().empty());
    // Complete, Return publishes as "Publish" does: signed in, uploaded, and the screen leaves.
    pressReturn();
    EXPECT_EQ(share->title(), "   Publishing...");
    ASSERT_TRUE(waitFor([&] { return dismissed(); }));
    step(1);
    EXPECT_TRUE(serverRuns());
    EXPECT_EQ(webAccount->records().size(), 2u) << webAccount->problems();
}

TEST_F(ShareScreen, EachSwitchWritesOnlyItsOwnChoiceAndANewScreenStartsWithThem) {
    present(false);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    tapView(toggle(2));
    EXPECT_TRUE(defaults.boolForKey(kPublishingUseTwitterKey));
    EXPECT_TRUE(defaults.objectForKey(kPublishingUseFacebookKey).isNull());
    tapView(toggle(2));
    EXPECT_FALSE(defaults.boolForKey(kPublishingUseTwitterKey));
    tapView(toggle(1));
    EXPECT_TRUE(defaults.boolForKey(kPublishingUseFacebookKey));
    EXPECT_FALSE(defaults.boolForKey(kPublishingUseTwitterKey));
    tapItem(share->navigationItem()->leftBarButtonItem());
    step(1);
    present(false);
    EXPECT_TRUE(share->useFacebook());
    EXPECT_FALSE(share->useTwitter());
    EXPECT_TRUE(toggle(1).isOn());
    EXPECT_FALSE(toggle(2).isOn());
}

}  // namespace
}  // namespace mv
