#pragma once
// The engine's page behind a UIWebView: maps the engine's navigation types and load states to
// the web view's and keeps every scheme but http, https and file away from the engine.
#include <string>

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

namespace mv {

class WebPageListener;

// The kURLErrorDomain code of a failed load.
long webLoadErrorCode(QWebEngineLoadingInfo::ErrorDomain domain, int code);
// What a failed load of that code from the host means, in the user's words.
std::string webLoadErrorWords(long code, const std::string& host);

class WebPage : public QWebEnginePage {
public:
    explicit WebPage(WebPageListener& listener);
    // The listener hears nothing more.
    void silence() { listener_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // Takes the form bodies the page's submit script reports; other messages go on as before.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    // The engine tells a navigation's address but not the body a form posts. A script in every
    // page, in a world of its own that the page's scripts cannot reach, reports a submitted POST
    // form's URL-encoded body on the console just before the submission; the engine delivers
    // the message ahead of the navigation it starts, which then takes the body.
    void installFormBodyScript();
    // A certificate the engine's own store does not trust is accepted when the program's TLS
    // configuration trusts its chain for the host, so pages and the program's requests trust
    // the same authorities.
    void certificateError(const class QWebEngineCertificateError& error);
    // As UIWebViewNavigationType numbers them.
    int mapType(NavigationType type) const;
    void loadingChanged(const QWebEngineLoadingInfo& info);

    WebPageListener* listener_;
    // The main frame's page came from a form: reloading it submits the form again.
    bool shownFromForm_ = false;
    bool pendingFromForm_ = false;
    // The main frame's last refused address, whose start and stop the delegate does not hear.
    QUrl refused_;
    // The body of the form submission the page reported last, for the navigation that follows.
    std::string submittedBody_;
};

}  // namespace mv
