/*
 * Declares a browser and the two delegate interfaces it reports to, one for the search and one for
 * resolving. A caller starts a search, waits for found services, resolves one by name and, once
 * told that it resolved, asks for a connected client. The browser is itself the delegate of the
 * search and of the services it lists, so their events enter through its overrides and update the
 * state that the name lookups read.
 */
#pragma once
// Finds the device-link servers of nearby devices, resolves one, reads its TXT record and opens
// a connection to it. This device's own server is skipped by name, and only the "local." domain
// is listed.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/MVClient.h"
#include "devicelink/MVClientConnectionInfo.h"
#include "platform/network/NetService.h"
#include "platform/network/NetServiceBrowser.h"

namespace mv {

class MVServerBrowser;

// The two per-name calls have empty bodies, so a delegate that redraws its whole list can leave
// them out and rely on serverBrowserServicesDidChange.
class MVServerBrowserDelegate {
public:
    virtual ~MVServerBrowserDelegate() = default;
    virtual void serverBrowserDidBeginSearchingForServices(MVServerBrowser& browser) = 0;
    virtual void serverBrowserServicesDidChange(MVServerBrowser& browser) = 0;
    virtual void serverBrowserDidFinishSearchingForServices(MVServerBrowser& browser) = 0;
    virtual void serverBrowserDidNotSearchForServices(MVServerBrowser& browser, const Value::Dictionary& error) = 0;
    virtual void serverBrowserDidFindServiceNamed(MVServerBrowser& /*browser*/, const std::string& /*name*/) {}
    virtual void serverBrowserDidRemoveServiceNamed(MVServerBrowser& /*browser*/, const std::string& /*name*/) {}
};

// Separate from the search delegate, so that a different object can follow a resolve. For a known
// name the begin call precedes the result; for an unknown one
// serverBrowserDidNotResolveServiceNamed comes alone.
class MVServerBrowserResolvingDelegate {
public:
    virtual ~MVServerBrowserResolvingDelegate() = default;
    virtual void serverBrowserDidDidBeginResolvingServiceNamed(MVServerBrowser& browser, const std::string& name) = 0;
    virtual void serverBrowserDidResolveServiceNamed(MVServerBrowser& browser, const std::string& name) = 0;
    virtual void serverBrowserDidNotResolveServiceNamed(MVServerBrowser& browser, const std::string& name) = 0;
};

// Must be owned by a shared_ptr before browsing starts: it hands out weak_from_this as the
// delegate, which would otherwise be empty.
class MVServerBrowser : public NetServiceBrowserDelegate,
                        public NetServiceDelegate,
                        public std::enable_shared_from_this<MVServerBrowser> {
public:
    // Given anew to each connect attempt, so it is not a bound on the whole address list.
    static constexpr TimeInterval kConnectTimeout = 10.0;

    MVServerBrowser() = default;
    ~MVServerBrowser();

    void startBrowsing();
    void stopBrowsing();
    void stopResolvingServices();
    std::vector<std::string> serviceNames() const;
    std::shared_ptr<NetService> netServiceForServiceNamed(const std::string& name) const;
    void resolveServiceNamed(const std::string& name);

    // Gives nullopt for an unknown service or an empty TXT record; the readers below then return
    // nullopt, an empty list or 0.0.
    std::optional<MVClientConnectionInfo> infoDictionaryForServiceNamed(const std::string& name) const;
    std::optional<std::string> uniqueIdentifierForServiceNamed(const std::string& name) const;
    std::optional<std::string> localNameForServiceNamed(const std::string& name) const;
    std::optional<std::string> platformForServiceNamed(const std::string& name) const;
    std::optional<std::string> MACAddressForServiceNamed(const std::string& name) const;
    double APIVersionForServiceNamed(const std::string& name) const;
    std::vector<std::string> controllersForServiceNamed(const std::string& name) const;
    std::optional<std::string> applicationNameForServiceNamed(const std::string& name) const;
    std::optional<std::string> displayProfileNameForServiceNamed(const std::string& name) const;
    std::optional<Date> displayProfileDateForServiceNamed(const std::string& name) const;

    // A client connecting to the first resolved address that a connect starts to; none for an
    // unknown or unresolved service.
    std::shared_ptr<MVClient> connectedClientForServiceNamed(const std::string& name,
                                                             std::weak_ptr<MVClientDelegate> delegate = {});

    bool isBrowsing() const { return isBrowsing_; }
    // Both delegates are held weakly: the caller keeps them alive, and calls to one that is gone
    // are skipped.
    void setDelegate(std::weak_ptr<MVServerBrowserDelegate> delegate) { delegate_ = std::move(delegate); }
    void setResolvingDelegate(std::weak_ptr<MVServerBrowserResolvingDelegate> delegate) {
        resolvingDelegate_ = std::move(delegate);
    }

    void netServiceBrowserWillSearch(NetServiceBrowser& browser) override;
    void netServiceBrowserDidStopSearch(NetServiceBrowser& browser) override;
    void netServiceBrowserDidNotSearch(NetServiceBrowser& browser, const Value::Dictionary& error) override;
    void netServiceBrowserDidFindService(NetServiceBrowser& browser, const std::shared_ptr<NetService>& service,
                                         bool moreComing) override;
    void netServiceBrowserDidRemoveService(NetServiceBrowser& browser, const std::shared_ptr<NetService>& service,
                                           bool moreComing) override;
    void netServiceDidResolveAddress(const std::shared_ptr<NetService>& service) override;
    void netServiceDidNotResolve(const std::shared_ptr<NetService>& service, const Value::Dictionary& error) override;

private:
    // Defined in the .cpp file, where its callers are, since a private template needs no
    // definition here.
    template <typename T>
    T readInfo(const std::string& name, T (*reader)(const MVClientConnectionInfo&), T absent) const;

    // Null until the first startBrowsing.
    std::unique_ptr<NetServiceBrowser> browser_;
    // Holds the listed services by identity; two may share a name.
    std::vector<std::shared_ptr<NetService>> services_;
    // The latest service found under a name. The map is sorted, so serviceNames comes out in name
    // order.
    std::map<std::string, std::shared_ptr<NetService>> nameServiceMap_;
    // Follows the search events, not the calls to start and stop.
    bool isBrowsing_ = false;
    std::weak_ptr<MVServerBrowserDelegate> delegate_;
    std::weak_ptr<MVServerBrowserResolvingDelegate> resolvingDelegate_;
};

}  // namespace mv
