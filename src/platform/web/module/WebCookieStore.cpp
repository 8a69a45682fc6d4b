#include "platform/web/module/WebCookieStore.h"

#include "platform/web/module/WebEngineSetup.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <vector>

namespace mv {
namespace {

// The store tells additions and removals but cannot be asked for its cookies: they are
// followed from the engine's start.
std::vector<QNetworkCookie>& followed() {
    static std::vector<QNetworkCookie> cookies;
    return cookies;
}

bool belongsTo(const QNetworkCookie& cookie, const QString& host) {
    QString domain = cookie.domain().toLower();
    if (domain.startsWith('.')) {
        domain.remove(0, 1);
        return host == domain || host.endsWith("." + domain);
    }
    return host == domain;
}

}  // namespace

void followWebCookies() {
    static bool following = false;
    if (following) return;
    following = true;
    QWebEngineCookieStore* store = QWebEngineProfile::defaultProfile()->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, [](const QNetworkCookie& cookie) {
        auto& cookies = followed();
        std::erase_if(cookies, [&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
        cookies.push_back(cookie);
    });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, [](const QNetworkCookie& cookie) {
        std::erase_if(followed(), [&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
    });
}

void deleteFollowedCookiesForHost(const std::string& host) {
    auto& cookies = followed();
    // Without a cookie there is nothing to delete, and no engine to start for it.
    if (cookies.empty()) return;
    QWebEngineCookieStore* store = prepareWebEngine()->cookieStore();
    const QString name = QString::fromStdString(host).toLower();
    for (const QNetworkCookie& cookie : std::vector<QNetworkCookie>(cookies))
        if (belongsTo(cookie, name)) store->deleteCookie(cookie);
    // The store removes them in its own time; they are gone for the program at once.
    std::erase_if(cookies, [&](const QNetworkCookie& c) { return belongsTo(c, name); });
}

int followedCookieCountForHost(const std::string& host) {
    const QString name = QString::fromStdString(host).toLower();
    int count = 0;
    for (const QNetworkCookie& cookie : followed()) count += belongsTo(cookie, name) ? 1 : 0;
    return count;
}

}  // namespace mv
