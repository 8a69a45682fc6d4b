// Push notifications in the launched application: the token reaching the push registration,
// every payload stored as an XML property list, the message and image alerts, and an accepted
// image downloaded from the push-image stand-in into the current palette.
#include "LaunchedApp.h"
#include "PushStandIn.h"
#include "UrlRecorder.h"

#include "colormodel/CLColor.h"
#include "colormodel/palettes/CLUserColor.h"
#include "online/push/MVAPNS.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/push/PushChannel.h"
#include "platform/ui/controllers/ViewController.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace mv {
namespace {

// Returns an empty list while the folder does not exist yet, since a directory_iterator on a
// missing folder throws. Tests can therefore call it before anything has been stored.
std::vector<std::filesystem::path> storedFiles() {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(myVELTORAAppDelegate::notificationsFolder()))
        for (const auto& entry : std::filesystem::directory_iterator(myVELTORAAppDelegate::notificationsFolder()))
            files.push_back(entry.path());
    // Directory iteration has no defined order, so the sort gives the tests a stable one. It is
    // also the order of arrival: '.' sorts before '_', so a second's plain name comes before its
    // numbered ones, and those come before the next second's name.
    std::sort(files.begin(), files.end());
    return files;
}

// Binary mode keeps the bytes as they are on disk for the exact comparison. A file that cannot be
// opened reads as an empty string.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// JSON that does not decode fails the test with its text, and the test then carries on with an
// empty dictionary instead of stopping here.
Value::Dictionary payload(const std::string& json) {
    auto decoded = decodePushPayload(json);
    EXPECT_TRUE(decoded) << json;
    return decoded.value_or(Value::Dictionary{});
}

// A stub session that reports a display profiling in progress for as long as it is set on the
// delegate.
class DisplayCalibrating : public DisplayProfilingSession {
public:
    bool isProfilingDisplay() const override { return true; }
    void cancel() override {}
};

class RemoteNotifications : public test::LaunchedApp {
protected:
    void SetUp() override {
        LaunchedApp::SetUp();
        // Emptied after the launch, so that palette 0 is the first empty one unless a test fills
        // some. The selection indexes expected below rest on this.
        for (const auto& palette : CLUserLibrary::userLibraries()) palette->removeAllUserColors();
    }
    // Calls the delegate directly, without a push channel or a socket, so the tests can look at
    // the stored file as soon as it returns.
    void receive(const std::string& json) {
        delegate->applicationDidReceiveRemoteNotification(UIApplication::sharedApplication(), payload(json));
    }
    // The colour numbers of the first guide's first colours.
    std::vector<std::string> guideNumbers(size_t count) {
        // Walks the guide in book order and skips missing colours and those without a number. The
        // result is shorter than `count` if the guide runs out first, so a caller that needs an
        // exact count must check it.
        std::vector<std::string> numbers;
        const auto& guide = CLLibrary::veltoraFandecks().at(0);
        for (unsigned index = 0; numbers.size() < count && index < guide->numberOfColors(); ++index)
            if (auto color = guide->colorInBookOrderAtIndex(index); color && !color->veltoraNumber.empty())
                numbers.push_back(color->veltoraNumber);
        return numbers;
    }
    // Gives palettes 0 to count-1 a colour each.
    void fillPalettes(size_t count) {
        const auto number = guideNumbers(1).at(0);
        // The same colour serves for all the palettes, because the tests only need them not to be
        // empty; each palette still gets a CLUserColor object of its own.
        auto color = CLLibrary::veltoraFandecks().at(0)->searchForColorInBookOrderWithNumber(number);
        for (size_t i = 0; i < count; ++i) {
            auto entry = std::make_shared<CLUserColor>();
            entry->setColor(color);
            // `at` throws if `count` is larger than the number of user palettes.
            CLUserLibrary::userLibraries().at(i)->addUserColor(entry);
        }
    }
    std::filesystem::path imagesFolder() {
        const auto folder = dataRootDirectory() / "pushed-images";
        std::filesystem::create_directories(folder);
        return folder;
    }
    // The file name has to be the payload's uuid plus ".png", as the application asks for the
    // image under that name: uuid D4 is requested as D4.png.
    void writeImage(const std::string& uuid) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString((imagesFolder() / (uuid + ".png")).string()), "PNG");
    }
};

