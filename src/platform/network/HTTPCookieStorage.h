// The cookies every connection shares, and the shared cache of replies. Each connection has its
// own network access manager (no credential or connection cache is shared); the cookie jar and
// the cache below are lent to every one of them, so a cookie set by one reply goes with the next
// request to its host, as the platform's shared cookie store does. Main thread only.
#pragma once

#include <string>
#include <vector>

class QAbstractNetworkCache;
class QNetworkCookieJar;

namespace mv {

struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
};

class HTTPCookieStorage {
public:
    static HTTPCookieStorage& sharedHTTPCookieStorage();

    // The cookies that would go with a request to the URL.
    std::vector<HTTPCookie> cookiesForURL(const std::string& url) const;
    // Stores the cookies as if the URL's reply had set them.
    void setCookies(const std::vector<HTTPCookie>& cookies, const std::string& url);
    // Forgets every cookie that would go with a request to the URL.
    void deleteCookiesForURL(const std::string& url);

    // For the URL loading: the jar and the cache lent to every connection's manager.
    QNetworkCookieJar* cookieJar() const;
    QAbstractNetworkCache* cache() const;

private:
    HTTPCookieStorage();
};

}  // namespace mv
