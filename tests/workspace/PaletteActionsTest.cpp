// The palette action sheet and the palette e-mail, end to end: the sheet opened from the strip's
// toolbar, its rows pressed through the window, the device-to-device server's state after each
// step, the network alerts of the application delegate, and the e-mail saved by the composer and
// read back by Python's own mail package.
#include "StripFixture.h"

#include "AseReader.h"
#include "RunLoopSpin.h"
#include "DesktopDocumentsFolder.h"
#include "DesktopOpenerStandIn.h"
#include "app/myVELTORAAppDelegate.h"
#include "devicelink/MVServer.h"
#include "onlinescreens/WEShareController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/network/NetworkReachability.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/print/PrintInteractionController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "workspace/LayoutViewController.h"
#include "workspace/PaletteEmail.h"
#include "workspace/UserPaletteDetailViewController.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace mv {
namespace {

using test::TouchInjector;

// Fixture with a running device-to-device server, an application delegate and a strip whose first
// palette holds three colours. The tests work by touch: openSheet taps the toolbar, press taps a
// button of a panel, topPanel finds what came up, and serverRuns shows whether the server was
// stopped or started on the way.
class PaletteActions : public test::StripTest {
protected:
    void SetUp() override {
        StripTest::SetUp();
        // The same object is registered as the main server and kept here, so serverRuns looks at
        // the very server that is registered for the application.
        server = std::make_shared<MVServer>(std::vector<std::string>{"device2device"});
        MVServer::setMainServer(server);
        server->run();
        appDelegate = std::make_shared<myVELTORAAppDelegate>();
        UIApplication::sharedApplication().setDelegate(appDelegate);
        // The first value says that there is a network, the second that it is the cell network:
        // {true, false} is Wi-Fi, as in the cases below.
        NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, false});
        // The application runs with the black, opaque status bar.
        UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque);
        // Three colours go into the first palette; tests below compare with this count to see that
        // a row left the palette alone.
        fill(0, 3);
        showStrip();
    }
    void TearDown() override {
        // Panels still up, as after an assertion that ended a test early, are closed while the
        // delegate and the server still exist.
        for (auto& panel : AlertPanel::visiblePanels()) panel->dismissWithClickedButtonIndex(0, false);
        // Takes the simulated network back, so that it does not reach into the next test.
        NetworkReachability::simulateNetworkState(std::nullopt);
        UIApplication::sharedApplication().setDelegate(nullptr);
        server->stop();
        MVServer::setMainServer(nullptr);
        StripTest::TearDown();
    }

    // A server counts as running while it has a server socket.
    bool serverRuns() const { return server->serverSocket() != nullptr; }
    // The last of the visible panels is taken as the top one; null when none shows.
    std::shared_ptr<AlertPanel> topPanel() const {
        auto panels = AlertPanel::visiblePanels();
        return panels.empty() ? nullptr : panels.back();
    }
    // The strip's "Actions" item in the bottom bar, tapped.
    std::shared_ptr<UIActionSheet> openSheet() {
        auto item = insert->toolbar()->items().back();
        auto button = item->view();
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing button is
        // noted here and null returned; the calling test has to check the sheet.
        EXPECT_TRUE(button);
        if (!button) return nullptr;
        // The button's centre is converted to window coordinates, so the touch has to find its way
        // through the window's own hit testing, as a finger's would.
        TouchInjector(*window).tap(button->convertPointToView(
            CGPointMake(CGRectGetMidX(button->bounds()), CGRectGetMidY(button->bounds())), window.get()));
        step(1);
        // Null too when the top panel is something other than an action sheet.
        return std::dynamic_pointer_cast<UIActionSheet>(topPanel());
    }
    // A row of a panel, tapped through the window.
    void press(const std::shared_ptr<AlertPanel>& panel, int index) {
        auto button = panel->buttonAtIndex(index);
        // A failure here leaves press alone; the calling test goes on with its next line.
        ASSERT_TRUE(button);
        TouchInjector(*window).tap(button->convertPointToView(
            CGPointMake(CGRectGetMidX(button->bounds()), CGRectGetMidY(button->bounds())), window.get()));
        step(1);
    }

    std::shared_ptr<MVServer> server;
    std::shared_ptr<myVELTORAAppDelegate> appDelegate;
};

