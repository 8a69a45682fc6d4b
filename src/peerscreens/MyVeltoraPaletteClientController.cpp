/*
 * Sends a palette library to another device that the user picks from a list inside an alert.
 * Control passes from beginTransactionForLibrary to the row tap, the resolved service, the opened
 * session and the upload's reply, each step started by the callback of the one before. The
 * browser, client, table and alert get weak pointers, so the static list of controllers keeps the
 * object alive until removeLater takes it out. ended_ marks the transaction as over and turns late
 * callbacks away. The device's own server is stopped meanwhile and run again at each end.
 */
#include "peerscreens/MyVeltoraPaletteClientController.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "devicelink/HTTPURL.h"
#include "devicelink/MVServer.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/graphics/Image.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "shell/FourCharacterTag.h"

#include <algorithm>

namespace mv {

namespace {

constexpr const char* kListTitle = "   Choose a Device";
constexpr const char* kListMessage = "\n\n\n\n\n";
constexpr const char* kServiceCellIdentifier = "service";
const int kSmallIndicatorTag = fourCharacterTag("actv");

// The device list's alert, with the list and the indicators laid over the space that the line
// breaks of its message keep free.
class ServerListAlertView : public UIAlertView {
public:
    using UIAlertView::UIAlertView;
    // Frames of views added here are in the coordinates of the alert's box, not of the screen.
    void addContentSubview(std::shared_ptr<UIView> view) { box()->addSubview(std::move(view)); }
};

// Holds the strong references that keep running transactions alive; callers of
// beginTransactionForLibrary need not keep the controller.
std::vector<std::shared_ptr<MyVeltoraPaletteClientController>>& controllers() {
    static std::vector<std::shared_ptr<MyVeltoraPaletteClientController>> list;
    return list;
}

void runMainServer() {
    if (auto server = MVServer::mainServer()) server->run();
}

// A shading image over the list's top or bottom edge, at the list's width.
std::shared_ptr<UIImageView> shading(const char* imageName, float y) {
    auto view = std::make_shared<UIImageView>(UIImage::imageNamed(imageName));
    // Sizing to the image first supplies the height that the next line keeps while it forces the
    // width to 260.
    view->sizeToFit();
    view->setFrame(CGRectMake(0, y, 260, view->frame().size.height));
    return view;
}

}  // namespace

// Takes down what may outlast the controller: an alert still up, browsing, resolving, and the
// delayed removal. Index -1 stands for no button.
MyVeltoraPaletteClientController::~MyVeltoraPaletteClientController() {
    if (serverListAlert_ && serverListAlert_->isVisible()) serverListAlert_->dismissWithClickedButtonIndex(-1, false);
    if (serverListAlert_) serverListAlert_->setDelegate({});
    if (browser_) {
        browser_->setDelegate({});
        browser_->setResolvingDelegate({});
        browser_->stopBrowsing();
        browser_->stopResolvingServices();
    }
    if (client_) client_->setDelegate({});
    RunLoop::main().cancelPreviousPerformRequests(this);
}

const std::vector<std::shared_ptr<MyVeltoraPaletteClientController>>& MyVeltoraPaletteClientController::liveControllers() {
    return controllers();
}

// May drop the last listed reference. The caller's own shared pointer keeps the controller alive
// until the erase has returned.
void MyVeltoraPaletteClientController::_remove(const std::shared_ptr<MyVeltoraPaletteClientController>& controller) {
    std::erase(controllers(), controller);
}

// A palette named "Sea/Sky" gives the path "/device2device/uploadpalette/Sea%2FSky", so the name
// stays one path component.
std::string MyVeltoraPaletteClientController::uploadURL(const std::string& host, uint16_t port,
                                                        const std::string& paletteName) {
    // Every "/" and "%" of the name is escaped, so the receiver splits the path where we did.
    return HTTPURLWithHost(host, port, "/device2device/uploadpalette/" + URLEncodedString(paletteName));
}

void MyVeltoraPaletteClientController::beginTransactionForLibrary(const std::shared_ptr<CLUserLibrary>& library) {
    // browser_ is set further down and not cleared by any end, so a controller serves one
    // transaction and a second call returns here.
    if (browser_) return;
    auto self = shared_from_this();
    // The search keeps a controller from being listed twice.
    if (std::find(controllers().begin(), controllers().end(), self) == controllers().end()) {
        controllers().push_back(self);
    }
    library_ = library;
    ended_ = false;

    auto alert = std::make_shared<ServerListAlertView>(kListTitle, kListMessage, weak_from_this(), "Cancel");
    serverListAlert_ = alert;
    auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White);
    indicator->setHidesWhenStopped(false);
    indicator->sizeToFit();
    indicator->setTag(kSmallIndicatorTag);
    indicator->startAnimating();
    indicator->setFrame(CGRectMake(50, 17, indicator->frame().size.width, indicator->frame().size.height));
    alert->addContentSubview(indicator);

