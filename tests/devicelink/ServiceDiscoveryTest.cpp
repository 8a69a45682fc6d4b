// Publishing, browsing and resolving through the real Avahi daemon (started by start-services).
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/network/NetService.h"
#include "platform/network/NetServiceBrowser.h"
#include "platform/network/TXTRecord.h"
#include "RunLoopSpin.h"

using namespace mv;

namespace {

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

// One recorder is delegate to the browser, the published service and the found one. The two flags
// do not tell which service raised them, and resolved has to be cleared by hand before another
// resolve can be awaited. Finds are kept by name, so a later one of the same name replaces the
// earlier.
struct BrowserRecorder : NetServiceBrowserDelegate, NetServiceDelegate {
    std::map<std::string, std::shared_ptr<NetService>> found;
    std::vector<std::string> removed;
    bool resolved = false;
    bool published = false;
    void netServiceBrowserDidFindService(NetServiceBrowser&, const std::shared_ptr<NetService>& s, bool) override {
        found[s->name()] = s;
    }
    void netServiceBrowserDidRemoveService(NetServiceBrowser&, const std::shared_ptr<NetService>& s, bool) override {
        removed.push_back(s->name());
    }
    void netServiceDidResolveAddress(const std::shared_ptr<NetService>&) override { resolved = true; }
    void netServiceDidPublish(const std::shared_ptr<NetService>&) override { published = true; }
};

}  // namespace

TEST(TXTRecord, EncodesDecodesAndCutsLongEntriesAtCharacterBoundaries) {
    // The whole entry is 257 bytes, but a TXT entry's length is a single byte, at most 255. The
    // first 254 bytes end before the ü, so the cut falls there and 244 letters remain, with no
    // half character.
    const std::string longName = std::string(244, 'a') + "üx";  // "LocalName=" + 247 bytes: ü straddles byte 255
    const Data record = dataFromTXTRecordDictionary({{"APIVersion", bytes("1.0.1")}, {"LocalName", bytes(longName)}});
    const TXTRecordDictionary back = dictionaryFromTXTRecordData(record);
    EXPECT_EQ(back.at("APIVersion"), bytes("1.0.1"));
    EXPECT_EQ(back.at("LocalName"), bytes(std::string(244, 'a')));

    // A length running past the end keeps the entries before it; a bare key has an empty value.
    const Data broken = {3, 'a', '=', '1', 1, 'k', 9, 'x', '='};
    // The 3 covers a=1 and the 1 covers k, but the 9 promises nine bytes where two are left, so x
    // is dropped.
    const TXTRecordDictionary partial = dictionaryFromTXTRecordData(broken);
    EXPECT_EQ(partial.size(), 2u);
    EXPECT_EQ(partial.at("a"), bytes("1"));
    EXPECT_TRUE(partial.at("k").empty());
}

TEST(ServiceDiscovery, PublishedServiceIsFoundResolvedAndRemoved) {
    const std::string name = "mvtest-discovery-" + std::to_string(getpid());
    auto recorder = std::make_shared<BrowserRecorder>();
    auto published = std::make_shared<NetService>("", "_divuzeraderir._tcp.", name, 4321);
    published->setDelegate(recorder);
    published->setTXTRecordData(dataFromTXTRecordDictionary({{"controllers", bytes("session")}}));
    published->publish();

    NetServiceBrowser browser;
    browser.setDelegate(recorder);
    browser.searchForServicesOfType("_divuzeraderir._tcp.", "");
    // The find and the publish confirmation may come in either order, so both are awaited. Without
    // the find, at(name) below would throw.
    ASSERT_TRUE(spinUntil([&] { return recorder->found.count(name) == 1 && recorder->published; }, 10));
    auto service = recorder->found.at(name);
    EXPECT_EQ(service->domain(), "local.");
    EXPECT_EQ(service->type(), "_divuzeraderir._tcp.");

    service->setDelegate(recorder);
    service->resolveWithTimeout(-1);
    ASSERT_TRUE(spinUntil([&] { return recorder->resolved; }, 10));
    EXPECT_EQ(service->port(), 4321);
    ASSERT_FALSE(service->addresses().empty());
    EXPECT_EQ(service->addresses().front().port(), 4321);
    EXPECT_EQ(dictionaryFromTXTRecordData(service->TXTRecordData()).at("controllers"), bytes("session"));

    // A new record while published reaches the browsing side.
    published->setTXTRecordData(dataFromTXTRecordDictionary({{"controllers", bytes("session,probe")}}));
    // The condition also drives the retries. While the old record comes back, it clears the flag
    // and resolves again, then waits for that answer before looking once more. Clearing comes
    // first so that an answer arriving during the call is not lost. A missing key reads as empty
    // through the brackets and only means another round.
    EXPECT_TRUE(spinUntil([&] {
        if (!recorder->resolved) return false;
        if (dictionaryFromTXTRecordData(service->TXTRecordData())["controllers"] == bytes("session,probe")) return true;
        recorder->resolved = false;
        service->resolveWithTimeout(-1);
        return false;
    }, 10));

    published->stop();
    // Removals are appended, never merged, so the count also shows whether the name was reported
    // gone more than once by the time it is checked.
    auto removed = [&] { return std::count(recorder->removed.begin(), recorder->removed.end(), name) == 1; };
    EXPECT_TRUE(spinUntil(removed, 10));
}
