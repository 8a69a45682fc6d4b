// The user's palette files on a failing or shared disk, end to end: the real program never takes a
// palette folder it could not read for an empty one, removes no photo it cannot prove unnamed, and
// judges another program's change to a palette's file by its bytes, keeping both versions. (The
// same run on the Release build gives the figures and pictures of a closing note: MV_BUILD_DIR
// names the build.)
#include "PaletteUpload.h"
#include "RunningApp.h"

#include "colormodel/CLColor.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

fs::path support(const RunningApp& app) { return app.home() / "Library" / "Application Support"; }
// The palette folder of the instance of that name, before it is made.
fs::path palettesOf(const std::string& name) {
    const char* root = std::getenv("MYVELTORA_HOME");
    return fs::path(root ? root : "/tmp") / ("app-" + name) / "Library" / "Application Support" / "UserPalettes";
}
fs::path palettesOf(const RunningApp& app) { return support(app) / "UserPalettes"; }
fs::path photosOf(const RunningApp& app) { return support(app) / "ExtractionImages"; }

// As a write an hour ago left it: quiet long enough for the start to judge it.
void age(const fs::path& file) { fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1)); }

// Every file of a folder with its bytes.
std::map<std::string, Data> filesOf(const fs::path& folder) {
    std::map<std::string, Data> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[it->path().filename().string()] = readFile(it->path()).value_or(Data{});
    return files;
}

// Ten palettes as an earlier run saved them (its settings say the disclaimer was shown), named
// "Mine 1"..., each with two colours of the bundle's hue circle and its photo (the second's name is not plain ASCII, so that its archive
// keeps it as UTF-16); answers their uuids in order.
std::vector<std::string> savedPalettes(const RunningApp& app) {
    registerPaletteCodingClasses();
    fs::create_directories(palettesOf(app));
    fs::create_directories(photosOf(app));
    QImage pixels(64, 48, QImage::Format_RGB32);
    Value::Array order;
    std::vector<std::string> uuids;
    for (int i = 1; i <= 10; ++i) {
        pixels.fill(QColor(20 * i, 200 - 15 * i, 120));
        auto palette = std::make_shared<CLUserLibrary>();
        palette->setUuid(CLUserLibrary::globallyUniqueIdentifier());
        palette->setName("Mine " + std::to_string(i));
        for (const int dbid : {i, i + 10}) {
            auto colour = std::make_shared<CLColor>();
            colour->veltoraFandeckIdentifier = "myveltora.hue-circle";
            colour->veltoraDatabaseIdentifier = dbid;
            auto entry = std::make_shared<CLUserColor>();
            entry->setColor(colour);
            palette->addUserColor(entry);
        }
        const auto photo = UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()));
        const std::string photoName = i == 2 ? "Fotó – Café Nº 2.jpg" : CLUserLibrary::globallyUniqueIdentifier() + ".jpg";
        palette->setCarriedExtractionImage(photo);
        palette->setExtractionImageRelativePath(photoName);
        EXPECT_TRUE(writeFileAtomically(photosOf(app) / photoName, UIImageJPEGRepresentation(photo.get(), 0.8f)));
        age(photosOf(app) / photoName);
        EXPECT_TRUE(writeFileAtomically(palettesOf(app) / (palette->uuid() + ".iupf"),
                                        KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette))));
        uuids.push_back(palette->uuid());
        order.emplace_back(palette->uuid());
    }
    EXPECT_TRUE(writeFileAtomically(palettesOf(app) / "UserPalettes.idx", KeyedArchiver::archivedDataWithRootObject(Value(order))));
    fs::create_directories(app.home() / "Library" / "Preferences");
    EXPECT_TRUE(writeFileAtomically(app.home() / "Library" / "Preferences" / "myVELTORA.plist",
                                    dataFromPropertyList(Value(Value::Dictionary{{"MVDidShowVeltoraDisclaimer", Value(true)}}),
                                                         PropertyListFormat::Binary)
                                        .value()));
    return uuids;
}

std::string photoName() { return CLUserLibrary::globallyUniqueIdentifier() + ".jpg"; }

// A palette offered by a peer and taken with YES; the peer's answer.
std::string offeredAndTaken(RunningApp& app, uint16_t port, const std::string& name) {
    Uploader peer(port);
    peer.post("/device2device/uploadpalette/" + name, paletteArchive(name));
    if (!app.waitForText("Palette Sharing Request", 30) || !app.tap("YES")) return "not asked: " + peer.status(1);
    return peer.status(60);
}