    tableSectionView_ = std::make_shared<UIView>(CGRectMake(12, 50, 260, 104));
    tableSectionView_->setOpaque(false);
    tableSectionView_->setBackgroundColor(UIColor::clearColor());
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 260, 104), UITableViewStyle::Plain);
    // At 40 points a row, the 104 points of height show two rows and 24 points of a third.
    table->setRowHeight(40);
    table->setTag(kServiceTableTag);
    table->setDataSource(weak_from_this());
    table->setDelegate(weak_from_this());
    tableSectionView_->addSubview(table);
    // Added after the table, so the shadings lie over its rows.
    tableSectionView_->addSubview(shading("UIAlertTableTop.png", 0));
    tableSectionView_->addSubview(shading("UIAlertTableBottom.png", 100));
    alert->addContentSubview(tableSectionView_);

    // Stopped for the length of the transaction; endTransaction and the Cancel button run it
    // again, so any new way to end must do so too.
    if (auto server = MVServer::mainServer()) server->stop();
    serverListAlert_->show();

    // Browsing starts last, because its callbacks use the alert and the table built above, and
    // both delegates have to be set before the first one arrives.
    browser_ = std::make_shared<MVServerBrowser>();
    browser_->setDelegate(weak_from_this());
    browser_->setResolvingDelegate(weak_from_this());
    browser_->startBrowsing();
}

// ---- The device list

int64_t MyVeltoraPaletteClientController::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(listedNames_.size());
}

std::shared_ptr<UITableViewCell> MyVeltoraPaletteClientController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                         IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kServiceCellIdentifier);
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, kServiceCellIdentifier);
    const size_t row = size_t(indexPath.row());
    // An index past the end gives an empty cell instead of reading outside the vector.
    cell->textLabel()->setText(row < listedNames_.size() ? listedNames_[row] : std::string());
    return cell;
}

void MyVeltoraPaletteClientController::didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) {
    // A touch that began on the list can end after the transaction failed and took the list
    // down: there is nothing left to choose for.
    if (ended_ || !serverListAlert_ || !browser_ || size_t(indexPath.row()) >= listedNames_.size()) return;
    // Copied, since a change of services replaces listedNames_ while the name is still needed
    // below.
    const std::string name = listedNames_[size_t(indexPath.row())];
    auto self = shared_from_this();

    // Browsing and any earlier resolution stop before the chosen name is resolved, so one device
    // is pursued at a time.
    browser_->stopBrowsing();
    browser_->stopResolvingServices();
    browser_->resolveServiceNamed(name);

    // May already be gone, as the end of the search removes it too.
    if (UIView* small = serverListAlert_->viewWithTag(kSmallIndicatorTag)) small->removeFromSuperview();
    largeIndicator_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    const CGSize size = largeIndicator_->frame().size;
    // Centres the indicator over the list, whose left edge is at 12: a width of 36 gives (260 -
    // 36) / 2 + 12 = 124.
    largeIndicator_->setFrame(CGRectMake((260 - size.width) / 2 + 12, 60, size.width, size.height));
    largeIndicator_->setAlpha(0);
    largeIndicator_->startAnimating();
    // The cast holds because beginTransactionForLibrary puts nothing but a ServerListAlertView
    // into serverListAlert_.
    static_cast<ServerListAlertView&>(*serverListAlert_).addContentSubview(largeIndicator_);

    serverListAlert_->setTitle("Initiating transfer");
    serverListAlert_->setMessage("\n\nResolving " + name + "...");

    std::weak_ptr<MyVeltoraPaletteClientController> weak = self;
    // The completion runs after the fade, when the transaction may have ended, so it holds the
    // controller weakly. It resets tableSectionView_, after which serverBrowserServicesDidChange
    // ignores further changes of the list.
    UIView::animateWithDuration(
        0.2,
        [this] {
            tableSectionView_->setAlpha(0);
            largeIndicator_->setAlpha(1);
        },
        [weak](bool) {
            auto controller = weak.lock();
            if (!controller || !controller->tableSectionView_) return;
            controller->tableSectionView_->removeFromSuperview();
            controller->tableSectionView_.reset();
        });
    tableView.deselectRowAtIndexPath(indexPath, true);
}

// ---- Browsing and resolving

void MyVeltoraPaletteClientController::serverBrowserServicesDidChange(MVServerBrowser& browser) {
    if (!tableSectionView_) return;
    // The names are replaced and the table reloaded together, so the row count and the cells come
    // from the same list.
    listedNames_ = browser.serviceNames();
    if (auto* table = dynamic_cast<UITableView*>(tableSectionView_->viewWithTag(kServiceTableTag))) table->reloadData();
}

void MyVeltoraPaletteClientController::serverBrowserDidFinishSearchingForServices(MVServerBrowser&) {
    if (!serverListAlert_) return;
    if (UIView* small = serverListAlert_->viewWithTag(kSmallIndicatorTag)) small->removeFromSuperview();
}

// Failures to search, to resolve or to open a session pass no error on, so the user sees the
// "Sharing Error" title without further text.
void MyVeltoraPaletteClientController::serverBrowserDidNotSearchForServices(MVServerBrowser&, const Value::Dictionary&) {
    transferFailedWithError(std::nullopt);
}

