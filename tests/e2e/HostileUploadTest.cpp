// Hostile peers against the real program's device-link server, found the way a peer finds it:
// palette and CMYK uploads with bodies far past any legal size, bodies of the wrong kind, names
// that try to leave the home folder (../, /, NUL), floods of uploads, and uploads while the user
// is being asked. Nothing may be written outside the home folder, nothing taken without "YES",
// and the program stays up: it answers requests, its window reacts, and a normal upload after the
// attack is offered and taken.
#include "CarriedPhotoArchives.h"
#include "HostilePictures.h"
#include "PaletteUpload.h"
#include "RunningApp.h"

#include "colormodel/palettes/CLUserColor.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/graphics/Image.h"


#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

// A palette as a hostile sender makes it: the uuid of one of the receiver's palettes, and a photo
// carried along under the name of a file the receiver may have.
std::string hostilePaletteArchive(const std::string& name, const std::string& uuid) {
    auto palette = CLUserLibrary::create();
    palette->setName(name);
    palette->setUuid(uuid);
    palette->setExtractionImageRelativePath("photo.jpg");
    return paletteArchiveWithPhoto(palette, 40, 30, Qt::red);
}

// Refused: no reply (the connection closed) or a 4xx/5xx status; never taken (200) nor offered.
bool refused(const std::string& status) {
    return status.empty() || status.starts_with("HTTP/1.1 4") || status.starts_with("HTTP/1.1 5");
}

// Every regular file under `folder` with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        files[fs::relative(it->path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The paths added, removed or changed from `before` to `after`, except changed ones whose bytes
// hold `allowed` (when given).
std::vector<std::string> differences(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after, const std::string& allowed = {}) {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : after)
        if (!before.contains(path) ||
            (before.at(path) != bytes && (allowed.empty() || bytes.find(allowed) == std::string::npos)))
            paths.push_back(path);
    for (const auto& [path, bytes] : before)
        if (!after.contains(path)) paths.push_back(path);
    return paths;
}

