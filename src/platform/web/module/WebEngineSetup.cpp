/*
 * Prepares the engine on the first call and hands the same default profile to every later one. The
 * environment is set before the profile is fetched, and cookies are followed before a page can use
 * it.
 */
#include "platform/web/module/WebEngineSetup.h"

#include "platform/web/module/WebCookieStore.h"

#include <QGuiApplication>
#include <QWebEngineProfile>

#include <unistd.h>

namespace mv {

namespace {

void addChromiumFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Flags already in the environment are kept, and one found there is not added again.
    if (flags.contains(flag)) return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? flag : flags + " " + flag);
}

}  // namespace

QWebEngineProfile* prepareWebEngine() {
    static QWebEngineProfile* profile = [] {
        if (geteuid() == 0) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
            addChromiumFlag("--no-sandbox");
        }
        QString platform = QGuiApplication::platformName();
        if (platform == "offscreen" || platform == "minimal") addChromiumFlag("--disable-gpu");
        QWebEngineProfile* defaultProfile = QWebEngineProfile::defaultProfile();
        followWebCookies();
        return defaultProfile;
    }();
    return profile;
}

}  // namespace mv
