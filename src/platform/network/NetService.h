#pragma once
// One DNS-SD service over Avahi: published by this process, or found by a NetServiceBrowser and
// resolved to its addresses and TXT record. Main run loop only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/network/SocketAddress.h"

#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>

namespace mv {

class NetService;

// Keys of the error dictionaries given to delegates.
inline constexpr const char* kNetServicesErrorCode = "NSNetServicesErrorCode";
inline constexpr const char* kNetServicesErrorDomain = "NSNetServicesErrorDomain";

class NetServiceDelegate {
public:
    virtual ~NetServiceDelegate() = default;
    virtual void netServiceDidPublish(const std::shared_ptr<NetService>& /*service*/) {}
    virtual void netServiceDidNotPublish(const std::shared_ptr<NetService>& /*service*/,
                                         const Value::Dictionary& /*error*/) {}
    virtual void netServiceDidResolveAddress(const std::shared_ptr<NetService>& /*service*/) {}
    virtual void netServiceDidNotResolve(const std::shared_ptr<NetService>& /*service*/,
                                         const Value::Dictionary& /*error*/) {}
};

class NetService : public std::enable_shared_from_this<NetService> {
public:
    // Domain "" is the default domain; the type is written like "_http._tcp.".
    NetService(std::string domain, std::string type, std::string name, int port = -1);
    ~NetService();
    NetService(const NetService&) = delete;
    NetService& operator=(const NetService&) = delete;

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    const std::string& domain() const { return domain_; }
    int port() const { return port_; }
    void setDelegate(std::weak_ptr<NetServiceDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NetServiceDelegate> delegate() const { return delegate_.lock(); }

    // Sets the record to publish (and updates it while published); the record read by resolution.
    bool setTXTRecordData(const Data& data);
    const Data& TXTRecordData() const { return TXT_; }

    // Publishes under the name; a name taken on the network is replaced by an alternative.
    void publish();
    // Resolves addresses and TXT record; a negative time-out means the daemon's own.
    void resolveWithTimeout(TimeInterval timeout);
    // Ends publishing or resolving.
    void stop();
    // The resolved addresses (with the service's port), in the order they came.
    const std::vector<SocketAddress>& addresses() const { return addresses_; }

private:
    friend class NetServiceBrowser;
    struct Instance {
        int interface;
        int protocol;
        bool operator==(const Instance&) const = default;
    };

    void registerGroup();
    void clientStateChanged(AvahiClientState state);
    static void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata);
    static void resolverCallback(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                                 AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                                 const char* hostName, const AvahiAddress* address, uint16_t port,
                                 AvahiStringList* txt, AvahiLookupResultFlags flags, void* userdata);
    void stopPublishing();
    void stopResolving();
    void reportPublishError(int error);
    void reportResolveError(int error);

    std::string domain_, type_, name_;
    int port_;
    std::weak_ptr<NetServiceDelegate> delegate_;
    Data TXT_;
    std::vector<SocketAddress> addresses_;
    std::vector<Instance> instances_;  // where a browser saw the service (interface, protocol)
    bool publishing_ = false;
    AvahiEntryGroup* group_ = nullptr;
    std::vector<AvahiServiceResolver*> resolvers_;
    size_t failedResolvers_ = 0;
    uint64_t stateListener_ = 0;
};

}  // namespace mv