// The program started with the failing disk's library preloaded and its environment saying what
// fails.
bool startOnAFailingDisk(RunningApp& app) {
    ::setenv("LD_PRELOAD", (std::string(std::getenv("MV_BUILD_DIR")) + "/tests/libfailingdisk.so").c_str(), 1);
    const bool started = app.start(false);
    ::unsetenv("LD_PRELOAD");
    return started;
}

// The sanitizers' runtime, where the build has one, takes a preload beside it only so.
std::string sanitizerOptions() {
    const std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    return options + ":new_delete_type_mismatch=0:verify_asan_link_order=0";
}

// The listing of the palette folder fails once (EIO) at a start: the user is told, and nothing of
// theirs is written, made or removed; the next, healthy start has their ten palettes in their order
// and every photo as before.
TEST(EndToEndPaletteFiles, AFailedListingOfThePaletteFolderChangesNothing) {
    const std::string name = "palette-files-listing";
    std::vector<std::string> uuids;
    std::map<std::string, Data> palettes, photos;
    {
        RunningApp app(name, {}, {{"ASAN_OPTIONS", sanitizerOptions()}});
        fs::remove_all(app.home() / "Library");
        uuids = savedPalettes(app);
        palettes = filesOf(palettesOf(app));
        photos = filesOf(photosOf(app));
    }
    {
        RunningApp app(name, {}, {{"MV_FAIL_LISTING_OF", palettesOf(name).string()},
                                  {"ASAN_OPTIONS", sanitizerOptions()}});
        ASSERT_TRUE(startOnAFailingDisk(app));
        ASSERT_TRUE(app.waitForText("The Palettes Could Not Be Read", 30)) << app.keepEvidence("the palettes said unread");
        app.screenshot("palette-files-listing-failed");
        std::this_thread::sleep_for(std::chrono::seconds(5));  // past the first save's delay
        EXPECT_EQ(filesOf(palettesOf(app)), palettes);
        EXPECT_EQ(filesOf(photosOf(app)), photos);
    }
    RunningApp app(name);
    ASSERT_TRUE(app.start(false));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    app.screenshot("palette-files-listing-healthy");
    EXPECT_FALSE(app.viewTree().find("The Palettes Could Not Be Read"));
    EXPECT_EQ(filesOf(palettesOf(app)), palettes);  // no palette set aside, made or rewritten
    EXPECT_EQ(filesOf(photosOf(app)), photos);
    const auto index = KeyedUnarchiver::unarchiveValueWithData(readFile(palettesOf(app) / "UserPalettes.idx").value());
    ASSERT_TRUE(index && index->getArray());
    EXPECT_EQ(*index->getArray(), Value::Array(uuids.begin(), uuids.end()));
    std::printf("listing failed once: %zu palette files and %zu photos before, the same bytes after both starts\n",
                palettes.size(), photos.size());
}