// Entries of `root`'s tree that are neither `home` nor under it, nor `marker` itself, in order.
std::vector<std::string> outsideHome(const fs::path& root, const fs::path& home, const fs::path& marker) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path path = it->path();
        if (path == home || path == marker) continue;
        if (path.string().starts_with(home.string() + "/")) {
            it.disable_recursion_pending();
            continue;
        }
        found.push_back(path.string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

size_t shownAlerts(const ViewTree& tree) {
    size_t count = 0;
    for (const auto& view : tree.views) count += view.shown && view.className == "UIAlertView";
    return count;
}

// The palettes, the CMYK sets and everything else the user keeps.
fs::path userData(const RunningApp& app) { return app.home() / "Library" / "Application Support"; }

TEST(EndToEndHostileUploads, NothingLeavesTheHomeNothingIsTakenWithoutYesAndTheProgramStaysUp) {
    const std::string token = "evil-" + std::to_string(::getpid());
    const std::string name = "hostile-" + std::to_string(::getpid());
    {
        // A first run leaves the user's palettes on disk, as the peers find them later.
        RunningApp first(name);
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(first.close());
    }
    RunningApp app(name);
    const fs::path marker = app.home().parent_path() / ("beside-" + app.name());
    fs::create_directories(marker);
    ASSERT_TRUE(app.start(false));
    int found = 0;
    ASSERT_TRUE(waitFor(30, [&] { return (found = advertisedPort(app.name())) != 0; }));
    const auto port = uint16_t(found);
    // Paths to leave the home by: up to the folder beside it, and absolute. Encoded once, a "/"
    // splits the path into arguments; encoded twice, it reaches the name itself.
    const std::string up = "..%252F..%252F..%252F..%252F..%252Fbeside-" + app.name() + "%252F" + token;
    std::string absolute;
    for (const auto& part : marker / token) absolute += part == "/" ? "" : "%252F" + part.string();
    const std::vector<std::string> names = {up, absolute, "..%2F..%2F..%2F..%2F" + token, "..", "%2E%2E",
                                            token + "%2500.db", token + "%00", "%2500", "%252E%252E"};

    // What the user keeps is compared with this after the attack.
    const auto keptBefore = filesUnder(userData(app));
    ASSERT_FALSE(keptBefore.empty());
    // The offer that is up during the flood: a palette with the uuid of the receiver's tenth.
    std::string victim;
    for (const auto& [path, bytes] : keptBefore)
        if (path.starts_with("UserPalettes/") && bytes.find("User Palette 10") != std::string::npos)
            victim = fs::path(path).stem().string();
    ASSERT_FALSE(victim.empty());
    const std::string hostile = hostilePaletteArchive("Mallory's", victim);
    // Beside the home: the marker, and whatever earlier cases of this process left there.
    const auto besideBefore = outsideHome(app.home().parent_path(), app.home(), marker);

    const std::string palette = paletteArchive("Dune");
    const std::string junk(16 * 1024 * 1024, '\x5a');
    registerPaletteCodingClasses();
    const std::string colourRoot =
        bytesOf(KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(std::make_shared<CLUserColor>())));
    const std::string stringRoot = bytesOf(KeyedArchiver::archivedDataWithRootObject(Value(std::string("a palette"))));
    const std::string xmlPlist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>$archiver</key>"
                                 "<string>NSKeyedArchiver</string></dict></plist>";

    {
        SCOPED_TRACE("bodies of the wrong size and kind");
        struct Row {
            std::string what, path, body, fields;
        };
        const std::string sender = "x-myveltora-src-device-name: Mallory\r\n";
        const std::vector<Row> rows = {
            {"a legal length of noise", "/device2device/uploadpalette/Dune", junk, sender},
            {"JSON", "/device2device/uploadpalette/Dune", "{\"name\": \"Dune\", \"colors\": []}",
             sender + "Content-Type: application/json\r\n"},
            {"an XML property list", "/rovudicmyk/uploadpalette/Dune", xmlPlist, sender + "Content-Type: text/xml\r\n"},
            {"an archive of a colour", "/device2device/uploadpalette/Dune", colourRoot, sender},
            {"an archive of a text", "/device2device/uploadpalette/Dune", stringRoot, sender},
            {"half an archive", "/device2device/uploadpalette/Dune", palette.substr(0, palette.size() / 2), sender},
            {"a palette without its sender", "/device2device/uploadpalette/Dune", palette, ""},
            {"a palette as a form", "/device2device/uploadpalette/Dune", "name=Dune&colors=1",
             sender + "Content-Type: application/x-www-form-urlencoded\r\n"},
        };
        // Each from an address of its own: a palette that cannot be read pauses its sender's offers.
        int address = 0;
        const auto nextAddress = [&address] { return "127.0.2." + std::to_string(++address); };
        for (const Row& row : rows) {
            Uploader peer(port, nextAddress().c_str());
            peer.post(row.path, row.body, row.fields);
            const std::string status = peer.status(60);
            EXPECT_TRUE(refused(status)) << row.what << ": " << status;
        }
        // CMYK sets and palettes under names that leave the home or hold a NUL: never offered.
        for (const auto& name : names) {
            for (const std::string& path : {"/rovudicmyk/uploaddata/" + name, "/device2device/uploaddata/" + name}) {
                Uploader peer(port);
                peer.post(path, junk.substr(0, 4096));
                const std::string status = peer.status();
                EXPECT_TRUE(refused(status)) << path << ": " << status;
            }
            Uploader peer(port, nextAddress().c_str());
            peer.post("/device2device/uploadpalette/" + name, "not an archive");
            const std::string status = peer.status();
            EXPECT_TRUE(refused(status)) << name << ": " << status;
        }
    }
    {
        SCOPED_TRACE("heads that announce more than any legal body");
        const std::vector<std::string> lengths = {"17179869184", "18446744073709551615", "99999999999999999999999999", "-1",
                                                  "16777217", "0x1000", "1e9"};
        for (const auto& length : lengths) {
            Uploader peer(port);
            peer.send("POST /device2device/uploadpalette/Big HTTP/1.1\r\nCookie: " + peer.cookie +
                      "\r\nx-myveltora-src-device-name: Mallory\r\nContent-Length: " + length + "\r\n\r\n");
            // What follows is sent as long as the program takes it (it should not take it all).
            const size_t sent = peer.sendWhatGoesThrough(std::string(32 * 1024 * 1024, '\0'), 10);
            const std::string status = peer.status(10);
            EXPECT_TRUE(refused(status)) << length << ": " << status << " after " << sent << " bytes";
        }
        for (const char* framing : {"Transfer-Encoding: chunked\r\n", "Content-Length: 5\r\n"}) {
            Uploader peer(port);
            peer.send(peer.head("/device2device/uploadpalette/Twice", 10, framing) + "0123456789");
            const std::string status = peer.status(10);
            EXPECT_TRUE(refused(status)) << framing << status;
        }
        // A head that never ends, and one line far past any head's length.
        RawPeer noise(port);
        noise.sendWhatGoesThrough(std::string(8 * 1024 * 1024, 'x'), 10);
        EXPECT_TRUE(noise.waitForClose(30));
        Uploader longHead(port);
        longHead.sendWhatGoesThrough("POST /device2device/uploadpalette/" + std::string(4 * 1024 * 1024, 'a') +
                                         " HTTP/1.1\r\n\r\n",
                                     10);
        EXPECT_TRUE(refused(longHead.status(30)));
    }
    ASSERT_EQ(app.process().state(), QProcess::Running);
    EXPECT_EQ(shownAlerts(app.viewTree()), 0u) << app.viewTree().text;

    {
        SCOPED_TRACE("uploads while the user is being asked");
        // A real palette under a name that leaves the home with a NUL in it: offered as it is.
        Uploader asking(port);
        asking.post("/device2device/uploadpalette/" + up + "%2500", hostile);
        ASSERT_TRUE(app.waitForText("Palette Sharing Request", 30)) << app.viewTree().text;
        // A flood meanwhile: palettes, CMYK sets and a calibration, twenty connections at a time;
        // each is answered at once, none asks too.
        std::vector<std::string> statuses;
        for (int round = 0; round < 3; ++round) {
            std::vector<std::unique_ptr<Uploader>> flood;
            for (int i = 0; i < 20; ++i) {
                flood.push_back(std::make_unique<Uploader>(port));
                if (i % 4 == 0)
                    flood.back()->post("/device2device/uploadpalette/Flood" + std::to_string(i), palette);
                else if (i % 4 == 1)
                    flood.back()->post("/rovudicmyk/uploaddata/Flood" + std::to_string(i), junk.substr(0, 1024));
                else if (i % 4 == 2)
                    flood.back()->post("/displaycalibration/begin", "");
                else
                    flood.back()->post("/rovudicmyk/uploadpalette/" + names[size_t(i) % names.size()], palette);
            }
            for (auto& peer : flood) statuses.push_back(peer->status(20));
        }
        // Answered at once (the calibration as while one runs), never taken.
        for (const auto& status : statuses)
            EXPECT_TRUE(status == "HTTP/1.1 304 Not Modified" || status == "HTTP/1.1 400 Bad Request" ||
                        status == "HTTP/1.1 404 Not Found")
                << status;
        const ViewTree during = app.viewTree();
        EXPECT_EQ(shownAlerts(during), 1u) << during.text;
        app.screenshot("hostile-offer");
        ASSERT_TRUE(app.tap("NO")) << during.text;
        EXPECT_EQ(asking.status(), "HTTP/1.1 304 Not Modified");
        EXPECT_TRUE(waitFor(10, [&] { return shownAlerts(app.viewTree()) == 0; })) << app.viewTree().text;
    }
    {
        SCOPED_TRACE("a set that is no database, taken by the user");
        Uploader peer(port, "127.0.0.3");  // the first peer's offers pause after its NO
        peer.post("/rovudicmyk/uploaddata/" + token + ".db", junk.substr(0, 64 * 1024));
        ASSERT_TRUE(app.waitForText("CMYK Sharing Request", 30)) << app.viewTree().text;
        ASSERT_TRUE(app.tap("YES"));
        ASSERT_TRUE(app.waitForText("CMYK Received", 30)) << app.viewTree().text;
        ASSERT_TRUE(app.tap("YES"));
        EXPECT_EQ(peer.status(), "HTTP/1.1 400 Bad Request");
    }

    // Still up, still answering, and nothing kept has changed.
    ASSERT_EQ(app.process().state(), QProcess::Running);
    EXPECT_EQ(differences(keptBefore, filesUnder(userData(app))), std::vector<std::string>{});
    EXPECT_EQ(outsideHome(app.home().parent_path(), app.home(), marker), besideBefore);
    EXPECT_TRUE(fs::is_empty(marker));
    EXPECT_FALSE(fs::exists(fs::path("/tmp") / token));

    // A normal upload is still offered, and taken after "YES".
    Uploader normal(port, "127.0.0.4");
    normal.post("/device2device/uploadpalette/Harbour", paletteArchive("Harbour"));
    const auto offer = app.waitForText("Palette Sharing Request", 30);
    // The peer's answer tells a declined offer (304, with the program's reason in its log) from
    // one never read.
    ASSERT_TRUE(offer) << "the upload was answered \"" << normal.status(1) << "\"\n" << app.viewTree().text;
    ASSERT_TRUE(app.tap("YES"));
    EXPECT_EQ(normal.status(), "HTTP/1.1 200 OK");
    // The window reacts to the user.
    ASSERT_TRUE(app.tap("Actions")) << app.viewTree().text;
    EXPECT_TRUE(app.waitForText("Send to Other Device", 10)) << app.viewTree().text;
    EXPECT_TRUE(app.close());
    // Saved on the way out: the palette taken, and nothing of those declined (no new file, no
    // palette overwritten by one that carried its uuid).
    const auto keptAfter = filesUnder(userData(app));
    EXPECT_TRUE(std::any_of(keptAfter.begin(), keptAfter.end(), [](const auto& file) {
        return file.first.starts_with("UserPalettes/") && file.second.find("Harbour") != std::string::npos;
    }));
    EXPECT_EQ(differences(keptBefore, keptAfter, "Harbour"), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(marker));
    EXPECT_EQ(outsideHome(app.home().parent_path(), app.home(), marker), besideBefore);
}