void MyVeltoraPaletteClientController::serverBrowserDidResolveServiceNamed(MVServerBrowser& browser,
                                                                           const std::string& name) {
    if (ended_ || !serverListAlert_) return;
    serverListAlert_->setTitle("Sharing palette");
    serverListAlert_->setMessage("\n\nSending palette to " + name + "...");
    // The client reports back through the weak pointer. Null means there is no connection to be
    // had, and the transaction ends as failed.
    client_ = browser.connectedClientForServiceNamed(name, weak_from_this());
    if (!client_) {
        transferFailedWithError(std::nullopt);
        return;
    }
    client_->openSession();
}

void MyVeltoraPaletteClientController::serverBrowserDidNotResolveServiceNamed(MVServerBrowser&, const std::string&) {
    transferFailedWithError(std::nullopt);
}

// ---- The upload

void MyVeltoraPaletteClientController::clientSessionDidOpenWithError(MVClient& client, const std::optional<Error>& error) {
    if (ended_) return;
    if (error || !library_) {
        transferFailedWithError(std::nullopt);
        return;
    }
    // The extraction image is encoded for this archive alone. The flag is switched back at once,
    // so archives made of the same library afterwards do not take it along.
    library_->setEncodeExtractionImage(true);
    Data body = KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(library_));
    library_->setEncodeExtractionImage(false);

    auto request = NSHTTPMessage::requestWithMethod(
        "POST", uploadURL(client.connectedHost(), client.connectedPort(), library_->name()), "HTTP/1.1");
    request->setValue(MVServer::defaultLocalName(), "x-myveltora-src-device-name");
    // The length has to be read before the body is moved into the request on the next line.
    request->setValue(std::to_string(body.size()), "Content-Length");
    request->setBody(std::move(body));
    // False means the request was not sent; no reply would follow, so the failure is reported
    // here.
    awaitingReply_ = client.sendRequest(request);
    if (!awaitingReply_) transferFailedWithError(std::nullopt);
}

void MyVeltoraPaletteClientController::clientDidReceiveResponse(MVClient&, const std::shared_ptr<NSHTTPMessage>& response,
                                                                const std::shared_ptr<NSHTTPMessage>&) {
    if (ended_) return;
    awaitingReply_ = false;
    // 200 ends quietly, and 507 tells the user that the other device could not store the palette.
    // Any other status counts as a plain failure.
    if (response->responseStatusCode() == 200) {
        transferCompleted();
    } else if (response->responseStatusCode() == 507) {
        transferFailedWithError(Error::withDescription(kMVClientErrorDomain, 507,
                                                       "The other device could not store the palette: its disk is "
                                                       "full or cannot be written. The palette was not delivered."));
    } else {
        transferFailedWithError(std::nullopt);
    }
}

void MyVeltoraPaletteClientController::clientDidDisconnect(MVClient&) {
    // A connection lost before the reply would otherwise leave the alert up for good.
    if (ended_ || !serverListAlert_) return;
    awaitingReply_ = false;
    transferFailedWithError(std::nullopt);
}

// ---- The ends

void MyVeltoraPaletteClientController::endTransaction() {
    ended_ = true;
    if (serverListAlert_) {
        serverListAlert_->setDelegate({});
        serverListAlert_->dismissWithClickedButtonIndex(-1, true);
        serverListAlert_.reset();
    }
    runMainServer();
}

// An end can be reached from inside a callback of the browser or client that this controller owns.
// Removing it from the list after a delay keeps them from being destroyed during their own call.
// The request is registered under this, which lets the destructor cancel it.
void MyVeltoraPaletteClientController::removeLater() {
    std::weak_ptr<MyVeltoraPaletteClientController> weak = weak_from_this();
    RunLoop::main().performAfterDelay(
        this, "_remove:",
        [weak] {
            if (auto controller = weak.lock()) _remove(controller);
        },
        kReleaseDelay);
}

void MyVeltoraPaletteClientController::transferCompleted() {
    if (ended_) return;
    auto self = shared_from_this();
    endTransaction();
    removeLater();
}

// The first failure wins: ended_ turns later ones away, so one error alert appears at most. That
// alert has no delegate and does not depend on the controller, which is released shortly after.
void MyVeltoraPaletteClientController::transferFailedWithError(const std::optional<Error>& error) {
    if (ended_) return;
    auto self = shared_from_this();
    endTransaction();
    auto failure = std::make_shared<UIAlertView>("Sharing Error", error ? error->localizedDescription() : std::string(),
                                                 std::weak_ptr<UIAlertViewDelegate>{}, "OK");
    failure->show();
    removeLater();
}

// The button index is not looked at, because "Cancel" is the one button the list alert is given.
// The alert is being closed by the tap itself, so its pointer is dropped without a dismissal,
// unlike in endTransaction.
void MyVeltoraPaletteClientController::alertViewClickedButtonAtIndex(UIAlertView&, int) {
    auto self = shared_from_this();
    runMainServer();
    serverListAlert_.reset();
    // Released shortly after, like the other ends, rather than browsing on until the process ends.
    ended_ = true;
    transferCancelled();
}

void MyVeltoraPaletteClientController::transferCancelled() { removeLater(); }

}  // namespace mv
