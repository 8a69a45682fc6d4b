#include "platform/web/WebPage.h"

#include "platform/web/WebEngineSetup.h"
#include "platform/web/WebView.h"

#include <QSslCertificate>
#include <QSslError>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace mv {

bool isSchemeForEngine(const QUrl& url) {
    QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") return !url.host().isEmpty();
    if (scheme == "file") return true;
    return url == QUrl("about:blank");
}

namespace {

// Marks the console messages that carry a submitted body; never shown or logged, since a body may
// hold a password.
constexpr const char* kBodyMessage = "\x01mv-form-body:";

// Runs after the page's own submit handlers (bubbling to the document), so a submission they
// cancel is left alone; the submit button's pair is added as the engine adds it.
constexpr const char* kFormBodyScript = R"(
document.addEventListener('submit', function (event) {
  var form = event.target;
  if (event.defaultPrevented || !(form instanceof HTMLFormElement)) return;
  if ((form.getAttribute('method') || 'get').toLowerCase() !== 'post') return;
  if (form.enctype && form.enctype !== 'application/x-www-form-urlencoded') return;
  var data = new FormData(form);
  if (event.submitter && event.submitter.name) data.append(event.submitter.name, event.submitter.value);
  console.log('\x01mv-form-body:' + new URLSearchParams(data).toString());
}, false);
)";

}  // namespace

Error webLoadError(QWebEngineLoadingInfo::ErrorDomain domain, int code, const QString& text) {
    int64_t mapped = -1;
    if (domain == QWebEngineLoadingInfo::CertificateErrorDomain) mapped = -1202;
    else if (domain == QWebEngineLoadingInfo::ConnectionErrorDomain || domain == QWebEngineLoadingInfo::DnsErrorDomain ||
             domain == QWebEngineLoadingInfo::InternalErrorDomain || domain == QWebEngineLoadingInfo::HttpErrorDomain) {
        // The engine's network error numbers.
        switch (code) {
            case -3: mapped = -999; break;                        // aborted
            case -7: case -118: mapped = -1001; break;            // timed out
            case -300: case -301: mapped = -1002; break;          // invalid or unknown scheme
            case -105: case -137: mapped = -1003; break;          // host not resolved
            case -102: case -104: case -109: mapped = -1004; break;  // refused, failed, unreachable
            case -106: mapped = -1009; break;                     // offline
            default: break;
        }
    }
    std::string description = text.isEmpty() ? "The page could not be loaded." : text.toStdString();
    return Error::withDescription(kURLErrorDomain, mapped, description);
}

WebPage::WebPage(UIWebView& owner) : QWebEnginePage(prepareWebEngine()), owner_(owner) {
    // The engine asks about unknown schemes only when it may hand them to the desktop; it never
    // does, since acceptNavigationRequest refuses them once the delegate has seen them.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // A failed load tells the delegate and leaves the view empty: the engine's own error page
    // would put its message in front of the user.
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A PDF document is shown in the engine's own viewer, as the phone's web view shows one,
    // rather than handed to the download manager.
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    connect(this, &QWebEnginePage::loadingChanged, this, &WebPage::loadingChanged);
    connect(this, &QWebEnginePage::certificateError, this, &WebPage::certificateError);
    installFormBodyScript();
}

void WebPage::installFormBodyScript() {
    QWebEngineScript script;
    script.setName("mv-form-body");
    script.setSourceCode(kFormBodyScript);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    scripts().insert(script);
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                        const QString& sourceID) {
    if (message.startsWith(QString::fromUtf8(kBodyMessage))) {
        submittedBody_ = message.mid(QString::fromUtf8(kBodyMessage).size()).toStdString();
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

void WebPage::certificateError(const QWebEngineCertificateError& error) {
    QWebEngineCertificateError answer = error;
    const QList<QSslError> problems = QSslCertificate::verify(error.certificateChain(), error.url().host());
    if (problems.isEmpty()) answer.acceptCertificate();
    else answer.rejectCertificate();
}

UIWebViewNavigationType WebPage::mapType(NavigationType type) const {
    switch (type) {
        case NavigationTypeLinkClicked: return UIWebViewNavigationType::LinkClicked;
        case NavigationTypeFormSubmitted: return UIWebViewNavigationType::FormSubmitted;
        case NavigationTypeBackForward: return UIWebViewNavigationType::BackForward;
        // The engine calls a reload of a form's result a reload.
        case NavigationTypeReload:
            return shownFromForm_ ? UIWebViewNavigationType::FormResubmitted : UIWebViewNavigationType::Reload;
        // Loads the program asked for, redirects, frames and scripted loads.
        default: return UIWebViewNavigationType::Other;
    }
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (url == QUrl("about:blank")) return true;
    UIWebViewNavigationType mapped = mapType(type);
    std::string body;
    if (type == NavigationTypeFormSubmitted) body = std::move(submittedBody_);
    submittedBody_.clear();
    if (!owner_.shouldStart({url.toString().toStdString(), isMainFrame, body}, mapped) || !isSchemeForEngine(url)) {
        if (isMainFrame) refused_ = url;
        return false;
    }
    if (isMainFrame) refused_.clear();
    if (isMainFrame && type != NavigationTypeRedirect)
        pendingFromForm_ = mapped == UIWebViewNavigationType::FormSubmitted ||
                           mapped == UIWebViewNavigationType::FormResubmitted;
    return true;
}

void WebPage::loadingChanged(const QWebEngineLoadingInfo& info) {
    // The engine starts and stops the loads it was told not to make; the web view never began them.
    if (!refused_.isEmpty() && info.url() == refused_) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) refused_.clear();
        return;
    }
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            owner_.loadStarted();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            shownFromForm_ = pendingFromForm_;
            owner_.loadFinished();
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            owner_.loadFailed(Error::withDescription(kURLErrorDomain, -999, "The load was cancelled."));
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            owner_.loadFailed(webLoadError(info.errorDomain(), info.errorCode(), info.errorString()));
            break;
    }
}

}  // namespace mv
