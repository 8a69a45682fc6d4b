#pragma once
// Sends one palette to a nearby device: an alert lists the devices found on the local network,
// the user picks one, and the palette goes to its server as a keyed archive (photo included),
// where its user accepts or declines it. This device's own server is stopped while the list is
// up and runs again at the end. Nobody keeps the controller: a class-wide list holds it from the
// beginning of its transaction until shortly after the transaction ends.
#include "devicelink/MVClient.h"
#include "devicelink/MVServerBrowser.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/scroll/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class CLUserLibrary;
class UIActivityIndicatorView;

class MyVeltoraPaletteClientController : public UIAlertViewDelegate,
                                         public UITableViewDataSource,
                                         public UITableViewDelegate,
                                         public MVServerBrowserDelegate,
                                         public MVServerBrowserResolvingDelegate,
                                         public MVClientDelegate,
                                         public std::enable_shared_from_this<MyVeltoraPaletteClientController> {
public:
    // The device list's table, found by this tag in the list area.
    static constexpr int kServiceTableTag = 1234;
    // How long an ended controller lingers before the class-wide list lets it go.
    static constexpr double kReleaseDelay = 0.1;

    MyVeltoraPaletteClientController() = default;
    ~MyVeltoraPaletteClientController() override;

    // Starts sending `library`; does nothing while this controller already browses.
    void beginTransactionForLibrary(const std::shared_ptr<CLUserLibrary>& library);

    void transferCompleted();
    void transferFailedWithError(const std::optional<Error>& error);
    void transferCancelled();
    static void _remove(const std::shared_ptr<MyVeltoraPaletteClientController>& controller);
    // The controllers whose transactions run or ended less than the release delay ago.
    static const std::vector<std::shared_ptr<MyVeltoraPaletteClientController>>& liveControllers();

    const std::shared_ptr<MVClient>& client() const { return client_; }
    const std::shared_ptr<MVServerBrowser>& browser() const { return browser_; }
    const std::shared_ptr<CLUserLibrary>& library() const { return library_; }
    const std::shared_ptr<UIView>& tableSectionView() const { return tableSectionView_; }
    const std::shared_ptr<UIAlertView>& serverListAlert() const { return serverListAlert_; }

    // The alert's Cancel button.
    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;

    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;

    void serverBrowserDidBeginSearchingForServices(MVServerBrowser&) override {}
    void serverBrowserServicesDidChange(MVServerBrowser& browser) override;
    void serverBrowserDidFinishSearchingForServices(MVServerBrowser& browser) override;
    void serverBrowserDidNotSearchForServices(MVServerBrowser& browser, const Value::Dictionary& error) override;
    void serverBrowserDidDidBeginResolvingServiceNamed(MVServerBrowser&, const std::string&) override {}
    void serverBrowserDidResolveServiceNamed(MVServerBrowser& browser, const std::string& name) override;
    void serverBrowserDidNotResolveServiceNamed(MVServerBrowser& browser, const std::string& name) override;

    void clientSessionDidOpenWithError(MVClient& client, const std::optional<Error>& error) override;
    void clientSessionDidCloseWithError(MVClient&, const std::optional<Error>&) override {}
    void clientDidReceiveResponse(MVClient& client, const std::shared_ptr<NSHTTPMessage>& response,
                                  const std::shared_ptr<NSHTTPMessage>& request) override;
    void clientDidDisconnect(MVClient& client) override;

    // "http://HOST:PORT/device2device/uploadpalette/NAME" with the name percent-encoded; a
    // numeric IPv6 host goes in brackets.
    static std::string uploadURL(const std::string& host, uint16_t port, const std::string& paletteName);

private:
    void endTransaction();
    void removeLater();

    std::shared_ptr<MVClient> client_;
    std::shared_ptr<MVServerBrowser> browser_;
    std::shared_ptr<CLUserLibrary> library_;
    std::shared_ptr<UIView> tableSectionView_;
    std::shared_ptr<UIAlertView> serverListAlert_;
    std::shared_ptr<UIActivityIndicatorView> largeIndicator_;
    // The names the list shows, taken when it reloads: the browser's names can change before it
    // reports the change, and a tapped row must be the device it shows.
    std::vector<std::string> listedNames_;
    // Set once an end (completed, failed) was reached, so that a late disconnect or reply of the
    // finished exchange ends nothing twice.
    bool ended_ = false;
    // Between the upload's send and its reply: a lost connection then is a failure.
    bool awaitingReply_ = false;
};

}  // namespace mv