TEST_F(PaletteActions, TheSheetOffersItsRowsAndStopsTheServerWhileItShows) {
    ASSERT_TRUE(serverRuns());
    auto sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Four letters packed into one integer, the first in the highest byte: 0x61, 0x63, 0x74 and
    // 0x69 give 0x61637469.
    EXPECT_EQ(sheet->tag(), 'a' << 24 | 'c' << 16 | 't' << 8 | 'i');
    std::vector<std::string> titles;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"Email Palette", "Share Palette", "Print Palette", "Send to Other Device",
                                                "View in Layout", "Palette Details", "Clear Colors", "Cancel"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 7);
    // Opening the sheet is enough to stop the server, before a row is chosen.
    EXPECT_FALSE(serverRuns());
    // Row 7 is Cancel, the last of the eight titles. It has to start the server again and leave
    // the three colours as they were.
    press(sheet, 7);
    EXPECT_TRUE(serverRuns());
    EXPECT_FALSE(topPanel());
    EXPECT_EQ(palettes[0]->userColors().size(), 3u);
}

TEST_F(PaletteActions, EachRowLeavesTheServerAsItsScreenNeedsIt) {
    struct Case {
        const char* what;
        std::function<void()> before;
        int row;
        // The state right after the row is pressed, while its screen or alert is still up; the
        // loop checks separately that closing the share screen, the print sheet or an alert brings
        // the server back.
        bool serverAfter;
        std::string alertTitle;  // the alert the row shows, empty for none
    };
    // The cases share one fixture and run in this order, so what one leaves open is there for the
    // next. The layout case stays last because its modal screen is left up, with the server
    // stopped, until the checks after the loop. The details also stay in the side pane until then.
    const Case cases[] = {
        {"share without a network", [] { NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{false, false}); },
         MVPaletteActionShare, true, "No Network Connection"},
        {"share with a network", [] { NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, false}); },
         MVPaletteActionShare, false, ""},
        {"send over the cell network", [] { NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, true}); },
         MVPaletteActionSendToDevice, true, "Wi-Fi Connection Required"},
        {"send without a network", [] { NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{false, false}); },
         MVPaletteActionSendToDevice, true, "Wi-Fi Connection Required"},
        {"send over Wi-Fi", [] { NetworkReachability::simulateNetworkState(NetworkReachability::NetworkState{true, false}); },
         MVPaletteActionSendToDevice, false, "   Choose a Device"},
        {"print without a printer", [] { setenv("CUPS_SERVER", "127.0.0.1:1", 1); }, MVPaletteActionPrint, false, ""},
        {"details", [] {}, MVPaletteActionDetails, true, ""},
        {"layout", [] {}, MVPaletteActionViewInLayout, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The network state has to be set before the sheet opens and the row is pressed, because
        // the same row ends differently with it.
        c.before();
        auto sheet = openSheet();
        ASSERT_TRUE(sheet);
        // The sheet has stopped the server at this point, so a case with serverAfter true proves
        // that the row started it again.
        EXPECT_FALSE(serverRuns());
        press(sheet, c.row);
        EXPECT_EQ(serverRuns(), c.serverAfter);
        // Two cases press the share row. The one with a network expects a stopped server and comes
        // in here; the one without shows an alert and goes on to the checks further down.
        if (c.row == MVPaletteActionShare && !c.serverAfter) {
            // The share screen of the current palette, without its photo (the photo tab is not
            // shown); leaving it runs the server again.
            auto* shown = dynamic_cast<UINavigationController*>(reveal->modalViewController());
            // Both pointers below are plain ones into the presented controller and do not keep it
            // alive, so they are not used after _dismiss.
            ASSERT_TRUE(shown);
            auto* share = dynamic_cast<WEShareController*>(shown->viewControllers().front().get());
            ASSERT_TRUE(share);
            EXPECT_EQ(share->userLibrary(), palettes[0]);
            EXPECT_FALSE(share->shareImage());
            share->_dismiss();
            step(1);
            EXPECT_EQ(reveal->modalViewController(), nullptr);
            EXPECT_TRUE(serverRuns());
            continue;
        }
        if (c.row == MVPaletteActionPrint) {
            // The print sheet, offering the PDF; cancelling it runs the server again.
            auto printSheet = topPanel();
            // This case has an empty alertTitle although a panel is up, so it is finished here,
            // before the alert checks.
            ASSERT_TRUE(printSheet);
            EXPECT_EQ(printSheet->buttonTitleAtIndex(1), "Save as PDF");
            press(printSheet, 0);
            EXPECT_TRUE(serverRuns());
            continue;
        }
        // The cast gives null for no panel as well as for a panel of another kind, so a case
        // without a title only proves that no alert view is on top.
        auto alert = std::dynamic_pointer_cast<UIAlertView>(topPanel());
        if (c.alertTitle.empty()) {
            EXPECT_FALSE(alert);
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.alertTitle);
        // For the device chooser the server is still stopped here and button 0 brings it back; for
        // the network alerts it was already running and has to stay so.
        press(alert, 0);
        EXPECT_TRUE(serverRuns());
    }
    // Eight rows later the palette still has the three colours from SetUp.
    EXPECT_EQ(palettes[0]->userColors().size(), 3u);
    EXPECT_TRUE(posted.empty());
    // The details went into the side pane, the layout over everything.
    auto pane = std::dynamic_pointer_cast<UINavigationController>(reveal->revealViewController());
    ASSERT_TRUE(pane);
    EXPECT_TRUE(dynamic_cast<UserPaletteDetailViewController*>(pane->viewControllers().front().get()));
    auto* layout = dynamic_cast<UINavigationController*>(reveal->modalViewController());
    ASSERT_TRUE(layout);
    EXPECT_TRUE(dynamic_cast<LayoutViewController*>(layout->viewControllers().front().get()));
    // The layout case ended with the server stopped; closing its screen has to start it again.
    reveal->dismissModalViewControllerAnimated(false);
    step(1);
    EXPECT_TRUE(serverRuns());
}