// What the start cannot prove unnamed stays: the photo of an archive it could not read (the
// archive kept as it is and read again at the next start; nothing goes while it cannot be read), one a set-aside copy names, one with a name not plain ASCII, one written a
// moment ago (another copy saving), and everything in a photo folder that is a link out of the
// home. A photo of the program's that nothing names, quiet for an hour, goes.
TEST(EndToEndPaletteFiles, ThePhotosTheStartCannotProveUnnamedStay) {
    const std::string name = "palette-files-photos";
    std::vector<std::string> uuids;
    std::map<std::string, Data> photos;
    const std::string copied = photoName(), fresh = photoName(), stray = photoName();
    fs::path unreadable;
    {
        RunningApp app(name, {}, {{"ASAN_OPTIONS", sanitizerOptions()}});
        fs::remove_all(app.home() / "Library");
        uuids = savedPalettes(app);
        unreadable = palettesOf(app) / (uuids[4] + ".iupf");
        // A copy of the fourth palette set aside by an earlier start, naming a photo of its own.
        const auto copy = std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithFile(palettesOf(app) / (uuids[3] + ".iupf")));
        ASSERT_TRUE(copy);
        copy->setCarriedExtractionImage(UIImage::imageWithCGImage(CGImage::create(QImage(8, 8, QImage::Format_RGB32), CGColorSpace::deviceRGB())));
        copy->setExtractionImageRelativePath(copied);  // kept in the archive only with a photo held
        ASSERT_TRUE(writeFileAtomically(palettesOf(app) / (uuids[3] + ".iupf.unlisted"),
                                        KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(copy))));
        for (const std::string& photo : {copied, fresh, stray}) ASSERT_TRUE(writeFileAtomically(photosOf(app) / photo, Data{0xff, 0xd8}));
        age(photosOf(app) / copied);
        age(photosOf(app) / stray);
        photos = filesOf(photosOf(app));
    }
    {
        RunningApp app(name, {}, {{"MV_FAIL_READING_OF", unreadable.string()}, {"ASAN_OPTIONS", sanitizerOptions()}});
        ASSERT_TRUE(startOnAFailingDisk(app));
        ASSERT_TRUE(app.waitForText("A Palette Could Not Be Read", 30)) << app.keepEvidence("the unread palette said");
        app.screenshot("palette-files-archive-unreadable");
        EXPECT_EQ(filesOf(photosOf(app)), photos);  // the file set aside cannot be read either: nothing goes
    }
    photos.erase(stray);
    {
        RunningApp app(name);
        ASSERT_TRUE(app.start(false));
        std::this_thread::sleep_for(std::chrono::seconds(5));
        EXPECT_EQ(filesOf(photosOf(app)), photos);  // the archive reads again: its photo is there, the stray gone
        EXPECT_TRUE(fs::exists(unreadable));
        EXPECT_FALSE(fs::exists(unreadable.string() + ".damaged"));
    }
    // The photo folder a link to a folder outside the home.
    RunningApp app(name);
    const fs::path outside = app.home() / "Pictures";
    fs::create_directories(outside);
    std::map<std::string, Data> theirs;
    for (const std::string& file : {std::string("holiday.jpg"), std::string("notes.txt"), photoName()}) {
        ASSERT_TRUE(writeFileAtomically(outside / file, Data{'m', 'i', 'n', 'e'}));
        age(outside / file);
        theirs[file] = Data{'m', 'i', 'n', 'e'};
    }
    fs::rename(photosOf(app), photosOf(app).string() + ".own");
    fs::create_directory_symlink(outside, photosOf(app));
    ASSERT_TRUE(app.start(false));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(filesOf(outside), theirs);
    std::printf("kept: %zu photos (the unread archive's, a copy's, a non-ASCII name, one a moment old), the stray "
                "one removed; %zu files behind a linked photo folder, all kept\n",
                photos.size(), theirs.size());
}

// The current palette's file touched, written back with the same bytes, restored as an identical
// copy, then as an older copy: each peer's palette taken is answered 200 and is on disk; the older
// copy is kept beside it, and said.
TEST(EndToEndPaletteFiles, AnOutsideChangeIsJudgedByTheBytes) {
    RunningApp app("palette-files-outside");
    fs::remove_all(app.home() / "Library");
    int port = 0;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; }));
    ASSERT_TRUE(waitFor(30, [&] { return fs::exists(palettesOf(app) / "UserPalettes.idx"); }));  // the first save
    const auto index = KeyedUnarchiver::unarchiveValueWithData(readFile(palettesOf(app) / "UserPalettes.idx").value());
    ASSERT_TRUE(index && index->getArray() && !index->getArray()->empty());
    const fs::path file = palettesOf(app) / (*index->getArray()->front().getString() + ".iupf");
    const Data older = readFile(file).value();
    const auto savedName = [&] {
        const auto saved = std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithFile(file));
        return saved ? saved->name() : std::string("(unreadable)");
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"touched", [&] { fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::minutes(5)); }},
        {"the same bytes written back", [&] { ASSERT_TRUE(writeFileAtomically(file, readFile(file).value())); }},
        {"an identical copy restored", [&] {
             const fs::path copy = app.home() / "backup.iupf";
             fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
             fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(24));
             fs::rename(copy, file);
         }},
        {"an older copy restored", [&] { ASSERT_TRUE(writeFileAtomically(file, older)); }},
    };
    int n = 0;
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        change();
        const std::string taken = "Taken-" + std::to_string(++n);  // a name as it goes in the request's path
        const std::string answer = offeredAndTaken(app, uint16_t(port), taken);
        EXPECT_EQ(answer, "HTTP/1.1 200 OK");
        EXPECT_EQ(savedName(), taken);
        EXPECT_EQ(fs::exists(file.string() + ".other"), n == 4);
        std::printf("%s: the peer told \"%s\", the file holds \"%s\"\n", what, answer.c_str(), savedName().c_str());
    }
    EXPECT_FALSE(fs::exists(file.string() + ".other-2"));
    EXPECT_EQ(readFile(file.string() + ".other"), older);
    ASSERT_TRUE(app.waitForText("A Palette Was Changed Elsewhere", 30)) << app.keepEvidence("the older copy said");
    app.screenshot("palette-files-older-copy-kept");
    EXPECT_TRUE(app.tap("OK"));
}

