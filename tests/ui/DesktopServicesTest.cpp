// The application object's desktop services on real parts: a URL goes through QDesktopServices to
// the handler registered for its scheme, and the idle timer holds the screen saver off through a
// stand-in of the freedesktop screen-saver service on the session bus (the private one that
// scripts/start-services runs the tests on).
#include "platform/ui/view/Application.h"
#include "RunLoopSpin.h"
#include "UrlRecorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QUrl>

#include <string>
#include <vector>

namespace mv {
namespace {

TEST(DesktopServices, OpenURLHandsWellFormedURLsToTheDesktop) {
    test::UrlRecorder recorder;
    for (const char* scheme : {"https", "mailto"}) QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    UIApplication& application = UIApplication::sharedApplication();
    EXPECT_TRUE(application.openURL("https://example.org/faq?lang=en"));
    EXPECT_TRUE(application.openURL("mailto:someone@example.org?subject=Palette"));
    for (const char* refused : {"", "no url at all", "https://[broken", "/just/a/path"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(application.openURL(refused));
    }
    EXPECT_EQ(recorder.urls,
              (std::vector<std::string>{"https://example.org/faq?lang=en", "mailto:someone@example.org?subject=Palette"}));
    for (const char* scheme : {"https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
}

// The screen saver as the desktop offers it, on a connection of its own so that the calls really
// cross the bus: each hold gets the next cookie.
class ScreenSaverStandIn : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.ScreenSaver") return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == "Inhibit" && args.size() == 2) {
            calls.push_back("Inhibit " + args[0].toString().toStdString() + ": " + args[1].toString().toStdString());
            connection.send(message.createReply(QVariant::fromValue(uint(++cookies))));
            return true;
        }
        if (message.member() == "UnInhibit" && args.size() == 1) {
            calls.push_back("UnInhibit " + std::to_string(args[0].toUInt()));
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override {
        return "<interface name=\"org.freedesktop.ScreenSaver\">"
               "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
               "<arg type=\"u\" direction=\"out\"/></method>"
               "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method></interface>";
    }

    std::vector<std::string> calls;
    unsigned cookies = 0;
};

TEST(DesktopServices, TheIdleTimerHoldsTheScreenSaverOffOverTheSessionBus) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run the tests under scripts/start-services";
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "screen-saver-stand-in");
    ScreenSaverStandIn standIn;
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/ScreenSaver", &standIn));
    ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver")) << "another screen saver owns the name";

    UIApplication& application = UIApplication::sharedApplication();
    const std::string hold = "Inhibit " + QCoreApplication::applicationName().toStdString() +
                             ": The application keeps the screen on";
    application.setIdleTimerDisabled(true);
    EXPECT_TRUE(application.isIdleTimerDisabled());
    EXPECT_TRUE(spinUntil([&] { return standIn.calls.size() == 1; }));
    application.setIdleTimerDisabled(false);
    EXPECT_FALSE(application.isIdleTimerDisabled());
    EXPECT_TRUE(spinUntil([&] { return standIn.calls.size() == 2; }));

    // Turned on and off again before the hold is granted: the release follows the grant.
    application.setIdleTimerDisabled(true);
    application.setIdleTimerDisabled(false);
    EXPECT_TRUE(spinUntil([&] { return standIn.calls.size() == 4; }));
    // On twice holds once.
    application.setIdleTimerDisabled(true);
    application.setIdleTimerDisabled(true);
    EXPECT_TRUE(spinUntil([&] { return standIn.calls.size() == 5; }));
    application.setIdleTimerDisabled(false);
    EXPECT_TRUE(spinUntil([&] { return standIn.calls.size() == 6; }));
    spinFor(0.2);
    EXPECT_EQ(standIn.calls, (std::vector<std::string>{hold, "UnInhibit 1", hold, "UnInhibit 2", hold, "UnInhibit 3"}));

    // Without the service nothing is held, and asking does no harm.
    bus.unregisterService("org.freedesktop.ScreenSaver");
    bus.unregisterObject("/org/freedesktop/ScreenSaver");
    application.setIdleTimerDisabled(true);
    spinFor(0.3);
    application.setIdleTimerDisabled(false);
    spinFor(0.2);
    EXPECT_EQ(standIn.calls.size(), 6u);
    QDBusConnection::disconnectFromBus("screen-saver-stand-in");
}

}  // namespace
}  // namespace mv
