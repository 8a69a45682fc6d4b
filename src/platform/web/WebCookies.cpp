#include "platform/web/WebCookies.h"

#include "platform/web/WebEngine.h"

namespace mv {

// Before the first web view the engine has kept no cookie, and is not opened for one.
void deleteWebCookiesForHost(const std::string& host) {
    if (WebEngineModule* engine = openedWebEngine()) engine->deleteCookiesForHost(host);
}

int webCookieCountForHost(const std::string& host) {
    WebEngineModule* engine = openedWebEngine();
    return engine ? engine->cookieCountForHost(host) : 0;
}

}  // namespace mv