TEST_F(PaletteActions, ThePaletteDetailsInTheSidePaneCloseWithAFingerOnDone) {
    press(openSheet(), MVPaletteActionDetails);
    ASSERT_TRUE(reveal->viewIsRevealed());
    auto pane = std::dynamic_pointer_cast<UINavigationController>(reveal->revealViewController());
    ASSERT_TRUE(pane);
    auto done = pane->topViewController()->navigationItem()->rightBarButtonItem();
    // The item needs a view of its own here, since the button's place on the window is worked out
    // from that view's bounds.
    ASSERT_TRUE(done && done->view());
    EXPECT_EQ(done->title(), "Done");
    UIView& button = *done->view();
    const CGPoint centre = button.convertPointToView(
        CGPointMake(CGRectGetMidX(button.bounds()), CGRectGetMidY(button.bounds())), window.get());
    // Nothing of the front view (the insert area's toolbar) lies over it.
    UIView* hit = window->hitTest(centre, nullptr);
    ASSERT_TRUE(hit);
    // hitTest gives the deepest view at the point, which may be a part inside the button. A view
    // counts as its own descendant, so a hit on the button itself passes too.
    EXPECT_TRUE(hit->isDescendantOfView(&button));
    finger->tap(centre);
    step(1);
    EXPECT_FALSE(reveal->viewIsRevealed());
}

TEST_F(PaletteActions, ClearEmptiesThePaletteAndKeepsItsPhotoAndExtractedColours) {
    // Nothing is drawn into the picture: the test asks only whether this image is still set after
    // clearing.
    UIGraphicsBeginImageContextWithOptions({40, 30}, true, 1);
    auto photo = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    palettes[0]->setExtractionImage(photo);
    // Two extracted colours against three user colours, so the counts cannot be mistaken for one
    // another.
    palettes[0]->setExtractedColors({guideColour(3), guideColour(4)});
    auto sheet = openSheet();
    ASSERT_TRUE(sheet);
    press(sheet, MVPaletteActionClear);
    EXPECT_TRUE(serverRuns());
    EXPECT_TRUE(palettes[0]->userColors().empty());
    // The list view is checked as well as the palette, since the strip has to show the change and
    // not only store it.
    EXPECT_EQ(strip->currentColorListView()->numberOfColors, 0u);
    EXPECT_EQ(palettes[0]->extractionImage(), photo);
    EXPECT_EQ(palettes[0]->extractedColors().size(), 2u);
    EXPECT_TRUE(posted.empty());
}

