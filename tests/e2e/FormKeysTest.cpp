// The web account's forms under the keyboard, end to end: Tab and Shift+Tab walk the fields in
// order, Return goes on to the next field and submits only what the form's button would submit.
#include "LoopbackSite.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace mv::test {
namespace {

// X key symbols.
constexpr unsigned kTab = 0xff09, kReturn = 0xff0d, kShift = 0xffe1;

// Letters, digits and "." type as their own key symbols.
void typeText(RunningApp& app, const std::string& text) {
    for (char c : text) app.key(static_cast<unsigned char>(c));
}

// The texts of the front screen's two text fields, top to bottom (a secure field's as "*" a
// character). A screen presented over another comes later in the tree.
std::vector<std::string> fieldTexts(RunningApp& app) {
    std::vector<std::pair<double, std::string>> fields;
    for (const auto& view : app.viewTree().views)
        if (view.shown && view.className == "UITextField") fields.push_back({view.y, view.texts.empty() ? "" : view.texts[0]});
    if (fields.size() > 2) fields.erase(fields.begin(), fields.end() - 2);
    std::sort(fields.begin(), fields.end());
    std::vector<std::string> texts;
    for (const auto& [y, text] : fields) texts.push_back(text);
    return texts;
}

bool fieldsRead(RunningApp& app, const std::vector<std::string>& expected) {
    return waitFor(5, [&] { return fieldTexts(app) == expected; });
}

TEST(EndToEndForms, TabShiftTabAndReturnWalkTheSignInFieldsAndReturnSendsNothingHalfTyped) {
    // The web service refuses at once, on loopback.
    RunningApp app("forms-sign-in", {}, {{"MYVELTORA_WEBACCOUNT_URL", "http://127.0.0.1:9/webservices/webtools.asmx"}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.openSettingsRow("myVELTORA")) << app.viewTree().text;
    ASSERT_TRUE(app.waitForText("Create an Account", 10, "UILabel")) << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the sign-in screen to slide in";
    ASSERT_EQ(fieldTexts(app), (std::vector<std::string>{"", ""})) << app.viewTree().text;

    // The keyboard starts in the e-mail field; Tab takes it to the password, Shift+Tab back.
    typeText(app, "robin");
    app.key(kTab);
    typeText(app, "pw");
    EXPECT_TRUE(fieldsRead(app, {"robin", "**"})) << app.viewTree().text;
    app.key(kTab, {kShift});
    typeText(app, "x");
    EXPECT_TRUE(fieldsRead(app, {"robinx", "**"})) << app.viewTree().text;
    app.key(kTab);
    app.key(kTab);
    typeText(app, "y");
    EXPECT_TRUE(fieldsRead(app, {"robinxy", "**"})) << app.viewTree().text;

    // Return in the e-mail field goes on to the password: nothing is sent yet.
    app.key(kReturn);
    typeText(app, "3");
    EXPECT_TRUE(fieldsRead(app, {"robinxy", "***"})) << app.viewTree().text;
    EXPECT_FALSE(app.viewTree().find("      Verifying...", "UILabel"));
    EXPECT_FALSE(app.viewTree().find("Your myVELTORA sign in was unsuccessful."));
    app.screenshot("forms-sign-in-tab");
    // Complete, Return in the last field signs in as "Save" does (the web service refuses, so it
    // ends in the screen's alert).
    app.key(kReturn);
    EXPECT_TRUE(app.waitForText("Your myVELTORA sign in was unsuccessful.", 60)) << app.viewTree().text;
    app.key(kReturn);
    EXPECT_TRUE(app.close());
}

TEST(EndToEndForms, ReturnInTheNewAccountFormSendsNothingWhileCreateIsGreyedOut) {
    // The web service keeps every request it gets and refuses it.
    LoopbackSite service;
    ASSERT_TRUE(service.listening());
    service.record();
    RunningApp app("forms-new-account", {}, {{"MYVELTORA_WEBACCOUNT_URL", service.url() + "/webservices/webtools.asmx"}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.openSettingsRow("myVELTORA")) << app.viewTree().text;
    ASSERT_TRUE(app.waitForText("Create an Account", 10, "UILabel"));
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the sign-in screen to slide in";
    ASSERT_TRUE(app.tap("Create an Account", "UILabel"));
    ASSERT_TRUE(app.waitForText("New Account", 10, "UILabel")) << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the new account screen to slide in";

    // An e-mail and Return: the keyboard goes to the empty password, and Return there asks for
    // no account while "Create" is greyed out.
    typeText(app, "robin");
    app.key(kReturn);
    app.key(kReturn);
    // The keyboard went back to the first empty field, the password. Keys reach the program in
    // order, so once what was typed after the Returns reads back, both were handled: a submit
    // would have put the screen in its busy state then, or its alert up (an account asked for
    // without a password fails at once).
    typeText(app, "pw");
    EXPECT_TRUE(fieldsRead(app, {"robin", "**"})) << app.viewTree().text;
    const ViewTree afterReturns = app.viewTree();
    EXPECT_FALSE(afterReturns.find("      Creating User...", "UILabel")) << afterReturns.text;
    EXPECT_FALSE(afterReturns.find("There was an error creating the new user.")) << afterReturns.text;
    app.screenshot("forms-new-account-return");

    // Complete, Return asks for the account as "Create" does; the service's refusal ends in the
    // screen's alert. That request is the first the service got: the Returns before sent none.
    app.key(kReturn);
    EXPECT_TRUE(app.waitForText("There was an error creating the new user.", 60)) << app.viewTree().text;
    const std::vector<std::string> requests = service.requests();
    ASSERT_EQ(requests.size(), 1u) << (requests.empty() ? std::string() : requests.front());
    EXPECT_NE(requests.front().find("/CreateMyVeltoraAccount?EmailAddress=robin&"), std::string::npos) << requests.front();
    EXPECT_NE(requests.front().find("&Password=pw "), std::string::npos) << requests.front();
    app.key(kReturn);
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