// Kilobytes the process holds in memory now.
size_t residentKilobytes(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    return 0;
}

// Offers the user is asked about: a peer's overlong texts are cut short and the question is
// shown whole; a palette whose photo decodes to 128 MB is asked about before its photo is read
// (the program holds no such picture while it asks) and its photo is read once it is taken, or
// said to be left out; after NO the same peer's offers are declined at once, while another peer's
// are asked.
TEST(EndToEndHostileUploads, OffersShowTheQuestionWholeReadPhotosOnlyWhenTakenAndPauseAfterNo) {
    RunningApp app("offers-" + std::to_string(::getpid()));
    ASSERT_TRUE(app.start());
    int found = 0;
    ASSERT_TRUE(waitFor(30, [&] { return (found = advertisedPort(app.name())) != 0; }));
    const auto port = uint16_t(found);
    auto palette = CLUserLibrary::create();
    palette->setName("Lagoon");
    const std::string huge = paletteArchiveWithPhoto(palette, 5700, 5700, Qt::darkCyan);  // 130 MB of pixels
    ASSERT_LT(huge.size(), 1024u * 1024);
    const std::string question = ". Do you want to replace your current palette with this new palette?";
    const std::string ellipsis = "\xE2\x80\xA6";

    const size_t before = residentKilobytes(app.pid());
    Uploader first(port);
    first.post("/device2device/uploadpalette/" + std::string(6000, 'N'), huge,
               "x-myveltora-src-device-name: " + std::string(4000, 'D') + "\r\n");
    const std::string message =
        "You have received '" + std::string(23, 'N') + ellipsis + "' from " + std::string(23, 'D') + ellipsis + question;
    ASSERT_TRUE(app.waitForText(message, 30)) << app.keepEvidence("the offer's question") << "\nthe program answered \""
                                               << first.status(0.1) << '"';
    EXPECT_LT(residentKilobytes(app.pid()), before + 64 * 1024) << "the photo was read before the user was asked";
    app.screenshot("offer-long-texts");
    ASSERT_TRUE(app.tap("NO"));
    EXPECT_EQ(first.status(), "HTTP/1.1 304 Not Modified");

    // The same peer at once: declined unasked, whatever it sends.
    for (const std::string& body : {paletteArchive("Dune"), huge}) {
        Uploader again(port);
        again.post("/device2device/uploadpalette/Dune", body);
        EXPECT_EQ(again.status(), "HTTP/1.1 304 Not Modified");
    }
    // Counted once the NO's fade is over; a question asked meanwhile would stay.
    EXPECT_TRUE(app.waitForDrawn());
    EXPECT_EQ(shownAlerts(app.viewTree()), 0u) << app.viewTree().text;

    // Another peer is asked, and its palette taken with its photo.
    Uploader other(port, "127.0.0.2");
    other.post("/device2device/uploadpalette/Lagoon", huge, "x-myveltora-src-device-name: Anna\r\n");
    ASSERT_TRUE(app.waitForText("You have received 'Lagoon' from Anna" + question, 30)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("YES"));
    EXPECT_EQ(other.status(), "HTTP/1.1 200 OK");
    app.screenshot("offer-photo-taken");
    EXPECT_TRUE(waitFor(10, [&] { return shownAlerts(app.viewTree()) == 0; })) << app.viewTree().text;

    // A palette whose photo cannot be read is taken without it, and the user is told why.
    Uploader third(port, "127.0.0.3");
    third.post("/device2device/uploadpalette/Reef", paletteArchiveCarrying("Reef", png(10000, 10000, 8, 0)),
               "x-myveltora-src-device-name: Ben\r\n");
    ASSERT_TRUE(app.waitForText("You have received 'Reef' from Ben" + question, 30)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("YES"));
    EXPECT_EQ(third.status(), "HTTP/1.1 200 OK");
    ASSERT_TRUE(app.waitForTextStarting("'Reef' from Ben was taken without its photo. The picture ", 30))
        << app.viewTree().text;
    app.screenshot("offer-photo-left-out");
    ASSERT_TRUE(app.tap("OK"));
    EXPECT_TRUE(waitFor(10, [&] { return shownAlerts(app.viewTree()) == 0; })) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Actions")) << app.viewTree().text;
    EXPECT_TRUE(app.waitForText("Send to Other Device", 10)) << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test