TEST_F(RemoteNotifications, TheTokenReachesThePushRegistrationAndAFailureClearsIt) {
    UIApplication& application = UIApplication::sharedApplication();
    const Data token{0xde, 0xad, 0xbe, 0xef};
    delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, token);
    EXPECT_EQ(MVAPNS::apns().deviceToken(), token);
    delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(application, Error("test", 1));
    // The cleared token also matters for the second half: a token seen there can only come from
    // the new registration.
    EXPECT_FALSE(MVAPNS::apns().deviceToken());

    // Through the stand-in, as the program registers at launch and at every activation.
    PushStandIn standIn(imagesFolder());
    auto channel = std::make_shared<PushChannel>();
    // The channel must be in place before the activation below, since that is what makes the
    // application register.
    application.setRemoteNotificationService(channel);
    delegate->applicationDidBecomeActive(application);
    EXPECT_TRUE(spinUntil([&] { return MVAPNS::apns().deviceToken().has_value(); }));
    EXPECT_EQ(MVAPNS::apns().deviceToken(), channel->deviceToken());
    // A message sent through the stand-in is stored and shown.
    EXPECT_EQ(standIn.send(R"({"aps":{"alert":"Spring colours are here"},"type":"Messages"})"), "delivered to 1\n");
    // The message arrives over a socket after send has returned, so both effects are waited for
    // rather than checked at once.
    EXPECT_TRUE(spinUntil([&] { return storedFiles().size() == 1 && !visibleAlerts().empty(); }));
    EXPECT_EQ(visibleAlerts().back().message, "Spring colours are here");
    // The shared application outlives this test, so the channel is taken out again and does not
    // reach the next one.
    application.setRemoteNotificationService(nullptr);
}

TEST_F(RemoteNotifications, EveryPayloadIsStoredAsTheExactXMLPropertyListInOrder) {
    // The keys are deliberately not in alphabetical order here: the expected text below has them
    // sorted at both levels, with the arrays keeping their own order and the badge number written
    // as an integer.
    receive(R"({"aps":{"alert":"New palette","badge":3,"sound":"default"},"type":"Images",)"
            R"("uuid":"A1B2","colors":["19-1664","12"],"campaign":"spring"})");
    auto files = storedFiles();
    ASSERT_EQ(files.size(), 1u);
    // The stepped clock has not moved since the payload came in, so this is the second that names
    // its file.
    const auto seconds = static_cast<long long>(clock->now().unixSeconds());
    EXPECT_EQ(files[0].filename(), std::to_string(seconds) + ".notif");
    EXPECT_EQ(contents(files[0]),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>aps</key>\n"
              "\t<dict>\n"
              "\t\t<key>alert</key>\n"
              "\t\t<string>New palette</string>\n"
              "\t\t<key>badge</key>\n"
              "\t\t<integer>3</integer>\n"
              "\t\t<key>sound</key>\n"
              "\t\t<string>default</string>\n"
              "\t</dict>\n"
              "\t<key>campaign</key>\n"
              "\t<string>spring</string>\n"
              "\t<key>colors</key>\n"
              "\t<array>\n"
              "\t\t<string>19-1664</string>\n"
              "\t\t<string>12</string>\n"
              "\t</array>\n"
              "\t<key>type</key>\n"
              "\t<string>Images</string>\n"
              "\t<key>uuid</key>\n"
              "\t<string>A1B2</string>\n"
              "</dict>\n"
              "</plist>\n");
    // Clears the image alert, so that the check for no visible alerts further down speaks for the
    // "Other" payloads alone.
    dismissAlerts();

    // More in the same second are kept too, listed by name in the order they came; the next
    // second's file comes after them.
    receive(R"({"type":"Other","n":2})");
    receive(R"({"type":"Other","n":3})");
    step(1);
    receive(R"({"type":"Other","n":4})");
    files = storedFiles();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_NE(contents(files[0]).find("<string>New palette</string>"), std::string::npos);
    // Payload n is expected at index n - 1: 2 and 3 share the first payload's second and follow
    // it, while 4 falls in the next. Index 0 must still hold the first payload, which shows that a
    // later one in the same second does not overwrite it.
    for (int n = 2; n <= 4; ++n)
        EXPECT_NE(contents(files[size_t(n - 1)]).find("<integer>" + std::to_string(n) + "</integer>"), std::string::npos)
            << files[size_t(n - 1)];
    EXPECT_EQ(files[1].filename(), std::to_string(seconds) + "_000001.notif");
    EXPECT_EQ(files[3].filename(), std::to_string(seconds + 1) + ".notif");
    EXPECT_TRUE(visibleAlerts().empty());  // another type shows nothing

    // A payload holding a null is not stored, but its message is still shown.
    step(1);
    // A property list has no way to write a null, so the count stays at 4. As an address the null
    // counts as none, which leaves Close as the only button.
    receive(R"({"aps":{"alert":"Hello"},"type":"Messages","url":null})");
    EXPECT_EQ(storedFiles().size(), 4u);
    ASSERT_EQ(visibleAlerts().size(), 1u);
    EXPECT_EQ(visibleAlerts()[0].buttons, std::vector<std::string>{"Close"});
}