// The e-mail saved by the composer as the desktop's mail program would get it.
class PaletteEmailEndToEnd : public PaletteActions {
protected:
    void SetUp() override {
        PaletteActions::SetUp();
        // A stand-in for the desktop's xdg-email on the PATH: it takes whatever it is given.
        const auto bin = dataRootDirectory() / "bin";
        std::filesystem::create_directories(bin);
        // The status is asked for in SetUp and not in a constructor, so a derived fixture's
        // override counts: 0 writes "exit 0", the 3 of FailingHandOver writes "exit 3". The stream
        // is a temporary, closed at the end of this statement, so the script is complete before it
        // is run.
        std::ofstream(bin / "xdg-email") << "#!/bin/sh\nexit " << handOverStatus() << "\n";
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
        // Copied into a string before setenv changes the variable, because the pointer from getenv
        // need not stay valid after that.
        savedPath = std::getenv("PATH");
        // The folder goes in front of the old PATH, so the script is found before an installed
        // xdg-email, while other programs such as python3 can still be found.
        setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override {
        // Puts the old PATH back whatever the test made of it; one test below sets it twice.
        setenv("PATH", savedPath.c_str(), 1);
        PaletteActions::TearDown();
    }
    virtual int handOverStatus() const { return 0; }
    // Where saved and kept messages go.
    test::DesktopDocumentsFolder documents;

    // Opens the composer through the sheet; answers the panel shown then (the composer's choice
    // sheet, or an alert).
    std::shared_ptr<AlertPanel> compose() {
        auto sheet = openSheet();
        EXPECT_TRUE(sheet);
        if (!sheet) return nullptr;
        press(sheet, MVPaletteActionEmail);
        // With the step inside press this gives the composer two steps to put up its panel.
        step(1);
        return topPanel();
    }
    // Finds a button by its words, so the tests do not depend on its place; -1 when no button has
    // the title.
    int buttonTitled(const AlertPanel& panel, const std::string& title) const {
        for (int i = 0; i < panel.numberOfButtons(); ++i)
            if (panel.buttonTitleAtIndex(i) == title) return i;
        return -1;
    }
    // Python's email package's reading of the message.
    QJsonObject readWithPython(const std::filesystem::path& eml) {
        QProcess python;
        python.start("python3", {QString(STRIP_TEST_DIR "/ReadMail.py"), QString::fromStdString(eml.string())});
        // Waits up to 20 seconds for the script to end.
        EXPECT_TRUE(python.waitForFinished(20000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        // Output that is not JSON gives an empty object, so the comparisons in the test fail on
        // empty texts and nothing crashes here.
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
    std::string savedPath;
};

TEST_F(PaletteEmailEndToEnd, TheSavedMessageReadsBackWithEveryPlaceholderFilledAndTheExportsAttached) {
    // The name brings three difficulties at once: a letter outside ASCII, a slash, and RGBR, which
    // is also a placeholder of the template. The HTML may not contain RGBR anywhere, yet the
    // attachments' file names must keep it.
    palettes[0]->setName("Sp\xC3\xA4t/Sommer RGBR");
    palettes[0]->insertUserColor(lostEntry(), 1);  // skipped: its colour moves up no slot
    palettes[0]->setLocation({48.1, 11.5});
    palettes[0]->setAddressString("Marienplatz 8\n80331 M\xC3\xBCnchen");
    auto choices = compose();
    ASSERT_TRUE(choices);
    EXPECT_FALSE(serverRuns());
    // While the composer is open the bar has the default style and the server is stopped; SetUp
    // had set the black bar and started the server, and both have to come back once the message is
    // saved.
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyle::Default);
    press(choices, buttonTitled(*choices, "Save to Documents"));
    step(1);
    EXPECT_TRUE(serverRuns());
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyle::BlackOpaque);
    EXPECT_FALSE(topPanel());

    // The saved file takes its name from the subject.
    const auto eml = documents.path() / (std::string(kPaletteEmailSubject) + ".eml");
    ASSERT_TRUE(std::filesystem::exists(eml));
    const QJsonObject mail = readWithPython(eml);
    // The subject is written out here and not taken from the constant, so a change of the constant
    // shows up as a failure.
    EXPECT_EQ(mail["subject"].toString().toStdString(), "A myVELTORA color palette sent from my computer");
    const std::string html = mail["html"].toString().toStdString();
    // A placeholder left in the HTML was not filled in; the failure message names it.
    for (const char* placeholder : {"XXHTML", "XXCOLOR", "XXIMAGEDATAXX", "XXXTRACTEDXX", "XXLOCATIONXX", "XXFANDECKXX",
                                    "RGBR", "RGBG", "RGBB", "LABL", "LABA", "LABB"})
        EXPECT_EQ(html.find(placeholder), std::string::npos) << placeholder;
    // The palette has four entries by now, but colors() leaves out the lost one and gives three.
    const CLColorList colours = palettes[0]->colors();
    ASSERT_EQ(colours.size(), 3u);
    for (const auto& colour : colours) EXPECT_NE(html.find(colour->veltoraNumber), std::string::npos);
    EXPECT_NE(html.find("#" + paletteEmailHexText(*colours[2])), std::string::npos);
    EXPECT_NE(html.find("bgcolor=\"#FFFFFF\""), std::string::npos);  // slots 4 and 5
    // The line break of the address becomes a comma and a blank within the sentence.
    EXPECT_NE(html.find("This palette was tagged at Marienplatz 8, 80331 M\xC3\xBCnchen."), std::string::npos);

    const QJsonArray attachments = mail["attachments"].toArray();
    // The order is fixed as ase, color, qcl, and the calls of bytes below count on it: 0, 1 and 2
    // are these three files.
    ASSERT_EQ(attachments.size(), 3);
    const std::string base = "Sp\xC3\xA4tSommer RGBR";  // no "/" in a file name
    const char* extensions[] = {"ase", "color", "qcl"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject part = attachments[i].toObject();
        EXPECT_EQ(part["filename"].toString().toStdString(), base + "." + extensions[i]);
        EXPECT_EQ(part["type"].toString().toStdString(), "application/octet-stream");
    }
    const auto bytes = [&](int i) {
        // The reading script hands the attachments over as base64 text, because JSON cannot carry
        // raw bytes; this turns one back into the file's content.
        const QByteArray raw = QByteArray::fromBase64(attachments[i].toObject()["data"].toString().toLatin1());
        return Data(raw.begin(), raw.end());
    };
    const auto ase = test::AseReader(bytes(0)).read();
    ASSERT_TRUE(ase);
    ASSERT_EQ(ase->colors.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ase->colors[i].model, "LAB ");
        // The ASE file holds L as a part of 1 and the colour holds it up to 100, so an L of 50 has
        // to read back as 0.5. The tolerance takes up the rounding of the stored float.
        EXPECT_NEAR(ase->colors[i].values[0], colours[i]->veltoraLabD502()->L / 100, 1e-5);
    }
    EXPECT_EQ(bytes(1), palettes[0]->dataInCorelFormat());
    // The Quark library carries the second it was made.
    const auto undated = [](const Data& d) {
        std::string text(d.begin(), d.end());
        // The element is cut from its opening tag to the end of its closing tag, so "a<created
        // x>9</created>b" becomes "a<created/>b". Text without both tags in this order comes back
        // unchanged.
        const size_t start = text.find("<created "), end = text.find("</created>");
        if (start != std::string::npos && end != std::string::npos && end > start)
            text.replace(start, end + std::strlen("</created>") - start, "<created/>");
        return text;
    };
    // The second export is made later than the one in the message, so the raw bytes could differ
    // by their time alone.
    EXPECT_EQ(undated(bytes(2)), undated(palettes[0]->dataInQuarkFormat()));
    // Shows that the element was really found and replaced; otherwise the comparison above would
    // have run on dated texts.
    EXPECT_NE(undated(bytes(2)).find("<created/>"), std::string::npos);
}

// Changes only the exit status, which SetUp of the base fixture writes into its script, so the
// hand-over is refused while the rest is the same.
class FailingHandOver : public PaletteEmailEndToEnd {
protected:
    int handOverStatus() const override { return 3; }
};

// No mail program took the message: the alert says so in words, names the file and the folder it
// is kept in (the user's documents, not a cache), Return is its OK, and it offers the folder to
// the desktop's file manager, saying so when there is none.
TEST_F(FailingHandOver, AFailedSendingSaysWhereTheMessageIsKeptAndOffersItsFolder) {
    // Goes from the sheet to the failure alert and is run twice, once for each outcome of the
    // folder button. It returns a value, so it notes failures with EXPECT and gives null, which
    // the test then asserts on.
    auto failedAlert = [&] {
        auto choices = compose();
        EXPECT_TRUE(choices);
        if (!choices) return std::shared_ptr<UIAlertView>();
        press(choices, buttonTitled(*choices, "Send with Mail Program"));
        // The message goes to another process, so the time it takes is not fixed. The server
        // running again is the sign that the composer has finished; the step after it gives the
        // alert time to show.
        EXPECT_TRUE(spinUntil([&] { return serverRuns(); }, 10));
        step(1);
        return std::dynamic_pointer_cast<UIAlertView>(topPanel());
    };
    auto alert = failedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Cannot send email");
    const std::string file = std::string(kPaletteEmailSubject) + ".eml";
    EXPECT_EQ(alert->message(), "No mail program on this computer took the message.\n\nThe message is kept as \"" + file +
                                    "\" in the folder " + documents.path().string() + ".");
    EXPECT_TRUE(std::filesystem::exists(documents.path() / file));
    // The message has to be in one place only: nothing may be left in the outgoing folder.
    // is_empty throws on a missing path, so the folder itself has to exist.
    EXPECT_TRUE(std::filesystem::is_empty(cachesDirectory() / "Outgoing Mail"));
    ASSERT_EQ(buttonTitled(*alert, "Show Message File"), 1);
    EXPECT_EQ(alert->defaultButtonIndex(), alert->cancelButtonIndex());
    {
        // The block ends this opener before the next one is made below, so the two are not in
        // place together.
        test::DesktopOpenerStandIn fileManager;
        press(alert, 1);
        ASSERT_TRUE(spinUntil([&] { return !fileManager.addresses().empty(); }, 10)) << "waited for the desktop's opener";
        // The opener is handed a URL, so it is turned back into a local path before it is compared
        // with the folder.
        EXPECT_EQ(QUrl(QString::fromStdString(fileManager.addresses()[0])).toLocalFile().toStdString(), documents.path().string());
    }
    // Without a file manager: said in words, with the folder to copy.
    alert = failedAlert();
    ASSERT_TRUE(alert);
    test::DesktopOpenerStandIn noFileManager(3);
    press(alert, 1);
    // Waits for the title and not just for an alert, because the failure alert that was pressed
    // may still be on top for a moment.
    ASSERT_TRUE(spinUntil([&] {
        auto next = std::dynamic_pointer_cast<UIAlertView>(topPanel());
        return next && next->title() == "Show Message File";
    }, 10)) << "waited for the alert";
    // The pointer in the condition above is gone when it returns, so the alert is fetched again.
    auto said = std::dynamic_pointer_cast<UIAlertView>(topPanel());
    EXPECT_EQ(said->message(),
              "No file manager opened the folder. No program on this computer opens it.\n\n" + documents.path().string());
    press(said, 0);
    EXPECT_FALSE(topPanel());
}

TEST_F(PaletteEmailEndToEnd, WithoutAMailProgramOrTemplatesNothingIsComposed) {
    // With no usable folder on the PATH the script cannot be found either, so compose comes back
    // with an alert in place of the choice sheet.
    setenv("PATH", "/nonexistent", 1);
    auto alert = std::dynamic_pointer_cast<UIAlertView>(compose());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), kCannotSendEmailTitle);
    EXPECT_EQ(alert->message(), kNoMailAccountMessage);
    press(alert, 0);
    EXPECT_TRUE(serverRuns());

    // A damaged template: an alert that says so, and no message.
    setenv("PATH", (dataRootDirectory() / "bin").c_str(), 1);
    const auto resources = dataRootDirectory() / "resources";
    // The damage is done to a copy under the test's data folder; the real resources stay whole.
    std::filesystem::copy(resourceDirectory(), resources, std::filesystem::copy_options::recursive);
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so the template cannot be read as
    // such. Opening the stream also empties the old file.
    std::ofstream(resources / "email" / "colorinfo.html", std::ios::binary) << "\xFF\xFE broken";
    // Points the resource folder at the damaged copy before the composer is opened again.
    setenv("MYVELTORA_RESOURCES", resources.c_str(), 1);
    alert = std::dynamic_pointer_cast<UIAlertView>(compose());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), kCannotSendEmailTitle);
    EXPECT_NE(alert->message().find("templates"), std::string::npos);
    press(alert, 0);
    // A folder that was never made is as good as an empty one. The existence test comes first
    // because is_empty throws on a missing path.
    EXPECT_TRUE(!std::filesystem::exists(documents.path()) || std::filesystem::is_empty(documents.path()));
    EXPECT_TRUE(serverRuns());
}

}  // namespace
}  // namespace mv
