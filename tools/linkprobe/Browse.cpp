// linkprobe browse SECONDS: prints each device-link server found and resolved within that time,
// one line each: name, host, port and the TXT record's entries, separated by tabs.
#include <cstdio>
#include <memory>
#include <set>

#include "LinkProbe.h"
#include "devicelink/MVServerBrowser.h"

namespace {

// Serves as both delegates, so that a name found is sent straight on to be resolved, and the line
// is printed only from the resolve callback, where an address can be had.
class Printer : public mv::MVServerBrowserDelegate, public mv::MVServerBrowserResolvingDelegate {
public:
    bool failed = false;
    void serverBrowserDidBeginSearchingForServices(mv::MVServerBrowser&) override {}
    void serverBrowserServicesDidChange(mv::MVServerBrowser&) override {}
    void serverBrowserDidFinishSearchingForServices(mv::MVServerBrowser&) override {}
    void serverBrowserDidNotSearchForServices(mv::MVServerBrowser&, const mv::Value::Dictionary& error) override {
        std::fprintf(stderr, "linkprobe: cannot browse: %s\n", mv::Value(error).debugDescription().c_str());
        // Ends the wait in browse() early and turns the exit status to 1.
        failed = true;
    }
    void serverBrowserDidFindServiceNamed(mv::MVServerBrowser& browser, const std::string& name) override {
        browser.resolveServiceNamed(name);
    }
    void serverBrowserDidDidBeginResolvingServiceNamed(mv::MVServerBrowser&, const std::string&) override {}
    void serverBrowserDidResolveServiceNamed(mv::MVServerBrowser& browser, const std::string& name) override {
        auto service = browser.netServiceForServiceNamed(name);
        // The insert comes last on purpose: a resolve that brings no address leaves the name
        // unrecorded, so a later one can still print it, while a repeated resolve prints nothing.
        if (!service || service->addresses().empty() || !printed_.insert(name).second) return;
        const mv::SocketAddress& address = service->addresses().front();
        std::string line = name + "\t" + address.host() + "\t" + std::to_string(address.port()) + "\t";
        // The entries form one field, joined by spaces: a=1 and b=2 give "a=1 b=2". Without a
        // dictionary the field is empty and the line ends in its tab.
        std::string entries;
        for (const auto& [key, value] : browser.infoDictionaryForServiceNamed(name).value_or(mv::MVClientConnectionInfo{}))
            entries += (entries.empty() ? "" : " ") + key + "=" + value;
        std::printf("%s%s\n", line.c_str(), entries.c_str());
        std::fflush(stdout);
    }
    // One unresolved name leaves `failed` alone, so browsing goes on for the others.
    void serverBrowserDidNotResolveServiceNamed(mv::MVServerBrowser&, const std::string& name) override {
        std::fprintf(stderr, "linkprobe: could not resolve %s\n", name.c_str());
    }

private:
    std::set<std::string> printed_;
};

}  // namespace

int browse(double seconds) {
    auto printer = std::make_shared<Printer>();
    auto browser = std::make_shared<mv::MVServerBrowser>();
    browser->setDelegate(printer);
    browser->setResolvingDelegate(printer);
    browser->startBrowsing();
    // Waits on the field itself, by reference, so the callback's write is seen; finding nothing
    // still exits with 0.
    runUntil(printer->failed, seconds);
    browser->stopBrowsing();
    return printer->failed ? 1 : 0;
}
