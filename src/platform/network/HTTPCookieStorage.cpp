/*
 * Translates between plain HTTPCookie values and Qt's cookies, and holds the one cookie jar and
 * the one disk cache that the network managers borrow. Both are made on first use and then shared,
 * so cookies set here and cookies set by replies end up in the same jar. Qt's plain jar keeps
 * cookies in memory only, while the cache writes to a directory under the caches directory.
 */
#include "platform/network/HTTPCookieStorage.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QUrl>

#include "platform/foundation/Paths.h"

namespace mv {
namespace {

QUrl toUrl(const std::string& url) { return QUrl(QString::fromStdString(url)); }

HTTPCookie fromQt(const QNetworkCookie& cookie) {
    // Carries four fields only: expiry and the secure and HTTP-only marks are lost, so a cookie
    // read here and stored again becomes a session cookie.
    return {cookie.name().toStdString(), cookie.value().toStdString(), cookie.domain().toStdString(),
            cookie.path().toStdString()};
}

}  // namespace

HTTPCookieStorage::HTTPCookieStorage() = default;

HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage() {
    static HTTPCookieStorage storage;
    return storage;
}

// Both live until the process ends: every manager they are lent to lets go of them first (the
// URL loading takes them back from the manager's ownership).
QNetworkCookieJar* HTTPCookieStorage::cookieJar() const {
    static QNetworkCookieJar* const jar = new QNetworkCookieJar;
    return jar;
}

QAbstractNetworkCache* HTTPCookieStorage::cache() const {
    static QNetworkDiskCache* const cache = [] {
        auto* disk = new QNetworkDiskCache;
        disk->setCacheDirectory(QString::fromStdString((cachesDirectory() / "URLCache").string()));
        return disk;
    }();
    return cache;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const std::string& url) const {
    std::vector<HTTPCookie> cookies;
    for (const QNetworkCookie& cookie : cookieJar()->cookiesForUrl(toUrl(url))) cookies.push_back(fromQt(cookie));
    return cookies;
}

void HTTPCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies, const std::string& url) {
    QList<QNetworkCookie> list;
    for (const HTTPCookie& cookie : cookies) {
        QNetworkCookie qCookie(QByteArray::fromStdString(cookie.name), QByteArray::fromStdString(cookie.value));
        // An empty domain or path stays unset, and the jar then fills it in from the URL.
        if (!cookie.domain.empty()) qCookie.setDomain(QString::fromStdString(cookie.domain));
        if (!cookie.path.empty()) qCookie.setPath(QString::fromStdString(cookie.path));
        list.append(qCookie);
    }
    cookieJar()->setCookiesFromUrl(list, toUrl(url));
}

void HTTPCookieStorage::deleteCookiesForURL(const std::string& url) {
    QNetworkCookieJar* jar = cookieJar();
    for (const QNetworkCookie& cookie : jar->cookiesForUrl(toUrl(url))) jar->deleteCookie(cookie);
}

}  // namespace mv
