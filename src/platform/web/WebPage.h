#pragma once
// The engine's page behind a UIWebView: maps the engine's navigation types and load states to
// the web view's and keeps every scheme but http, https and file away from the engine.
#include "platform/foundation/Error.h"

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

namespace mv {

class UIWebView;
enum class UIWebViewNavigationType;

// Schemes the engine may load; "about:blank" is the empty page the web view itself shows.
bool isSchemeForEngine(const QUrl& url);

// The engine tells a navigation's address but not the body a form posts. A script in every page
// (in a world of its own, which the page's scripts cannot reach) writes a submitted POST form's
// URL-encoded body into the fragment of the form's address, which the server never receives;
// this takes it out again: the address without that fragment, and the body.
std::pair<QUrl, std::string> splitSubmittedBody(const QUrl& url);
// The address the page is shown at, without a body fragment.
QUrl withoutSubmittedBody(const QUrl& url);

// The error a failed load reports.
Error webLoadError(QWebEngineLoadingInfo::ErrorDomain domain, int code, const QString& text);

class WebPage : public QWebEnginePage {
public:
    explicit WebPage(UIWebView& owner);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void installFormBodyScript();
    // A certificate the engine's own store does not trust is accepted when the program's TLS
    // configuration trusts its chain for the host, so pages and the program's requests trust
    // the same authorities.
    void certificateError(const class QWebEngineCertificateError& error);
    UIWebViewNavigationType mapType(NavigationType type) const;
    void loadingChanged(const QWebEngineLoadingInfo& info);

    UIWebView& owner_;
    // The main frame's page came from a form: reloading it submits the form again.
    bool shownFromForm_ = false;
    bool pendingFromForm_ = false;
    // The main frame's last refused address, whose start and stop the delegate does not hear.
    QUrl refused_;
};

}  // namespace mv
