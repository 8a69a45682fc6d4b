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

// The error a failed load reports.
Error webLoadError(QWebEngineLoadingInfo::ErrorDomain domain, int code, const QString& text);

class WebPage : public QWebEnginePage {
public:
    explicit WebPage(UIWebView& owner);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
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