TEST_F(RemoteNotifications, DuringACalibrationPayloadsAreStoredButNotShown) {
    // Set before the payload comes in. The payload has a uuid and colours, so the calibration is
    // what keeps its alert away.
    delegate->setDisplayProfilingController(std::make_shared<DisplayCalibrating>());
    receive(R"({"aps":{"alert":"New palette"},"type":"Images","uuid":"A1","colors":["12"]})");
    EXPECT_EQ(storedFiles().size(), 1u);
    EXPECT_TRUE(visibleAlerts().empty());
}

TEST_F(RemoteNotifications, ATextMessageOffersViewOnlyForAValidAddressAndClosesAModalScreenFirst) {
    test::UrlRecorder recorder;
    // Routes https addresses to the recorder instead of the desktop's browser. The handler is
    // registered for the whole process and points at a local object, so it is taken out again at
    // the end of the test.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    // Two ways to have nothing to view: no url at all, and text that is not an address. Both must
    // leave Close alone.
    for (const char* json : {R"({"aps":{"alert":"Hi"},"type":"Messages"})",
                             R"({"aps":{"alert":"Hi"},"type":"Messages","url":"not an address"})"}) {
        SCOPED_TRACE(json);
        receive(json);
        ASSERT_EQ(visibleAlerts().size(), 1u);
        EXPECT_EQ(visibleAlerts()[0].title, "You have received a message from VELTORA");
        EXPECT_EQ(visibleAlerts()[0].buttons, std::vector<std::string>{"Close"});
        dismissAlerts();
    }

    // A modal screen is up, and with it the server stopped.
    delegate->applicationDidBecomeActive(UIApplication::sharedApplication());
    auto modal = std::make_shared<UIViewController>();
    delegate->window()->rootViewController()->presentModalViewController(modal, false);
    // Lets the event loop run once, so that the presentation has taken effect before the checks.
    turn();
    ASSERT_TRUE(delegate->window()->rootViewController()->modalViewController());
    EXPECT_FALSE(delegate->server()->serverSocket());

    // Answers are queued under the alert's title and give the index of the button to press: 0 is
    // Close and 1 is View. They must be queued before the payload arrives.
    answers["You have received a message from VELTORA"].push_back(1);
    receive(R"({"aps":{"alert":"Our spring guide"},"type":"Messages","url":"https://example.org/spring"})");
    ASSERT_TRUE(stepUntil([&] { return !recorder.urls.empty(); }));
    // Read from seenAlerts because the alert has been answered by now and need not be visible any
    // more.
    EXPECT_EQ(seenAlerts.back().buttons, (std::vector<std::string>{"Close", "View"}));
    EXPECT_EQ(recorder.urls, std::vector<std::string>{"https://example.org/spring"});
    // Gives the modal screen time to go away; once it has, the server is expected to listen again.
    step(1);
    EXPECT_FALSE(delegate->window()->rootViewController()->modalViewController());
    EXPECT_TRUE(delegate->server()->serverSocket());
    QDesktopServices::unsetUrlHandler("https");
}

TEST_F(RemoteNotifications, AnImageWithoutColoursFailsAtOnceAndTouchesComeBack) {
    answers["You have received an image from VELTORA"].push_back(1);
    // All palettes are empty here, so the alert offers Install, and palette 0 is the one that
    // would be filled. The missing "colors" key is what makes the installation fail.
    receive(R"({"aps":{"alert":"New palette"},"type":"Images","uuid":"A1"})");
    // Two alerts: the offer that was answered, then the error.
    ASSERT_TRUE(stepUntil([&] { return seenAlerts.size() == 2; }));
    EXPECT_EQ(seenAlerts[0].buttons, (std::vector<std::string>{"Cancel", "Install"}));
    EXPECT_EQ(seenAlerts[1].title, "Image installation Error");
    EXPECT_EQ(seenAlerts[1].message,
              "There was an error installing the image you received from VELTORA. Please contact application support for help.");
    EXPECT_FALSE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    EXPECT_TRUE(screen->replacements.empty());
    // The strip switched to the empty palette all the same.
    EXPECT_EQ(screen->selections, std::vector<size_t>{0});
}

TEST_F(RemoteNotifications, InstallFillsTheFirstEmptyPaletteWithTheFoundColoursInPayloadOrder) {
    // Fills palettes 0 to 2, which makes index 3 the first empty one and the selection expected
    // below.
    fillPalettes(3);
    writeImage("0F8E2C1A");
    PushStandIn standIn(imagesFolder());
    setenv(kPushImageHostVariable, ("127.0.0.1:" + std::to_string(standIn.port)).c_str(), 1);
    const auto numbers = guideNumbers(7);
    // Stops here if the guide gave too few numbers, since the payload below indexes into them up
    // to 5.
    ASSERT_EQ(numbers.size(), 7u);
    // Unknown numbers are skipped; of the rest the palette keeps the first five.
    const std::string colours = "\"" + numbers[3] + "\",\"NO-SUCH-1\",\"" + numbers[1] + "\",\"" + numbers[0] + "\",\"" +
                                numbers[2] + "\",\"" + numbers[4] + "\",\"" + numbers[5] + "\"";
    answers["You have received an image from VELTORA"].push_back(1);
    receive(R"({"aps":{"alert":"Sunset"},"type":"Images","uuid":"0F8E2C1A","colors":[)" + colours + "]}");
    ASSERT_TRUE(stepUntil([&] { return !screen->replacements.empty(); }));
    EXPECT_EQ(seenAlerts[0].message, "Sunset");
    EXPECT_EQ(seenAlerts[0].buttons, (std::vector<std::string>{"Cancel", "Install"}));
    EXPECT_EQ(screen->selections, std::vector<size_t>{3});
    const auto& palette = screen->replacements[0];
    EXPECT_EQ(palette->name(), "Image From VELTORA");
    ASSERT_TRUE(palette->extractionImage());
    std::vector<std::string> got;
    for (const auto& color : palette->colors()) got.push_back(color->veltoraNumber);
    // Traced through the payload: 3, unknown, 1, 0, 2, 4, 5. Dropping the unknown one leaves six,
    // and the palette takes 3, 1, 0, 2, 4, so number 5 is left out. The order is the payload's,
    // not the guide's.
    EXPECT_EQ(got, (std::vector<std::string>{numbers[3], numbers[1], numbers[0], numbers[2], numbers[4]}));
    // The replacement may be seen before touches are allowed again, so that is waited for
    // separately.
    stepUntil([&] { return !UIApplication::sharedApplication().isIgnoringInteractionEvents(); });
    EXPECT_FALSE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    EXPECT_EQ(seenAlerts.size(), 1u);  // no error
    unsetenv(kPushImageHostVariable);
}

TEST_F(RemoteNotifications, WithEveryPaletteFullOKReplacesTheCurrentOne) {
    // Leaves no empty palette, which turns the Install offer into the question about replacing the
    // current one.
    fillPalettes(CLUserLibrary::userLibraries().size());
    writeImage("B2");
    PushStandIn standIn(imagesFolder());
    setenv(kPushImageHostVariable, ("127.0.0.1:" + std::to_string(standIn.port)).c_str(), 1);
    answers["You have received an image from VELTORA"].push_back(1);
    receive(R"({"aps":{"alert":"Sunset"},"type":"Images","uuid":"B2","colors":[")" + guideNumbers(1)[0] + "\"]}");
    ASSERT_TRUE(stepUntil([&] { return !screen->replacements.empty(); }));
    EXPECT_EQ(seenAlerts[0].message, "Sunset\n\nWould you like to replace the current palette?");
    EXPECT_EQ(seenAlerts[0].buttons, (std::vector<std::string>{"Cancel", "OK"}));
    // The current palette is replaced in place, so the strip has nothing to switch to.
    EXPECT_TRUE(screen->selections.empty());
    // The palette held one colour before as well; it is the recorded replacement that shows the
    // payload's colour went in.
    EXPECT_EQ(screen->replacements[0]->colors().size(), 1u);
    unsetenv(kPushImageHostVariable);
}

