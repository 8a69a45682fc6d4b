/*
 * Publishes a service through the shared Avahi client and resolves a service's addresses, telling
 * a delegate how each went. Publishing fills and commits an entry group once the client runs;
 * client state changes and name collisions lead back to the same registration step. Resolving
 * starts a resolver for each known instance and gathers addresses as callbacks arrive. Both halves
 * share the name, port and TXT data: a collision rewrites the name, a resolved answer overwrites
 * the other two. Avahi holds a raw pointer to the object, so the destructor stops both halves.
 */
#include "platform/network/NetService.h"

#include <cstring>

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include "platform/foundation/Log.h"
#include "platform/network/AvahiConnection.h"
#include "platform/network/TXTRecord.h"

namespace mv {

namespace {

// Avahi writes types and domains without the final dot.
std::string withoutFinalDot(const std::string& text) {
    // Only one dot goes: "_http._tcp." becomes "_http._tcp", and empty text stays empty.
    return !text.empty() && text.back() == '.' ? text.substr(0, text.size() - 1) : text;
}

Value::Dictionary errorDictionary(int avahiError) {
    return {{kNetServicesErrorCode, Value(avahiError)}, {kNetServicesErrorDomain, Value(avahi_strerror(avahiError))}};
}

// Avahi gives address bytes in network order, so they are copied unchanged, while the port is in
// host order and needs htons. Any protocol other than IPv4 is treated as IPv6.
SocketAddress socketAddress(const AvahiAddress& address, uint16_t port, AvahiIfIndex interface) {
    SocketAddress result;
    if (address.proto == AVAHI_PROTO_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&result.storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = address.data.ipv4.address;
        result.length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        std::memcpy(&in6->sin6_addr, address.data.ipv6.address, sizeof in6->sin6_addr);
        // A link-local address is reachable only through the interface it was seen on.
        if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) in6->sin6_scope_id = static_cast<uint32_t>(interface);
        result.length = sizeof(sockaddr_in6);
    }
    return result;
}

}  // namespace

NetService::NetService(std::string domain, std::string type, std::string name, int port)
    : domain_(std::move(domain)), type_(std::move(type)), name_(std::move(name)), port_(port) {}

NetService::~NetService() {
    stopPublishing();
    stopResolving();
}

// The data is always kept. With no entries registered there is nothing to update, and
// registerGroup picks up the stored data later; otherwise the published record is changed in place
// and the result tells whether Avahi accepted it.
bool NetService::setTXTRecordData(const Data& data) {
    TXT_ = data;
    if (group_ == nullptr || avahi_entry_group_is_empty(group_)) return true;
    AvahiStringList* list = avahiStringListFromTXTRecordData(TXT_);
    // The strings made by withoutFinalDot are temporaries that last until this call ends, so their
    // pointers must not be kept. A null domain selects Avahi's default one.
    const int status = avahi_entry_group_update_service_txt_strlst(
        group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(),
        withoutFinalDot(type_).c_str(), domain_.empty() ? nullptr : withoutFinalDot(domain_).c_str(), list);
    avahi_string_list_free(list);
    return status == AVAHI_OK;
}

// ---- Publishing

void NetService::publish() {
    // Stays set after a failure too, so another attempt through here needs stopPublishing first.
    if (publishing_) return;
    publishing_ = true;
    AvahiConnection& connection = AvahiConnection::shared();
    std::weak_ptr<NetService> weak = weak_from_this();
    // The listener holds a weak pointer, so being registered does not keep the service alive.
    stateListener_ = connection.addStateListener([weak](AvahiClientState state) {
        if (auto self = weak.lock()) self->clientStateChanged(state);
    });
    // If the client is not running yet, clientStateChanged registers when it is. Should both
    // happen, the second call finds a group with entries and does nothing.
    if (connection.isRunning()) registerGroup();
}

void NetService::clientStateChanged(AvahiClientState state) {
    if (!publishing_) return;
    if (state == AVAHI_CLIENT_S_RUNNING) {
        registerGroup();
    } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
        // The host name changes: withdraw, and register again once the daemon runs.
        if (group_ != nullptr) avahi_entry_group_reset(group_);
    } else if (state == AVAHI_CLIENT_FAILURE) {
        group_ = nullptr;  // freed with the client
        reportPublishError(AvahiConnection::shared().lastError());
    }
}

void NetService::registerGroup() {
    AvahiClient* client = AvahiConnection::shared().client();
    // The group is created once and reused after a reset. Its callback may run before this
    // assignment, which is why groupCallback sets group_ itself.
    if (group_ == nullptr) group_ = avahi_entry_group_new(client, &NetService::groupCallback, this);
    if (group_ == nullptr) {
        reportPublishError(avahi_client_errno(client));
        return;
    }
    // Entries mean the service is already registered; adding it again would collide with itself.
    if (!avahi_entry_group_is_empty(group_)) return;
    // Repeats only for a name the daemon already knows: "Printer" is retried as "Printer #2", then
    // "Printer #3". The new name is stored in name_, so later registrations and updates use it.
    // The TXT list is rebuilt on each turn because it is freed after the call.
    for (;;) {
        AvahiStringList* list = avahiStringListFromTXTRecordData(TXT_);
        int status = avahi_entry_group_add_service_strlst(
            group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(),
            withoutFinalDot(type_).c_str(), domain_.empty() ? nullptr : withoutFinalDot(domain_).c_str(), nullptr,
            static_cast<uint16_t>(port_), list);
        avahi_string_list_free(list);
        if (status == AVAHI_ERR_COLLISION) {
            char* alternative = avahi_alternative_service_name(name_.c_str());
            name_ = alternative;
            avahi_free(alternative);
            continue;
        }
        // The commit runs only if adding succeeded, and status then holds the error of whichever
        // step failed.
        if (status != AVAHI_OK || (status = avahi_entry_group_commit(group_)) != AVAHI_OK) {
            reportPublishError(status);
            avahi_entry_group_reset(group_);
        }
        return;
    }
}