// The palette its file names, read by this process.
std::shared_ptr<CLUserLibrary> savedPalette(const fs::path& file) {
    return std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithFile(file));
}

constexpr unsigned kControlL = 0xffe3;
constexpr unsigned kLetterQ = 0x0071;

// Palette 1's photo fails its open at one start (EIO): the user is told, Clear Colors saves the
// palette still naming it, and two healthy starts later the photo is there and named by palette 1.
TEST(EndToEndPaletteFiles, APhotoThatFailsOneOpenStaysWithItsPalette) {
    const std::string name = "palette-files-photo-unread";
    fs::path file, photo;
    {
        RunningApp app(name, {}, {{"ASAN_OPTIONS", sanitizerOptions()}});
        fs::remove_all(app.home() / "Library");
        file = palettesOf(app) / (savedPalettes(app)[0] + ".iupf");
        photo = photosOf(app) / savedPalette(file)->extractionImageRelativePath().value();
    }
    const std::string photoName = photo.filename().string();
    {
        RunningApp app(name, {}, {{"MV_FAIL_READING_OF", photo.string()}, {"ASAN_OPTIONS", sanitizerOptions()}});
        ASSERT_TRUE(startOnAFailingDisk(app));
        ASSERT_TRUE(app.waitForText("A Photo Could Not Be Read", 30)) << app.keepEvidence("the unread photo said");
        app.screenshot("palette-files-photo-unread");
        ASSERT_TRUE(app.tap("OK"));
        ASSERT_TRUE(app.tap("Actions"));
        ASSERT_TRUE(app.waitForText("Clear Colors", 10, "UIButton") && app.waitForDrawn()) << app.viewTree().text;
        ASSERT_TRUE(app.tap("Clear Colors"));
        ASSERT_TRUE(waitFor(30, [&] {
            const auto saved = savedPalette(file);
            return saved && saved->userColors().empty();
        })) << app.keepEvidence("the cleared palette saved");
        EXPECT_EQ(savedPalette(file)->extractionImageRelativePath(), photoName);
        EXPECT_TRUE(app.close());
    }
    for (int start = 1; start <= 2; ++start) {
        RunningApp app(name);
        ASSERT_TRUE(app.start(false));
        std::this_thread::sleep_for(std::chrono::seconds(5));  // past the sweep and the first save
        EXPECT_FALSE(app.viewTree().find("A Photo Could Not Be Read")) << "start " << start;
        EXPECT_TRUE(fs::exists(photo)) << "start " << start;
        EXPECT_EQ(savedPalette(file)->extractionImageRelativePath(), photoName) << "start " << start;
        if (start == 2) app.screenshot("palette-files-photo-kept");
        EXPECT_TRUE(app.close());
    }
    std::printf("photo %s unread at one start, Clear Colors, two healthy starts: %s, named by palette 1: %s\n",
                photoName.c_str(), fs::exists(photo) ? "there" : "gone",
                savedPalette(file)->extractionImageRelativePath().value_or("(none)").c_str());
}