// A listening loopback socket made the push-image host; nothing accepts on it unless the test does.
int listenAsImageHost() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind picks a free one; getsockname below reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // From here on the kernel completes incoming connections by itself and holds them in the
    // backlog. A client therefore connects and can send its request although accept is never
    // called.
    EXPECT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The port is in network byte order, hence ntohs.
    setenv(kPushImageHostVariable, ("127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str(), 1);
    // The caller has to close the socket and unset the variable when it is done.
    return listener;
}

TEST_F(RemoteNotifications, AStalledImageHostEndsInTheErrorAlert) {
    // A host that takes the connection and never answers.
    const int listener = listenAsImageHost();

    answers["You have received an image from VELTORA"].push_back(1);
    receive(R"({"aps":{"alert":"Sunset"},"type":"Images","uuid":"C3","colors":[")" + guideNumbers(1)[0] + "\"]}");
    // Touches being ignored marks the start of the installation, and the seconds below are counted
    // from about there.
    ASSERT_TRUE(stepUntil([&] { return UIApplication::sharedApplication().isIgnoringInteractionEvents(); }, 10));
    // The two steps bracket the download's 60 s time-out: after 58 s it must still be waiting, and
    // 2 s more bring it to the end.
    step(58);
    EXPECT_TRUE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    step(2);
    ASSERT_TRUE(stepUntil([&] { return seenAlerts.size() == 2; }));
    EXPECT_EQ(seenAlerts[1].title, "Image installation Error");
    EXPECT_FALSE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    EXPECT_TRUE(screen->replacements.empty());
    ::close(listener);
    unsetenv(kPushImageHostVariable);
}