void NetService::groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
    auto* self = static_cast<NetService*>(userdata);
    if (self->group_ == nullptr) self->group_ = group;  // called from inside avahi_entry_group_new
    // Keeps the object alive while the delegate runs, as the delegate may drop the last other
    // reference.
    auto keep = self->shared_from_this();
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
        if (auto delegate = self->delegate()) delegate->netServiceDidPublish(keep);
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        // Another service has the name: take the next alternative, as the platform's renaming does.
        char* alternative = avahi_alternative_service_name(self->name_.c_str());
        self->name_ = alternative;
        avahi_free(alternative);
        // This collision was found on the network after the commit, so the group still has
        // entries. It must be emptied first, or registerGroup would return without using the new
        // name.
        avahi_entry_group_reset(group);
        self->registerGroup();
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
        self->reportPublishError(avahi_client_errno(avahi_entry_group_get_client(group)));
    }
}

void NetService::reportPublishError(int error) {
    logSystemf("Publishing the service \"%s\" failed: %s", name_.c_str(), avahi_strerror(error));
    if (auto delegate = this->delegate()) delegate->netServiceDidNotPublish(shared_from_this(), errorDictionary(error));
}

void NetService::stopPublishing() {
    // An id of 0 means no listener, so stopping twice or without publishing does nothing here.
    if (stateListener_ != 0) AvahiConnection::shared().removeStateListener(stateListener_);
    stateListener_ = 0;
    // After a client failure the group has gone with the client and must not be freed a second
    // time.
    if (group_ != nullptr && AvahiConnection::shared().state() != AVAHI_CLIENT_FAILURE) avahi_entry_group_free(group_);
    group_ = nullptr;
    publishing_ = false;
}

// ---- Resolving

void NetService::resolveWithTimeout(TimeInterval) {
    // Ends an earlier round first, so its resolvers and failure count do not mix with this one's.
    stopResolving();
    addresses_.clear();
    AvahiClient* client = AvahiConnection::shared().client();
    std::vector<Instance> where = instances_;
    // With no known instance, a single resolver looks on any interface and protocol.
    if (where.empty()) where.push_back({AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC});
    for (const Instance& instance : where) {
        AvahiServiceResolver* resolver =
            client == nullptr ? nullptr
                              : avahi_service_resolver_new(client, instance.interface, instance.protocol, name_.c_str(),
                                                           withoutFinalDot(type_).c_str(),
                                                           domain_.empty() ? nullptr : withoutFinalDot(domain_).c_str(),
                                                           AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                                                           &NetService::resolverCallback, this);
        if (resolver != nullptr) resolvers_.push_back(resolver);
    }
    // One resolver that could be created is enough to go on; an error is reported here only if
    // there is none.
    if (resolvers_.empty()) reportResolveError(client == nullptr ? AVAHI_ERR_NO_DAEMON : avahi_client_errno(client));
}

void NetService::resolverCallback(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                                  const char*, const char*, const char*, const char*, const AvahiAddress* address,
                                  uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<NetService*>(userdata);
    auto keep = self->shared_from_this();
    // Each answer adds an address and calls the delegate, so one resolve may report several times.
    // With two resolvers, a first failure counts 1 of 2 and stays silent; a second makes 2 of 2
    // and is reported if no address came.
    if (event == AVAHI_RESOLVER_FOUND && address != nullptr) {
        // The latest answer wins for port and TXT data, while addresses accumulate.
        self->port_ = port;
        self->TXT_ = TXTRecordDataFromAvahiStringList(txt);
        self->addresses_.push_back(socketAddress(*address, port, interface));
        if (auto delegate = self->delegate()) delegate->netServiceDidResolveAddress(keep);
        return;
    }
    // The service is unresolved only when every instance failed.
    if (++self->failedResolvers_ >= self->resolvers_.size() && self->addresses_.empty())
        self->reportResolveError(avahi_client_errno(AvahiConnection::shared().client()));
}

void NetService::reportResolveError(int error) {
    if (auto delegate = this->delegate()) delegate->netServiceDidNotResolve(shared_from_this(), errorDictionary(error));
}

void NetService::stopResolving() {
    if (AvahiConnection::shared().state() != AVAHI_CLIENT_FAILURE)
        for (AvahiServiceResolver* resolver : resolvers_) avahi_service_resolver_free(resolver);
    // The failure count is compared with the number of resolvers, so both are cleared together.
    // Addresses already found stay until the next resolve.
    resolvers_.clear();
    failedResolvers_ = 0;
}

void NetService::stop() {
    stopPublishing();
    stopResolving();
}

}  // namespace mv