// Palette 2's file fails its read at one start (EIO): the user is told, nothing in the palette
// folder is set aside, made or written, and the next healthy start has "Mine 2" with its colours
// in place 2.
TEST(EndToEndPaletteFiles, APaletteFileThatFailsOneReadKeepsItsPlace) {
    const std::string name = "palette-files-unread";
    std::vector<std::string> uuids;
    std::map<std::string, Data> palettes;
    fs::path file;
    {
        RunningApp app(name, {}, {{"ASAN_OPTIONS", sanitizerOptions()}});
        fs::remove_all(app.home() / "Library");
        uuids = savedPalettes(app);
        file = palettesOf(app) / (uuids[1] + ".iupf");
        palettes = filesOf(palettesOf(app));
    }
    {
        RunningApp app(name, {}, {{"MV_FAIL_READING_OF", file.string()}, {"ASAN_OPTIONS", sanitizerOptions()}});
        ASSERT_TRUE(startOnAFailingDisk(app));
        ASSERT_TRUE(app.waitForText("A Palette Could Not Be Read", 30)) << app.keepEvidence("the unread palette said");
        app.screenshot("palette-files-palette-unread");
        ASSERT_TRUE(app.tap("OK"));
        std::this_thread::sleep_for(std::chrono::seconds(5));  // past the first save's delay
        EXPECT_TRUE(app.close());
        EXPECT_EQ(filesOf(palettesOf(app)), palettes);
    }
    RunningApp app(name);
    ASSERT_TRUE(app.start(false));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_FALSE(app.viewTree().find("A Palette Could Not Be Read"));
    EXPECT_EQ(filesOf(palettesOf(app)), palettes);
    const auto index = KeyedUnarchiver::unarchiveValueWithData(readFile(palettesOf(app) / "UserPalettes.idx").value());
    ASSERT_TRUE(index && index->getArray());
    EXPECT_EQ(*index->getArray(), Value::Array(uuids.begin(), uuids.end()));
    const auto second = savedPalette(file);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), "Mine 2");
    EXPECT_EQ(second->userColors().size(), 2u);
    app.swipe(250, 420, 60, 420);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    app.screenshot("palette-files-palette-read-again");
    EXPECT_TRUE(app.close());
    std::printf("palette 2's file unread at one start: %zu files the same bytes after it; the healthy start has \"%s\" "
                "with %zu colours in place %ld\n",
                palettes.size(), second->name().c_str(), second->userColors().size(),
                long(std::ranges::find(uuids, second->uuid()) - uuids.begin()) + 1);
}

// Palette 1's file replaced from outside, then the user's version (a peer's palette taken) fails
// its write (EIO, 507 to the peer), Quit Anyway: the outside version is still the file, and the
// healthy restart has the ten palettes in their places, palette 1 the outside version.
TEST(EndToEndPaletteFiles, AnOutsideVersionOutlivesAFailedWrite) {
    const std::string name = "palette-files-outside-failed";
    std::vector<std::string> uuids;
    fs::path file;
    {
        RunningApp app(name, {}, {{"ASAN_OPTIONS", sanitizerOptions()}});
        fs::remove_all(app.home() / "Library");
        uuids = savedPalettes(app);
        file = palettesOf(app) / (uuids[0] + ".iupf");
    }
    Data theirs;
    {
        RunningApp app(name, {}, {{"MV_FAIL_RENAMING_TO", file.string()}, {"ASAN_OPTIONS", sanitizerOptions()}});
        ASSERT_TRUE(startOnAFailingDisk(app));
        int port = 0;
        ASSERT_TRUE(waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; }));
        auto outside = savedPalette(file);
        ASSERT_TRUE(outside);
        outside->setName("Theirs 1");
        theirs = KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(outside));
        ASSERT_TRUE(writeFileAtomically(file, theirs));
        EXPECT_EQ(offeredAndTaken(app, uint16_t(port), "Taken"), "HTTP/1.1 507 Insufficient Storage");
        ASSERT_TRUE(app.waitForText("Not Saved", 30)) << app.keepEvidence("the failed write said");
        app.screenshot("palette-files-outside-write-failed");
        ASSERT_TRUE(app.tap("OK"));
        EXPECT_EQ(readFile(file), theirs);
        app.key(kLetterQ, {kControlL});
        ASSERT_TRUE(app.waitForText("Quit Without Saving?", 10)) << app.keepEvidence("the quit's question");
        ASSERT_TRUE(app.tap("Quit Anyway"));
        ASSERT_TRUE(app.process().waitForFinished(deadlineMilliseconds(30))) << app.keepEvidence("the end after Quit Anyway");
    }
    RunningApp app(name);
    ASSERT_TRUE(app.start(false));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    app.screenshot("palette-files-outside-restart");
    EXPECT_FALSE(app.viewTree().find("A Palette File Is Missing"));
    const auto index = KeyedUnarchiver::unarchiveValueWithData(readFile(palettesOf(app) / "UserPalettes.idx").value());
    ASSERT_TRUE(index && index->getArray());
    EXPECT_EQ(*index->getArray(), Value::Array(uuids.begin(), uuids.end()));
    const auto first = savedPalette(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "Theirs 1");
    size_t files = 0;
    for (const auto& [fileName, bytes] : filesOf(palettesOf(app))) files += fs::path(fileName).extension() == ".iupf";
    EXPECT_EQ(files, 10u);
    EXPECT_TRUE(app.close());
    std::printf("outside change, failed write, Quit Anyway, healthy restart: %zu palette files, the order as it was, "
                "palette 1 \"%s\"\n",
                files, first->name().c_str());
}

}  // namespace
}  // namespace mv::test
