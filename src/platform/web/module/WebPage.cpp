#include "platform/web/module/WebPage.h"

#include "platform/web/WebEngine.h"
#include "platform/web/module/WebEngineSetup.h"

#include <QSslCertificate>
#include <QSslError>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace mv {

namespace {

// The web view's navigation types.
enum NavigationKind { kLinkClicked = 0, kFormSubmitted = 1, kBackForward = 2, kReload = 3, kFormResubmitted = 4, kOther = 5 };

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

long webLoadErrorCode(QWebEngineLoadingInfo::ErrorDomain domain, int code) {
    long mapped = -1;
    if (domain == QWebEngineLoadingInfo::CertificateErrorDomain) mapped = -1202;
    // The code is the status the site answered with: no such page, or an error of the site's.
    else if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain) mapped = code == 404 || code == 410 ? -1100 : -1011;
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
    return mapped;
}

std::string webLoadErrorWords(long code, const std::string& host) {
    // The engine's own texts ("net::ERR_NAME_NOT_RESOLVED") name its codes, not what happened.
    const std::string site = host.empty() ? std::string("The site") : host;
    switch (code) {
        case -999: return "The load was cancelled.";
        case -1001: return site + " did not answer in time.";
        case -1002: return "The address is not one a page can be loaded from.";
        case -1003: return "The address " + (host.empty() ? std::string("of the site") : host) + " could not be found.";
        case -1004: return site + " could not be reached.";
        case -1009: return "This computer is not connected to a network.";
        case -1011: return site + " answered with an error instead of the page.";
        case -1100: return "The page was not found on " + (host.empty() ? std::string("the site") : host) + ".";
        case -1202: return "The identity of " + (host.empty() ? std::string("the site") : host) + " could not be verified.";
        default: return "The page could not be loaded.";
    }
}

WebPage::WebPage(WebPageListener& listener) : QWebEnginePage(prepareWebEngine()), listener_(&listener) {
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

int WebPage::mapType(NavigationType type) const {
    switch (type) {
        case NavigationTypeLinkClicked: return kLinkClicked;
        case NavigationTypeFormSubmitted: return kFormSubmitted;
        case NavigationTypeBackForward: return kBackForward;
        // The engine calls a reload of a form's result a reload.
        case NavigationTypeReload: return shownFromForm_ ? kFormResubmitted : kReload;
        // Loads the program asked for, redirects, frames and scripted loads.
        default: return kOther;
    }
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (url == QUrl("about:blank")) return true;
    const int mapped = mapType(type);
    std::string body;
    if (type == NavigationTypeFormSubmitted) body = std::move(submittedBody_);
    submittedBody_.clear();
    if (!listener_ || !listener_->pageShouldStart(url.toString().toStdString(), isMainFrame, body, mapped) ||
        !isSchemeForEngine(url)) {
        if (isMainFrame) refused_ = url;
        return false;
    }
    if (isMainFrame) refused_.clear();
    if (isMainFrame && type != NavigationTypeRedirect)
        pendingFromForm_ = mapped == kFormSubmitted || mapped == kFormResubmitted;
    return true;
}

void WebPage::loadingChanged(const QWebEngineLoadingInfo& info) {
    if (!listener_) return;
    // The engine starts and stops the loads it was told not to make; the web view never began them.
    if (!refused_.isEmpty() && info.url() == refused_) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) refused_.clear();
        return;
    }
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            listener_->pageStarted();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            shownFromForm_ = pendingFromForm_;
            listener_->pageFinished();
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            listener_->pageFailed(-999, webLoadErrorWords(-999, {}));
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            const long code = webLoadErrorCode(info.errorDomain(), info.errorCode());
            listener_->pageFailed(code, webLoadErrorWords(code, info.url().host().toStdString()));
            break;
        }
    }
}

}  // namespace mv
