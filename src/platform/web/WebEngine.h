#pragma once
// The web engine behind UIWebView. The engine and the toolkits it brings (its own process,
// Qt Quick, OpenGL) cost more to load than the rest of the program, so they live in the module
// "web" (platform/foundation/Module.h), opened with the first web view; the program talks to it
// through these classes only.
#include <functional>
#include <array>
#include <memory>
#include <string>

#include <QUrl>

class QWindow;

namespace mv {

// Schemes the engine may load; "about:blank" is the empty page the web view itself shows.
inline bool isSchemeForEngine(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") return !url.host().isEmpty();
    if (scheme == "file") return true;
    return url == QUrl("about:blank");
}

// What a page tells its web view.
class WebPageListener {
public:
    virtual ~WebPageListener() = default;
    // `navigationType` numbered as UIWebViewNavigationType; `body` the form body a submission
    // sends.
    virtual bool pageShouldStart(const std::string& url, bool isMainFrame, const std::string& body,
                                 int navigationType) = 0;
    virtual void pageStarted() = 0;
    virtual void pageFinished() = 0;
    // `code` as kURLErrorDomain numbers it.
    virtual void pageFailed(long code, const std::string& description) = 0;
    // The desktop window the engine's view stands in changed size.
    virtual void hostResized() = 0;
};

// A page of the engine, and the engine's own view of it over a desktop window.
class WebEnginePage {
public:
    virtual ~WebEnginePage() = default;
    // The listener hears nothing more.
    virtual void silence() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual QUrl url() const = 0;
    // The script's result as text (see UIWebView); "" when it has not answered after `timeout`
    // seconds of real time, waited for in a nested event loop.
    virtual std::string evaluate(const std::string& script, double timeout) = 0;
    // The page's width in CSS pixels, told once the page has laid out.
    virtual void measureWidth(std::function<void(double)> told) = 0;
    // A key typed into the page shown in the engine's view (pressed and released), as Qt codes
    // it; nothing without a view.
    virtual void typeKey(int key, const std::string& text, unsigned modifiers) = 0;

    // The engine's view, a native child of `window`; false where the process made no widget
    // application, which the view needs.
    virtual bool showOver(QWindow& window) = 0;
    virtual void dropView() = 0;
    virtual bool hasView() const = 0;
    virtual bool isViewShown() const = 0;
    virtual void placeView(int x, int y, int width, int height, bool visible) = 0;
    // The view's place in the host window's pixels: x, y, width, height.
    virtual std::array<int, 4> viewPlacement() const = 0;
    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;
};

class WebEngineModule {
public:
    virtual std::unique_ptr<WebEnginePage> makePage(WebPageListener& listener) = 0;
    // The cookies pages keep (the engine's profile, in memory for the run).
    virtual void deleteCookiesForHost(const std::string& host) = 0;
    virtual int cookieCountForHost(const std::string& host) = 0;

protected:
    ~WebEngineModule() = default;
};

// The module, opened on the first call (where it cannot be opened, a stand-in whose pages fail
// to load, in words); null from `openedWebEngine` while it is not opened.
WebEngineModule& webEngine();
WebEngineModule* openedWebEngine();

}  // namespace mv
