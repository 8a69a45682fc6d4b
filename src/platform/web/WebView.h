#pragma once
// The web view: a page of Qt WebEngine behind our view. The page loads, asks the delegate before
// every navigation and answers scripts; where the window is on a desktop display and the process
// made a widget application (QApplication), the engine's own view is placed over the window at
// the web view's frame. Without a display the page still loads and runs scripts, unseen.
#include "platform/foundation/Error.h"
#include "platform/network/URLConnection.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <string>

namespace mv {

class UIWebView;
class WebDocumentView;
class WebEnginePage;
class WebViewListener;

// The navigation types the delegate is told, numbered as callers compare them.
enum class UIWebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

struct WebRequest {
    std::string url;  // the address as text; empty for the empty request
    bool isMainFrame = true;
    // The form body a submission sends (as the page encodes it: "name=value&..." for a POST
    // form of the URL-encoded kind); empty for other loads.
    std::string body{};
};

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest&, UIWebViewNavigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView&) {}
    virtual void webViewDidFinishLoad(UIWebView&) {}
    virtual void webViewDidFailLoadWithError(UIWebView&, const Error&) {}
};

// Errors of loads: the engine's network failures and the site's error statuses as kURLErrorDomain
// codes (-999 a cancelled load, -1001 timed out, -1002 unsupported address, -1003 unknown host,
// -1004 refused, -1009 offline, -1011 the site answered with an error status, -1100 the site has
// no such page, -1202 bad certificate, -1 anything else), a description in words.

class UIWebView : public UIView {
public:
    explicit UIWebView(CGRect frame = CGRectZero);
    ~UIWebView() override;

    const std::weak_ptr<UIWebViewDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Loads the address: http, https and file go to the engine, but a PDF file is shown by the
    // view itself, its pages one under the other as wide as the view; the empty request shows
    // an empty page; any other scheme is offered to the delegate and then fails as unsupported,
    // since the engine would hand it to whatever the desktop registered for it.
    void loadRequest(const WebRequest& request);
    void stopLoading();
    void reload();
    bool isLoading() const { return loading_; }
    // The address of the page shown (empty before the first load).
    std::string currentURL() const;

    // Pages wider than the view are zoomed out to its width when they finish loading (from the
    // next load on).
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales);
    // The engine view's zoom: a CSS pixel per point at the host window's pixels per point (the
    // screen's scale until the desktop window is resized), less when a page was scaled to fit;
    // 0 while no engine view is shown.
    double pageZoom() const;

    // Runs the script in the page and answers its result as text (numbers and booleans as
    // JavaScript writes them, strings as they are, anything else ""). The caller waits in a
    // nested run of the loop; a script that has not answered after `scriptTimeout` seconds of
    // real time (10 by default) answers "".
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    double scriptTimeout() const { return scriptTimeout_; }
    void setScriptTimeout(double seconds) { scriptTimeout_ = seconds; }

    // Where the engine's view stands in its host window, in the host's pixels; empty while it is
    // not shown.
    struct HostPlacement {
        bool shown = false;
        int x = 0, y = 0, width = 0, height = 0;
    };
    HostPlacement hostPlacement() const;

    // Keys typed while the page is in front go to the page: the engine's view stands over the
    // window but the keyboard stays with the window. Escape is left to the screen around it.
    bool keyPressed(const UIKeyPress& key) override;

    void setFrame(CGRect frame) override;
    void setBounds(CGRect bounds) override;
    void setHidden(bool hidden) override;
    void didMoveToWindow() override;
    void followPlaceInWindow() override;
    void layoutSubviews() override;

private:
    friend class WebViewListener;
    // Called by the page.
    bool shouldStart(const WebRequest& request, UIWebViewNavigationType type);
    void loadStarted();
    void loadFinished();
    void loadFailed(const Error& error);
    void showDocument(const WebRequest& request, const std::string& path);
    void closeDocument();
    void fitPageToWidth();
    void placeHost();
    double pixelsPerPoint() const;

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::unique_ptr<WebViewListener> listener_;
    std::unique_ptr<WebEnginePage> page_;  // the engine's, with its view over the window once shown
    std::shared_ptr<WebDocumentView> document_;  // the PDF file shown, with its address
    std::string documentURL_;
    bool scalesPageToFit_ = false;
    bool loading_ = false;
    double scriptTimeout_ = 10;
    double placedScale_ = 0;  // the host's pixels per point when the view was last placed
};

}  // namespace mv
