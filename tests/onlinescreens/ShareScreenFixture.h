#pragma once
// The share screen presented over the root tree as the palette strip presents it, with the
// publish chain's stand-ins: the web account, the social network and the micro-blog service (the
// last two over TLS with a throw-away authority that only this fixture trusts).
#include "OnlineScreenFixture.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "online/facebook/Facebook.h"
#include "online/twitter/SA_OAuthTwitterEngine.h"
#include "online/twitter/WQTwitterEngine.h"
#include "online/twitteraccount/SMTwitter.h"
#include "onlinescreens/WEShareController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Context.h"
#include "platform/ui/controls/Switch.h"
#include "platform/ui/view/Application.h"
#include "shell/UISwitchTableViewCell.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mv::test {

inline const std::string kEmail = "ada@example.org";
inline const std::string kPassword = "pass word";
inline const std::string kPaletteName = "Harbour Dusk";
inline const char* kProblem = "There was a problem publishing the palette.";

class ShareScreen : public OnlineScreenTest {
protected:
    void SetUp() override {
        OnlineScreenTest::SetUp();
        palette = CLUserLibrary::create();
        palette->setName(kPaletteName);
        UIGraphicsBeginImageContextWithOptions({40, 30}, true, 1);
        palette->setExtractionImage(UIGraphicsGetImageFromCurrentImageContext());
        UIGraphicsEndImageContext();
    }

    // Presented as the palette strip presents it: the server stopped first, over the
    // application's black status bar.
    void present(bool shareImage) {
        UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque);
        share = std::make_shared<WEShareController>(palette);
        share->setShareImage(shareImage);
        navigation = std::make_shared<UINavigationController>(share);
        server->stop();
        root->presentModalViewController(navigation, true);
        step(1);
    }
    UITableView& table() { return *share->tableView(); }
    std::shared_ptr<UIBarButtonItem> publish() { return share->navigationItem()->rightBarButtonItem(); }
    UISwitch& toggle(int64_t section) {
        return *std::dynamic_pointer_cast<UISwitchTableViewCell>(cellAt(table(), section, 0))->switchView();
    }
    // Types the e-mail and password into the fields that are empty (a signed-in account fills
    // them in itself).
    void fillIn() {
        for (int64_t row : {0, 1}) {
            if (!field(table(), row)->text().empty()) continue;
            tapView(*field(table(), row));
            type(row == 0 ? kEmail : kPassword);
        }
    }
    bool dismissed() { return root->modalViewController() == nullptr; }
    // The social network's session signed in already, and its stand-in.
    void linkFacebook(const std::string& publishReply) {
        std::vector<std::string> arguments{"--publish", publishReply};
        for (const auto& argument : certificates.standInArguments()) arguments.push_back(argument);
        facebook = std::make_unique<StandIn>("facebook.py", arguments);
        for (const char* variable : {kFacebookRESTURLVariable, kFacebookGraphURLVariable, kFacebookDialogURLVariable})
            setenv(variable, facebook->url().c_str(), 1);
        linkFacebookSession();
    }
    // The shared session signed in already, with the stand-in's token.
    void linkFacebookSession() {
        auto session = Facebook::sharedFacebookForAppId(kFacebookAppId);
        session->setAccessToken("AAQ|x7-tok");
        session->setExpirationDate(Date::fromUnixSeconds(4e9));
    }
    // The micro-blog account linked at an earlier run: its access reply in the keyring (only for
    // cases that hold the micro-blog keyring's lock).
    void linkTwitter() {
        std::vector<std::string> arguments = certificates.standInArguments();
        twitter = std::make_unique<StandIn>("twitter.py", arguments);
        setenv(kTwitterOAuthURLVariable, twitter->url().c_str(), 1);
        setenv(kTwitterAPIURLVariable, twitter->url().c_str(), 1);
        ASSERT_TRUE(SFHFKeychainUtils::storeUsername(
            std::string("alice"), std::string("oauth_token=at-token&oauth_token_secret=at-secret&user_id=7&screen_name=alice"),
            std::string(SMTwitterKeychainService), true, nullptr));
        UserDefaults::standardUserDefaults().setObject(Value(std::string("alice")), SMTwitterUsernameDefaultsKey);
    }
    // The attachment of the last stream.publish the social network received.
    QJsonObject publishedAttachment() {
        QJsonObject attachment;
        for (const QJsonObject& record : facebook->records())
            if (record["path"].toString().startsWith("/method/stream.publish"))
                attachment = QJsonDocument::fromJson(record["query"].toObject()["attachment"].toString().toUtf8()).object();
        return attachment;
    }
    // Requests whose path starts with `path` (or is `path`, when exact).
    int requestsTo(StandIn& service, const QString& path, bool exact = false) {
        int count = 0;
        for (const QJsonObject& record : service.records()) {
            const QString sent = record["path"].toString();
            count += exact ? sent == path : sent.startsWith(path);
        }
        return count;
    }

    TestCertificates certificates;
    std::unique_ptr<StandIn> facebook;
    std::unique_ptr<StandIn> twitter;
    std::shared_ptr<CLUserLibrary> palette;
    std::shared_ptr<WEShareController> share;
};

}  // namespace mv::test