// A host that takes the request and closes the connection without a reply, and then leaves any
// further connection waiting: the error alert comes at once, not at the download's time-out.
TEST_F(RemoteNotifications, AnImageHostClosingWithoutAReplyEndsInTheErrorAlertAtOnce) {
    // Unlike in the stalled case, this test accepts one connection itself, from inside the
    // stepping below.
    const int listener = listenAsImageHost();
    answers["You have received an image from VELTORA"].push_back(1);
    receive(R"({"aps":{"alert":"Sunset"},"type":"Images","uuid":"D4","colors":[")" + guideNumbers(1)[0] + "\"]}");
    int client = -1;
    std::string head;
    // Called again and again by stepUntil, so it must not block, or the stepping that drives the
    // application would stop too. It reports true once the blank line ending the request's head
    // has been read.
    auto takeAndClose = [&] {
        // `client < 0` is tested first, so one connection is accepted at most and a later one
        // stays in the backlog. The poll with a zero time-out makes sure accept4 has something to
        // take.
        if (pollfd waiting{listener, POLLIN, 0}; client < 0 && ::poll(&waiting, 1, 0) == 1)
            client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        char bytes[1024];
        // Reads until nothing is left for now: a non-blocking read then gives -1, and 0 if the
        // other side has closed. `head` lives outside the lambda, so a request arriving in pieces
        // is joined over several calls.
        for (ssize_t n; client >= 0 && (n = ::read(client, bytes, sizeof bytes)) > 0;) head.append(bytes, size_t(n));
        return head.find("\r\n\r\n") != std::string::npos;
    };
    ASSERT_TRUE(stepUntil(takeAndClose, 200));
    EXPECT_TRUE(head.starts_with("GET /myVELTORA.images/D4.png HTTP/1.1\r\n")) << head;
    ::close(client);
    // Well inside the 60 s: a few stepped seconds, and under a second of real time.
    ASSERT_TRUE(stepUntil([&] { return seenAlerts.size() == 2; }, 60));
    EXPECT_EQ(seenAlerts[1].title, "Image installation Error");
    EXPECT_FALSE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    EXPECT_TRUE(screen->replacements.empty());
    ::close(listener);
    unsetenv(kPushImageHostVariable);
}

