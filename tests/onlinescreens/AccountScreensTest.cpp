// The web account's screens pushed by the settings: sign-in with its failure alert and its busy
// state, the signed-in "Sign Out", the New Account form, and the legal document.
#include "OnlineScreenFixture.h"

#include "onlinescreens/NavigationBusyState.h"
#include "onlinescreens/WEAppInfoLegalViewController.h"
#include "onlinescreens/WEVeltoraCreateAccountController.h"
#include "onlinescreens/WEVeltoraLoginController.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/web/WebView.h"

#include <QJsonObject>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace mv {
namespace {

const std::string kEmail = "ada+test@example.org";
const std::string kPassword = "s3cret & more";

class AccountScreens : public test::OnlineScreenTest {
protected:
    // The settings presented as the palette strip presents them, with the account row tapped.
    void openAccountScreen() {
        login = pushFromSettings<WEVeltoraLoginController>(0, 0);
        ASSERT_TRUE(login);
    }
    UITableView& table() { return *login->tableView(); }
    std::shared_ptr<UIBarButtonItem> save() { return login->navigationItem()->rightBarButtonItem(); }
    // The web account signed in before the screen opens.
    void signInBeforehand() {
        std::optional<std::optional<Error>> result;
        SMVeltora::veltora().loginWithEmail(kEmail, kPassword, [&](const std::optional<Error>& error) { result = error; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        ASSERT_FALSE(*result);
    }
    std::string sentValue(size_t request, const char* name) {
        const auto& records = webAccount->records();
        return request < records.size() ? records[request]["values"].toObject()[name].toString().toStdString() : "<none>";
    }

    std::shared_ptr<WEVeltoraLoginController> login;
};

TEST_F(AccountScreens, AFailedSignInAlertsKeepsTheAddressTriedAndTheNextSaveSignsInAndLeaves) {
    serveWebAccount({"--customer-id", "0,42", "--delay", "0.5"});
    openAccountScreen();
    EXPECT_EQ(login->title(), "myVELTORA");
    EXPECT_EQ(table().numberOfSections(), 2);
    EXPECT_EQ(cellAt(table(), 1, 0)->textLabel()->text(), "Create an Account");
    ASSERT_TRUE(save());
    EXPECT_EQ(save()->title(), "Save");
    EXPECT_FALSE(save()->isEnabled());
    // The keyboard waits in the empty e-mail field.
    ASSERT_TRUE(field(table(), 0));
    EXPECT_TRUE(field(table(), 0)->isFirstResponder());
    EXPECT_EQ(field(table(), 0)->placeholder(), "name@example.com");
    EXPECT_EQ(field(table(), 1)->placeholder(), "Required");
    EXPECT_TRUE(field(table(), 1)->isSecureTextEntry());

    type(kEmail);
    EXPECT_FALSE(save()->isEnabled());
    tapView(*field(table(), 1));
    type("wrong");
    EXPECT_TRUE(save()->isEnabled());

    tapItem(save());
    // Busy: the indicator 60 points left of the bar's centre, the progress title, no Save.
    UINavigationBar& bar = *navigation->navigationBar();
    auto* indicator = dynamic_cast<UIActivityIndicatorView*>(bar.viewWithTag(kBusyIndicatorTag));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_EQ(indicator->activityIndicatorViewStyle(), UIActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(indicator->frame(), CGRectMake((bar.bounds().size.width - 20) / 2 - 60, 12, 20, 20));
    EXPECT_EQ(login->title(), "      Verifying...");
    EXPECT_FALSE(save()->isEnabled());
    // The spinning wheel shows grey spokes on the bar.
    const QImage busy = window->renderImage(2);
    const CGRect spot = frameInWindow(*indicator);
    int dark = 0;
    for (float x = spot.origin.x; x < CGRectGetMaxX(spot); x += 1)
        for (float y = spot.origin.y; y < CGRectGetMaxY(spot); y += 1)
            dark += test::pixelAt(busy, CGPointMake(x, y)).lightness() < 110;
    EXPECT_GT(dark, 4);

    ASSERT_TRUE(waitFor([&] { return alertTitled("Your myVELTORA sign in was unsuccessful.") != nullptr; }));
    UIAlertView* alert = alertTitled("Your myVELTORA sign in was unsuccessful.");
    EXPECT_EQ(alert->message(), "Please try again.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(bar.viewWithTag(kBusyIndicatorTag), nullptr);
    EXPECT_EQ(login->title(), "myVELTORA");
    EXPECT_FALSE(SMVeltora::veltora().isLoggedIn());
    EXPECT_EQ(field(table(), 0)->text(), kEmail);
    EXPECT_EQ(field(table(), 1)->text(), "");
    EXPECT_TRUE(field(table(), 1)->isFirstResponder());
    // The reload hands the rows each other's cells: each label is laid out whole again.
    step(0.1);
    for (int64_t row : {0, 1}) {
        UILabel& label = *cellAt(table(), 0, row)->textLabel();
        EXPECT_GE(label.frame().size.width, label.sizeThatFits(CGSizeMake(1000, 100)).width) << label.text();
    }
    EXPECT_TRUE(answerAlert("Your myVELTORA sign in was unsuccessful."));

    // Return signs in with what the fields hold; the screen then leaves the stack.
    tapView(*field(table(), 1));
    type(kPassword);
    pressReturn();
    ASSERT_TRUE(waitFor([&] { return SMVeltora::veltora().isLoggedIn(); }));
    step(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(sentValue(0, "Password"), "wrong");
    EXPECT_EQ(sentValue(1, "Username"), kEmail);
    EXPECT_EQ(sentValue(1, "Password"), kPassword);
    EXPECT_EQ(webAccount->problems(), "");
}

TEST_F(AccountScreens, SignedInShowsOnlySignOutUnderTheAccountAndSignOutKeepsTheAddress) {
    serveWebAccount();
    signInBeforehand();
    openAccountScreen();
    EXPECT_EQ(table().numberOfSections(), 1);
    EXPECT_EQ(table().numberOfRowsInSection(0), 1);
    EXPECT_EQ(login->titleForHeaderInSection(table(), 0), "Account: " + kEmail);
    EXPECT_EQ(save(), nullptr);
    auto row = cellAt(table(), 0, 0);
    EXPECT_EQ(row->textLabel()->text(), "Sign Out");
    EXPECT_EQ(row->textLabel()->textAlignment(), UITextAlignment::Center);

    tapView(*row);
    EXPECT_FALSE(SMVeltora::veltora().isLoggedIn());
    EXPECT_EQ(table().numberOfSections(), 2);
    EXPECT_EQ(field(table(), 0)->text(), kEmail);
    EXPECT_EQ(field(table(), 1)->text(), "");
    ASSERT_TRUE(save());
    EXPECT_FALSE(save()->isEnabled());
    EXPECT_FALSE(table().indexPathForSelectedRow().has_value());
    // Typing still reaches the screen after the reload.
    tapView(*field(table(), 1));
    type("x");
    EXPECT_EQ(login->password(), "x");
    EXPECT_TRUE(save()->isEnabled());
}

TEST_F(AccountScreens, TheNewAccountFormReportsAFailureThenCreatesTheAccountAndTheSignInScreenStays) {
    serveWebAccount({"--customer-id", "0,42", "--delay", "0.5"});
    openAccountScreen();
    tapRow(table(), 1, 0);
    auto* formStack = dynamic_cast<UINavigationController*>(navigation->modalViewController());
    ASSERT_NE(formStack, nullptr);
    auto* form = dynamic_cast<WEVeltoraCreateAccountController*>(formStack->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "New Account");
    UITableView& fields = *form->tableView();
    EXPECT_EQ(fields.numberOfSections(), 1);
    EXPECT_EQ(fields.numberOfRowsInSection(0), 2);
    auto create = form->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(create && form->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(create->title(), "Create");
    EXPECT_FALSE(create->isEnabled());
    EXPECT_TRUE(field(fields, 0)->isFirstResponder());

    // Return with empty fields goes on to the password and then back to the empty e-mail: no
    // account is asked for while "Create" is greyed out.
    pressReturn();
    EXPECT_TRUE(field(fields, 1)->isFirstResponder());
    pressReturn();
    EXPECT_TRUE(field(fields, 0)->isFirstResponder());
    step(1);
    EXPECT_EQ(form->title(), "New Account");
    EXPECT_TRUE(webAccount->records().empty());

    // A row's label puts the keyboard into its field.
    tapView(*cellAt(fields, 0, 0)->textLabel());
    EXPECT_TRUE(field(fields, 0)->isFirstResponder());
    type(kEmail);
    tapView(*cellAt(fields, 0, 1)->textLabel());
    ASSERT_TRUE(field(fields, 1)->isFirstResponder());
    type(kPassword);
    EXPECT_TRUE(create->isEnabled());
    tapItem(create);
    EXPECT_EQ(form->title(), "      Creating User...");
    // Refused: the fields show the account's stored values again (none were stored).
    EXPECT_TRUE(answerAlert("There was an error creating the new user."));
    EXPECT_EQ(form->title(), "New Account");
    EXPECT_EQ(field(fields, 0)->text(), "");
    EXPECT_EQ(field(fields, 1)->text(), "");
    EXPECT_EQ(sentValue(0, "EmailAddress"), kEmail);

    type(kEmail);
    tapView(*field(fields, 1));
    type(kPassword);
    tapItem(create);
    ASSERT_TRUE(waitFor([&] { return navigation->modalViewController() == nullptr; }));
    step(1);
    // Signed in, the sign-in screen stays on the stack without "Save".
    EXPECT_TRUE(SMVeltora::veltora().isLoggedIn());
    EXPECT_EQ(navigation->topViewController(), login.get());
    EXPECT_EQ(table().numberOfSections(), 1);
    EXPECT_EQ(cellAt(table(), 0, 0)->textLabel()->text(), "Sign Out");
    EXPECT_EQ(save(), nullptr);
    EXPECT_EQ(webAccount->problems(), "");
}

TEST_F(AccountScreens, CancelClosesTheNewAccountFormAndChangesNothing) {
    serveWebAccount();
    openAccountScreen();
    tapRow(table(), 1, 0);
    auto* formStack = dynamic_cast<UINavigationController*>(navigation->modalViewController());
    ASSERT_NE(formStack, nullptr);
    tapItem(formStack->topViewController()->navigationItem()->leftBarButtonItem());
    step(1);
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    EXPECT_EQ(table().numberOfSections(), 2);
    EXPECT_TRUE(webAccount->records().empty());
}

TEST_F(AccountScreens, TheLegalRowShowsTheBundlesOnePageDocument) {
    const auto path = pathForResource("Legal", "pdf");
    ASSERT_FALSE(path.empty());
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    auto document = CGPDFDocument::createWithData(bytes);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->numberOfPages(), 1u);

    auto legal = pushFromSettings<WEAppInfoLegalViewController>(3, 2);
    ASSERT_TRUE(legal);
    EXPECT_EQ(legal->title(), "Legal");
    UIWebView* web = legal->webView();
    ASSERT_EQ(web, legal->view().get());
    EXPECT_TRUE(web->scalesPageToFit());
    ASSERT_TRUE(waitFor([&] { return !web->currentURL().empty() && !web->isLoading(); }, 20))
        << web->currentURL() << " loading " << web->isLoading();
    EXPECT_EQ(web->currentURL(), "file://" + path.string());

    // The picture: the page as wide as the screen, its lines of text tall enough to read.
    step(1);
    constexpr float kScale = 2;
    const QImage picture = window->renderImage(kScale);
    const CGRect shown = web->convertRectToView(web->bounds(), nullptr);
    auto at = [&](float x, float y) { return picture.pixelColor(int(x * kScale), int(y * kScale)); };
    int white = 0, columns = 0;
    for (float x = shown.origin.x; x < CGRectGetMaxX(shown); x += 1, ++columns)
        if (at(x, shown.origin.y + 4).lightness() > 245) ++white;
    EXPECT_GT(white, columns * 95 / 100) << white << " of " << columns << " points across are the page";
    // Runs of rows with ink, each a line of text; their heights in points.
    std::vector<float> lines;
    int run = 0;
    for (int row = int(shown.origin.y * kScale); row < int(CGRectGetMaxY(shown) * kScale); ++row) {
        bool ink = false;
        for (int column = int(shown.origin.x * kScale); column < int(CGRectGetMaxX(shown) * kScale) && !ink; ++column)
            ink = picture.pixelColor(column, row).lightness() < 128;
        if (ink) ++run;
        else if (run) lines.push_back(float(std::exchange(run, 0)) / kScale);
    }
    ASSERT_GE(lines.size(), 5u) << "lines of text on the screen";
    std::sort(lines.begin(), lines.end());
    EXPECT_GE(lines[lines.size() / 2], 4.5f) << "the middle line's height in points";
}

}  // namespace
}  // namespace mv