// The program started for a message, and with a pushsim message while it runs: both are stored.
TEST(RemoteNotificationProgram, StoresTheLaunchPayloadAndAMessageFromTheStandIn) {
    // This test runs the built program as a process of its own, so real time applies here and the
    // waits spin instead of stepping a clock.
    const auto folder = dataRootDirectory() / "program";
    std::filesystem::create_directories(folder);
    const auto launchFile = folder / "launch.json";
    // The temporary stream is destroyed at the end of the statement, which writes the file out
    // before the program is started with it.
    std::ofstream(launchFile) << R"({"aps":{"alert":"Opened for this"},"type":"Messages"})";
    PushStandIn standIn(folder);
    const QString program = QString::fromUtf8(std::getenv("MV_BUILD_DIR")) + "/bin/myveltora";

    QProcess bad;
    // Valid JSON, but an array where a payload has to be a dictionary. The program must refuse it
    // with exit code 2 and name the option in its error output.
    std::ofstream(folder / "bad.json") << "[1,2]";
    bad.start(program, {"--remote-notification", QString::fromStdString((folder / "bad.json").string())});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_NE(bad.readAllStandardError().toStdString().find("--remote-notification"), std::string::npos);

    QProcess app;
    app.start(program, {"--remote-notification", QString::fromStdString(launchFile.string())});
    ASSERT_TRUE(app.waitForStarted(30000));
    // Counts the files the program writes, so the program and this test must arrive at the same
    // notifications folder. The folder may not exist yet, which counts as 0.
    auto stored = [&] {
        return std::filesystem::exists(myVELTORAAppDelegate::notificationsFolder())
                   ? size_t(std::distance(std::filesystem::directory_iterator(myVELTORAAppDelegate::notificationsFolder()),
                                          std::filesystem::directory_iterator{}))
                   : size_t(0);
    };
    EXPECT_TRUE(spinUntil([&] { return stored() == 1; }, 60));
    // Once the program has registered, a message reaches it (a second later, so in a file of its own).
    std::string sent;
    spinUntil([&] { return (sent = standIn.send(R"({"aps":{"alert":"Later"},"type":"Messages"})")) == "delivered to 1\n"; }, 60);
    EXPECT_EQ(sent, "delivered to 1\n");
    // Files are named by the second, so a wait of more than one second puts the next message under
    // a different name than the one before.
    spinFor(1.1);
    if (sent == "delivered to 1\n") standIn.send(R"({"aps":{"alert":"Later"},"type":"Messages"})");
    // At least 2 rather than an exact count: the launch payload and the later messages all add to
    // the folder.
    EXPECT_TRUE(spinUntil([&] { return stored() >= 2; }, 30));
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(30000));
}

}  // namespace
}  // namespace mv
