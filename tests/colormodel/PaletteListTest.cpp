// The list of the ten palettes: first start, loading the palette files in their index order,
// saving, and a second process reading back what the first wrote.
#include "PaletteFixtures.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "Preloaded.h"
#include "ReadOnlyFolder.h"

#include <QProcess>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::dumpPalettes;
using KeptFile = CLUserLibrary::LoadNotice::KeptFile;

std::vector<std::string> paletteFiles() {
    std::vector<std::string> names;
    const auto listing = FileManager::defaultManager().contentsOfDirectoryAtPath(CLUserLibrary::userPalettesFolder());
    for (const auto& name : listing.value())
        if (fs::path(name).extension() == ".iupf") names.push_back(name);
    return names;
}

std::optional<Value> indexFile() {
    const auto bytes = readFile(CLUserLibrary::userPalettesFileIndexFilename());
    return bytes ? KeyedUnarchiver::unarchiveValueWithData(*bytes) : std::nullopt;
}

void writeIndex(const std::vector<std::string>& uuids) {
    Value::Array array(uuids.begin(), uuids.end());
    ASSERT_TRUE(writeFileAtomically(CLUserLibrary::userPalettesFileIndexFilename(),
                                    KeyedArchiver::archivedDataWithRootObject(Value(array))));
}

// `count` palette files named "File 1"..., as an earlier start left them; returns their uuids in
// the folder's listing order, and fills `names` (uuid to name) when given.
std::vector<std::string> writePaletteFiles(int count, std::map<std::string, std::string>* names = nullptr) {
    std::vector<std::string> uuids;
    for (int i = 1; i <= count; ++i) {
        auto palette = CLUserLibrary::create();
        palette->setName("File " + std::to_string(i));
        palette->trueSync();
        uuids.push_back(palette->uuid());
        if (names != nullptr) (*names)[palette->uuid()] = palette->name();
    }
    std::sort(uuids.begin(), uuids.end());
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(false, "firstRun");
    defaults.setBool(false, "firstRunv2");
    return uuids;
}

std::string runProbe(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QString::fromUtf8(MV_PALETTE_PROBE), arguments);
    EXPECT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    return probe.readAllStandardOutput().toStdString();
}

TEST(PaletteList, FirstStartMakesTenPalettesThatTheFirstSaveWrites) {
    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < palettes.size(); ++i) {
        EXPECT_EQ(palettes[i]->name(), "User Palette " + std::to_string(i + 1));
        EXPECT_EQ(palettes[i]->backgroundImagePath(), "background03.png");  // the last bundled background
        EXPECT_TRUE(palettes[i]->userColors().empty());
    }
    EXPECT_TRUE(palettes[0]->backgroundImage());
    const auto thumbnail = palettes[0]->backgroundImageThumbnail();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size().width, 31);
    EXPECT_EQ(thumbnail->size().height, 31);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("firstRun"));
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("firstRunv2"));
    EXPECT_TRUE(paletteFiles().empty());

    std::vector<fs::path> written;
    CLUserLibrary::setFileWrittenHookForTesting([&](const fs::path& file) { written.push_back(file); });
    CLUserLibrary::syncLibrariesThatNeedIt();
    EXPECT_EQ(paletteFiles().size(), 10u);
    ASSERT_EQ(written.size(), 11u);
    EXPECT_EQ(written.back(), CLUserLibrary::userPalettesFileIndexFilename());
    Value::Array uuids;
    for (const auto& palette : palettes) uuids.emplace_back(palette->uuid());
    EXPECT_EQ(indexFile(), Value(uuids));

    // Nothing is marked any more: the next save writes the index alone.
    written.clear();
    CLUserLibrary::syncLibrariesThatNeedIt();
    EXPECT_EQ(written.size(), 1u);
    // The list is built once.
    EXPECT_EQ(CLUserLibrary::userLibraries(), palettes);
}

// Fewer than ten files: those the index names in its order, then the others in listing order,
// then new palettes numbered by their places.
TEST(PaletteList, FewerThanTenFilesKeepTheIndexOrderAndNewPalettesFillUp) {
    const auto uuids = writePaletteFiles(4);
    writeIndex({uuids[2], uuids[1], uuids[0]});
    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(palettes[i]->uuid(), (std::vector{uuids[2], uuids[1], uuids[0], uuids[3]}[i]));
    for (size_t i = 4; i < 10; ++i) EXPECT_EQ(palettes[i]->name(), "User Palette " + std::to_string(i + 1));
}

// Ten named by the index in its order; the two others stay on disk, set aside under a name no
// later start reads as a palette, and the window is told their names.
TEST(PaletteList, TheIndexOrdersTenOrMoreFilesAndSetsTheOthersAside) {
    const auto uuids = writePaletteFiles(12);
    std::vector<std::string> index(uuids.rbegin() + 2, uuids.rend());  // ten, reversed
    index.insert(index.begin() + 3, "not-a-palette");
    writeIndex(index);
    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(palettes[i]->uuid(), uuids[9 - i]);
    EXPECT_EQ(paletteFiles().size(), 10u);
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    std::vector<CLUserLibrary::LoadNotice::SetAside> setAside;
    for (size_t i = 10; i < 12; ++i) {
        EXPECT_TRUE(fs::exists(folder / (uuids[i] + ".iupf.unlisted"))) << i;
        auto palette = std::dynamic_pointer_cast<CLUserLibrary>(
            KeyedUnarchiver::unarchiveObjectWithFile(folder / (uuids[i] + ".iupf.unlisted")));
        ASSERT_TRUE(palette);
        setAside.push_back({palette->name(), {uuids[i] + ".iupf.unlisted", ""}, false});
    }
    const auto notice = CLUserLibrary::takeLoadNotice();
    EXPECT_EQ(notice.setAside, setAside);
    EXPECT_TRUE(notice.damaged.empty());
    EXPECT_EQ(notice.order, CLUserLibrary::LoadNotice::Order::Kept);
}

// A readable palette is never dropped from sight. One restored or copied under another file name
// carries another uuid than its file's: it is known by its file, in the index's place for that
// file. One the index does not name follows those it orders while the list holds fewer than ten.
TEST(PaletteList, EveryReadablePaletteIsListedUpToTen) {
    const auto uuids = writePaletteFiles(10);
    writeIndex(uuids);
    // A backup of an older palette restored over the fourth file.
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    auto restored = CLUserLibrary::create();
    restored->setUuid("C0FFEE00-0000-4000-8000-000000000000");
    restored->setName("Restored");
    restored->trueSync();
    fs::copy_file(folder / (restored->uuid() + ".iupf"), folder / (uuids[3] + ".iupf"),
                  fs::copy_options::overwrite_existing);
    restored->deletePalette();  // its own file, and its mark

    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(palettes[i]->uuid(), uuids[i]) << i;
    EXPECT_EQ(palettes[3]->name(), "Restored");
    EXPECT_TRUE(CLUserLibrary::takeLoadNotice().empty());
    // Saved back to its own file, and the index keeps naming it.
    palettes[3]->addTextTag("kept");
    CLUserLibrary::syncLibrariesThatNeedIt();
    EXPECT_EQ(paletteFiles().size(), 10u);
    EXPECT_EQ(indexFile(), Value(Value::Array(uuids.begin(), uuids.end())));
    EXPECT_EQ(runProbe({"dump"}), dumpPalettes(palettes));
}

TEST(PaletteList, AnIndexNamingNineOfTenFilesListsTheTenthAfterThem) {
    const auto uuids = writePaletteFiles(10);
    std::vector<std::string> nine(uuids.begin() + 1, uuids.end());
    writeIndex(nine);
    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(palettes[i]->uuid(), nine[i]) << i;
    EXPECT_EQ(palettes[9]->uuid(), uuids[0]);
    EXPECT_EQ(paletteFiles().size(), 10u);
}

// An index that is missing, empty, an archive of nothing or a list naming none of the palettes
// gives no order: the palettes come in the order of their files, and the window is told the
// order was lost. With no palette files there was no order to lose.
TEST(PaletteList, AnIndexThatGivesNoOrderIsSaid) {
    const auto uuids = writePaletteFiles(10);
    const fs::path indexPath = CLUserLibrary::userPalettesFileIndexFilename();
    const struct {
        const char* what;
        std::optional<Data> index;
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", Data{}},
        {"an archive of nothing", KeyedArchiver::archivedDataWithRootObject(Value())},
        {"an empty list", KeyedArchiver::archivedDataWithRootObject(Value(Value::Array{}))},
        {"a list of strangers", KeyedArchiver::archivedDataWithRootObject(Value(Value::Array{Value("a"), Value("b")}))},
    };
    for (const auto& c : cases) {
        fs::remove(indexPath);
        if (c.index) {
            ASSERT_TRUE(writeFileAtomically(indexPath, *c.index));
        }
        std::string expected = "order lost\n";
        for (const auto& uuid : uuids) expected += uuid + "\n";
        EXPECT_EQ(runProbe({"order"}), expected) << c.what;
    }
    for (const auto& uuid : uuids) fs::remove(CLUserLibrary::userPalettesFolder() / (uuid + ".iupf"));
    fs::remove(indexPath);
    EXPECT_EQ(runProbe({"order"}).substr(0, 11), "order kept\n");
}

// An unreadable index: the loaded palettes in the order still legible in the damaged index (else
// listing order), the one past ten set aside; the index kept aside and replaced by an archive of
// nil until the next save writes the real order. A damaged palette file is set aside too, and the
// window is told once.
TEST(PaletteList, UnreadableIndexAndDamagedFile) {
    const auto uuids = writePaletteFiles(11);
    std::vector<std::string> order(uuids.rbegin(), uuids.rend());
    order.pop_back();  // the first file is not named: listing order would show it first
    writeIndex(order);
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    const fs::path damaged = folder / "damaged.iupf";
    ASSERT_TRUE(writeFileAtomically(damaged, Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}));
    // A torn write: the index without its trailer.
    Data index = readFile(CLUserLibrary::userPalettesFileIndexFilename()).value();
    index.resize(index.size() - 20);
    ASSERT_TRUE(writeFileAtomically(CLUserLibrary::userPalettesFileIndexFilename(), index));

    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(palettes[i]->uuid(), order[i]) << i;
    EXPECT_TRUE(fs::exists(folder / (uuids[0] + ".iupf.unlisted")));
    EXPECT_EQ(indexFile(), Value());
    EXPECT_EQ(readFile(folder / "UserPalettes.idx.damaged"), index);
    EXPECT_FALSE(fs::exists(damaged));
    EXPECT_TRUE(fs::exists(folder / "damaged.iupf.damaged"));
    auto notice = CLUserLibrary::takeLoadNotice();
    EXPECT_EQ(notice.damaged, (std::vector<KeptFile>{{"damaged.iupf.damaged", ""}}));
    EXPECT_EQ(notice.order, CLUserLibrary::LoadNotice::Order::IndexDamaged);
    EXPECT_EQ(notice.index, (KeptFile{"UserPalettes.idx.damaged", ""}));
    ASSERT_EQ(notice.setAside.size(), 1u);
    EXPECT_EQ(notice.setAside[0].file, (KeptFile{uuids[0] + ".iupf.unlisted", ""}));
    EXPECT_FALSE(notice.setAside[0].pastTenth) << "the index does not name it";
    EXPECT_TRUE(CLUserLibrary::takeLoadNotice().empty());

    CLUserLibrary::syncLibrariesThatNeedIt();
    ASSERT_TRUE(indexFile());
    EXPECT_EQ(indexFile()->size(), 10u);
}

// Twelve palette files and an order file that is missing, damaged or names all twelve: the strip
// shows ten, as with an order file naming ten, the two past them are set aside as "NAME.unlisted"
// and said, and the save that follows names only the ten, so that no later start hides them. A
// copy set aside under one of those names before (a second restore from a backup) stays beside.
TEST(PaletteList, PalettesPastTenAreSetAsideWhateverTheOrderFile) {
    std::map<std::string, std::string> names;
    const auto uuids = writePaletteFiles(12, &names);
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    const fs::path indexPath = CLUserLibrary::userPalettesFileIndexFilename();
    std::map<std::string, Data> files;
    for (const auto& uuid : uuids) files[uuid] = readFile(folder / (uuid + ".iupf")).value();
    const std::vector<std::string> reversed(uuids.rbegin(), uuids.rend());
    writeIndex(reversed);
    const Data twelve = readFile(indexPath).value();
    const Data torn(twelve.begin(), twelve.end() - 20);  // the order still legible
    const Data earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    const struct {
        const char* state;
        std::optional<Data> index;
        const char* order;
        const std::vector<std::string>& inOrder;  // the first ten are shown
        const char* pastTenth;                    // said of the two when the order names them
    } cases[] = {
        {"missing", std::nullopt, "lost", uuids, ""},
        {"damaged", torn, "lost", reversed, " past the tenth"},
        {"naming twelve", twelve, "kept", reversed, " past the tenth"},
    };
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        for (const auto& [uuid, bytes] : files) ASSERT_TRUE(writeFileAtomically(folder / (uuid + ".iupf"), bytes));
        if (c.index) {
            ASSERT_TRUE(writeFileAtomically(indexPath, *c.index));
        }
        const std::string first = c.inOrder[10], second = c.inOrder[11];
        ASSERT_TRUE(writeFileAtomically(folder / (first + ".iupf.unlisted"), earlier));

        std::string expected = std::string("order ") + c.order + "\n";
        for (size_t i = 0; i < 10; ++i) expected += c.inOrder[i] + "\n";
        expected += "set aside " + names[first] + " as " + first + ".iupf.unlisted-2" + c.pastTenth + "\n";
        expected += "set aside " + names[second] + " as " + second + ".iupf.unlisted" + c.pastTenth + "\n";
        EXPECT_EQ(runProbe({"order"}), expected) << c.state;
        EXPECT_EQ(readFile(folder / (first + ".iupf.unlisted")), earlier) << c.state;
        EXPECT_EQ(readFile(folder / (first + ".iupf.unlisted-2")), files[first]) << c.state;
        EXPECT_EQ(readFile(folder / (second + ".iupf.unlisted")), files[second]) << c.state;
        EXPECT_EQ(paletteFiles().size(), 10u) << c.state;
        EXPECT_EQ(indexFile(), Value(Value::Array(c.inOrder.begin(), c.inOrder.begin() + 10))) << c.state;
    }
}

// One damaged palette among ten: the others keep their places from the index, a new empty palette
// takes the damaged one's place and uuid, and the damaged file is set aside, not overwritten.
TEST(PaletteList, ADamagedPaletteIsReplacedInItsPlace) {
    const auto uuids = writePaletteFiles(10);
    const std::vector<std::string> order(uuids.rbegin(), uuids.rend());
    writeIndex(order);
    const fs::path file = CLUserLibrary::userPalettesFolder() / (order[3] + ".iupf");
    Data bytes = readFile(file).value();
    std::fill(bytes.begin() + 8, bytes.begin() + 40, 0xEE);
    ASSERT_TRUE(writeFileAtomically(file, bytes));

    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(palettes[i]->uuid(), order[i]) << i;
        EXPECT_EQ(palettes[i]->name().starts_with("File "), i != 3) << i;
    }
    EXPECT_EQ(palettes[3]->name(), "User Palette 4");
    EXPECT_EQ(readFile(file.string() + ".damaged"), bytes);
    const auto notice = CLUserLibrary::takeLoadNotice();
    EXPECT_EQ(notice.damaged, (std::vector<KeptFile>{{order[3] + ".iupf.damaged", ""}}));
    EXPECT_EQ(notice.order, CLUserLibrary::LoadNotice::Order::Kept);

    CLUserLibrary::syncLibrariesThatNeedIt();
    EXPECT_EQ(runProbe({"dump"}), dumpPalettes(palettes));
    EXPECT_EQ(readFile(file.string() + ".damaged"), bytes);

    // Damaged again, with other bytes: the next start keeps both copies.
    Data again = readFile(file).value();
    std::fill(again.begin() + 8, again.begin() + 40, 0xDD);
    ASSERT_TRUE(writeFileAtomically(file, again));
    runProbe({"dump"});
    EXPECT_EQ(readFile(file.string() + ".damaged"), bytes);
    EXPECT_EQ(readFile(file.string() + ".damaged-2"), again);
}

// Every file of the palette folder, with its bytes.
std::map<std::string, Data> paletteFolderFiles() {
    std::map<std::string, Data> files;
    for (const auto& entry : fs::directory_iterator(CLUserLibrary::userPalettesFolder()))
        files[entry.path().filename().string()] = readFile(entry.path()).value();
    return files;
}

// A palette file whose name nears the limit of 255 bytes (a restore from a backup or another
// program can make one), named so in the order file and damaged at three starts in a row: each
// start sets it aside under a name that fits, and after each start's save every damaged copy is
// on disk with its bytes, under the name said for it.
TEST(PaletteList, ALongNamedPaletteDamagedAtEveryStartKeepsEveryCopy) {
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    for (const size_t length : {240u, 246u, 250u, 255u}) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        auto order = writePaletteFiles(9);
        const std::string uuid(length - 5, 'L');
        order.insert(order.begin() + 3, uuid);
        writeIndex(order);
        std::map<std::string, Data> kept;  // name said to damaged bytes
        for (uint8_t start = 1; start <= 3; ++start) {
            const Data damaged{'b', 'p', 'l', 'i', 's', 't', '0', '0', start, uint8_t(length)};
            ASSERT_TRUE(writeFileAtomically(folder / (uuid + ".iupf"), damaged));
            const std::string said = runProbe({"order"});
            const auto line = said.find("\ndamaged ");
            ASSERT_NE(line, std::string::npos) << said;
            const std::string name = said.substr(line + 9, said.find('\n', line + 1) - line - 9);
            kept[name] = damaged;
            const auto files = paletteFolderFiles();
            for (const auto& [keptAs, bytes] : kept) {
                ASSERT_TRUE(files.contains(keptAs)) << length << " bytes, start " << int(start) << ": " << keptAs;
                EXPECT_EQ(files.at(keptAs), bytes) << length << " bytes, start " << int(start) << ": " << keptAs;
            }
            EXPECT_EQ(kept.size(), start) << said;
            // The order stands, with an empty palette in the damaged one's place.
            EXPECT_EQ(said.substr(0, said.find("\ndamaged ")), "order kept\n" + [&] {
                std::string uuids;
                for (const auto& each : order) uuids += each + "\n";
                return uuids.substr(0, uuids.size() - 1);
            }());
        }
    }
}

// `count` palette files and an order file naming them with a damaged file at `position` (never a
// palette of this process, which would save itself over its file); answers that file's path.
fs::path paletteFilesWithADamagedOne(int count, size_t position, const Data& damaged, std::vector<std::string>& order) {
    order = writePaletteFiles(count);
    order.insert(order.begin() + long(position), "D0D0D0D0-0000-4000-8000-000000000000");
    writeIndex(order);
    const fs::path file = CLUserLibrary::userPalettesFolder() / (order[position] + ".iupf");
    EXPECT_TRUE(writeFileAtomically(file, damaged));
    return file;
}

// Why a damaged file cannot be set aside: the palette folder takes no change (even from root), or
// only moves fail (a file system that refuses them) while writes go through, so that nothing but
// the guard keeps a save from writing over the file.
enum class HeldBy { ReadOnlyFolder, FailingMoves };

// The list as a start makes it with damaged files held that way, then saved once the folder takes
// changes again; `how` says how they were held.
std::vector<CLUserLibrary::Ref> listedWithFilesHeldThenSaved(HeldBy heldBy, std::string& how) {
    std::vector<CLUserLibrary::Ref> palettes;
    if (heldBy == HeldBy::ReadOnlyFolder) {
        test::ReadOnlyFolder readOnly(CLUserLibrary::userPalettesFolder());
        how = readOnly.how();
        palettes = CLUserLibrary::userLibraries();
    } else {
        how = "moves failing with EIO";
        setFileMoveCallsForTesting(test::failingWith<EIO>, test::failingWith<EIO>);
        palettes = CLUserLibrary::userLibraries();
        CLUserLibrary::syncLibrariesThatNeedIt();
    }
    CLUserLibrary::syncLibrariesThatNeedIt();
    setFileMoveCallsForTesting(nullptr, nullptr);
    return palettes;
}

// A damaged palette named by the order file that cannot be set aside stays as it is, no empty
// palette takes its place, and no save leaves it otherwise; the words name it as it stands.
void damagedPaletteHeldBy(HeldBy heldBy) {
    std::vector<std::string> uuids;
    const Data damaged{'b', 'p', 'l', 'i', 's', 't', '0', '0', 7};
    const fs::path file = paletteFilesWithADamagedOne(9, 2, damaged, uuids);

    std::string how;
    const auto palettes = listedWithFilesHeldThenSaved(heldBy, how);
    ASSERT_EQ(palettes.size(), 10u) << how;
    EXPECT_TRUE(std::ranges::none_of(palettes, [&](const auto& palette) { return palette->uuid() == uuids[2]; })) << how;
    EXPECT_EQ(readFile(file), damaged) << how;
    const auto notice = CLUserLibrary::takeLoadNotice();
    ASSERT_EQ(notice.damaged.size(), 1u) << how;
    EXPECT_EQ(notice.damaged[0].name, file.filename().string()) << how;
    EXPECT_FALSE(notice.damaged[0].notMoved.empty()) << how;
}

TEST(PaletteList, ADamagedPaletteThatCannotBeSetAsideIsNeverWrittenOver) { damagedPaletteHeldBy(HeldBy::ReadOnlyFolder); }
TEST(PaletteList, ADamagedPaletteThatCannotBeMovedIsNeverWrittenOver) { damagedPaletteHeldBy(HeldBy::FailingMoves); }

// A damaged order file that cannot be set aside stays as it is: the list build writes no empty
// order over it, and no save writes the order over it.
void damagedIndexHeldBy(HeldBy heldBy) {
    writeIndex(writePaletteFiles(10));
    Data index = readFile(CLUserLibrary::userPalettesFileIndexFilename()).value();
    index.resize(index.size() - 20);
    ASSERT_TRUE(writeFileAtomically(CLUserLibrary::userPalettesFileIndexFilename(), index));

    std::string how;
    EXPECT_EQ(listedWithFilesHeldThenSaved(heldBy, how).size(), 10u) << how;
    EXPECT_EQ(readFile(CLUserLibrary::userPalettesFileIndexFilename()), index) << how;
    EXPECT_FALSE(fs::exists(CLUserLibrary::userPalettesFileIndexFilename().string() + ".damaged")) << how;
    const auto notice = CLUserLibrary::takeLoadNotice();
    EXPECT_EQ(notice.order, CLUserLibrary::LoadNotice::Order::IndexDamaged) << how;
    EXPECT_EQ(notice.index.name, "UserPalettes.idx") << how;
    EXPECT_FALSE(notice.index.notMoved.empty()) << how;
}

TEST(PaletteList, ADamagedIndexThatCannotBeSetAsideIsNeverWrittenOver) { damagedIndexHeldBy(HeldBy::ReadOnlyFolder); }
TEST(PaletteList, ADamagedIndexThatCannotBeMovedIsNeverWrittenOver) { damagedIndexHeldBy(HeldBy::FailingMoves); }

// On a file system without the no-replace rename and without hard links (vfat, exFAT) a damaged
// palette is set aside all the same, by a checked copy: its bytes are kept as "NAME.damaged", and
// an empty palette takes its place under its uuid, as wherever a damaged palette is set aside.
TEST(PaletteList, ADamagedPaletteIsSetAsideWithoutHardLinks) {
    std::vector<std::string> uuids;
    const Data damaged{'b', 'p', 'l', 'i', 's', 't', '0', '0', 8};
    const fs::path file = paletteFilesWithADamagedOne(9, 4, damaged, uuids);
    setFileMoveCallsForTesting(test::failingWith<EINVAL>, test::failingWith<EPERM>);
    const auto palettes = CLUserLibrary::userLibraries();
    setFileMoveCallsForTesting(nullptr, nullptr);
    CLUserLibrary::syncLibrariesThatNeedIt();

    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(palettes[i]->uuid(), uuids[i]) << i;
    EXPECT_TRUE(palettes[4]->userColors().empty());
    EXPECT_EQ(readFile(file.string() + ".damaged"), damaged);
    EXPECT_NE(readFile(file), damaged);
    EXPECT_EQ(CLUserLibrary::takeLoadNotice().damaged, (std::vector<KeptFile>{{file.filename().string() + ".damaged", ""}}));
}

// A change is written by itself a few seconds after the last one, and a steady stream of changes
// within ten seconds of the first: an end that skips the save (a kill, a crash) loses no more.
TEST(PaletteList, AChangeIsSavedAFewSecondsAfterTheLast) {
    const auto clock = std::make_shared<SteppedClock>(Date{1000});
    Clock::setCurrent(clock);
    const auto palettes = CLUserLibrary::userLibraries();
    CLUserLibrary::syncLibrariesThatNeedIt();
    std::vector<fs::path> written;
    CLUserLibrary::setFileWrittenHookForTesting([&](const fs::path& file) { written.push_back(file); });

    palettes[2]->addTextTag("first");
    clock->advance(2.9);
    palettes[2]->addTextTag("second");  // the delay starts again
    clock->advance(2.9);
    EXPECT_TRUE(written.empty());
    clock->advance(0.2);
    EXPECT_EQ(written, (std::vector{CLUserLibrary::userPalettesFolder() / (palettes[2]->uuid() + ".iupf"),
                                    CLUserLibrary::userPalettesFileIndexFilename()}));
    EXPECT_EQ(runProbe({"dump"}), dumpPalettes(palettes));

    written.clear();
    for (int i = 0; i < 5; ++i) {
        palettes[3]->addTextTag("busy " + std::to_string(i));
        clock->advance(2);
    }
    EXPECT_EQ(written.size(), 2u);
    Clock::setCurrent(nullptr);
}

TEST(PaletteList, ClassOperationsChangeMembershipAndOrder) {
    auto palettes = CLUserLibrary::userLibraries();
    CLUserLibrary::syncLibrariesThatNeedIt();
    CLUserLibrary::moveUserLibraryFromIndex(0, 9);
    EXPECT_EQ(CLUserLibrary::userLibraries()[9], palettes[0]);
    EXPECT_EQ(CLUserLibrary::userLibraries()[0], palettes[1]);

    auto extra = CLUserLibrary::create();
    CLUserLibrary::addUserLibrary(extra);
    EXPECT_EQ(CLUserLibrary::userLibraries().size(), 11u);
    CLUserLibrary::removeUserLibrary(palettes[4]);
    EXPECT_FALSE(fs::exists(CLUserLibrary::userPalettesFolder() / (palettes[4]->uuid() + ".iupf")));
    EXPECT_EQ(CLUserLibrary::userLibraries().size(), 10u);
    CLUserLibrary::syncLibrariesThatNeedIt();
    EXPECT_TRUE(fs::exists(CLUserLibrary::userPalettesFolder() / (extra->uuid() + ".iupf")));
    EXPECT_EQ(paletteFiles().size(), 10u);
}

// A new process reads back exactly what this one wrote: entries, tags, memos, place, background,
// photo and extracted colours.
TEST(PaletteList, ASecondProcessReadsBackWhatWasSaved) {
    auto palettes = CLUserLibrary::userLibraries();
    int n = 0;
    for (const auto& palette : palettes) test::fillPalette(*palette, "saved", ++n);
    palettes[1]->setHasLocation(false);
    palettes[2]->setBackgroundImagePath("background02.png");
    palettes[3]->userColorAtIndex(0)->setVoiceMemo(nullptr);
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    palettes[4]->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(photo, CGColorSpace::deviceRGB())));
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier("myveltora.centroid-atlas");
    palettes[4]->setExtractedColors({guide->colorWithDatabaseIdentifier(3), guide->colorWithDatabaseIdentifier(9)});
    CLUserLibrary::syncLibrariesThatNeedIt();

    const std::string expected = dumpPalettes(palettes);
    EXPECT_NE(expected.find("extracted myveltora.centroid-atlas 9"), std::string::npos);
    EXPECT_NE(expected.find(" 40x30\n"), std::string::npos);
    EXPECT_EQ(runProbe({"dump"}), expected);
}

// A file as a write some time ago left it: the start takes only those quiet for some minutes.
void age(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::ranges::sort(names);
    return names;
}

// A photo name of the program's own making.
std::string photoName() { return CLUserLibrary::globallyUniqueIdentifier() + ".jpg"; }

// Photos of the program's own names, and the temporaries of their writes, that no palette file
// names (a palette deleted by an earlier version, a kill mid-write) go at the start. Everything
// else stays: a photo a set-aside file names (in plain bytes, as UTF-16, or in an archive however
// stored), one written in the last minutes (another copy's save), a file of another name, a link.
TEST(PaletteList, PhotosNoPaletteNamesGoAtTheStart) {
    auto palettes = CLUserLibrary::userLibraries();
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    palettes[4]->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(photo, CGColorSpace::deviceRGB())));
    CLUserLibrary::syncLibrariesThatNeedIt();
    const fs::path folder = CLUserLibrary::extractionImageFolder();
    const fs::path paletteFolder = CLUserLibrary::userPalettesFolder();
    age(folder / palettes[4]->extractionImageRelativePath().value());
    const std::string stray = photoName(), fresh = photoName(), inDamaged = photoName(), wide = photoName(),
                      inXml = photoName(), linked = photoName();
    const std::string temporary = "." + photoName() + ".Ab12Cd";
    for (const std::string& name : {stray, fresh, inDamaged, wide, inXml, temporary, std::string("holiday.jpg"), std::string("notes.txt")}) {
        ASSERT_TRUE(writeFileAtomically(folder / name, Data{1, 2, 3}));
        if (name != fresh) age(folder / name);
    }
    ASSERT_TRUE(writeFileAtomically(paletteFolder / "outside.jpg", Data{4}));
    fs::create_symlink(paletteFolder / "outside.jpg", folder / linked);
    const std::string aside = "bytes naming " + inDamaged;
    ASSERT_TRUE(writeFileAtomically(paletteFolder / "x.iupf.damaged", Data(aside.begin(), aside.end())));
    std::string utf16{'\x00', '\x07'};
    for (char c : wide) utf16 += {'\0', c};
    ASSERT_TRUE(writeFileAtomically(paletteFolder / "y.iupf.unlisted", Data(utf16.begin(), utf16.end())));
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>$objects</key><array>"
                            "<string>" + inXml + "</string></array></dict></plist>";
    ASSERT_TRUE(writeFileAtomically(paletteFolder / "z.iupf.other", Data(xml.begin(), xml.end())));

    runProbe({"dump"});
    EXPECT_EQ(sorted(FileManager::defaultManager().contentsOfDirectoryAtPath(folder).value()),
              sorted({palettes[4]->extractionImageRelativePath().value(), fresh, inDamaged, wide, inXml, linked, "holiday.jpg",
                      "notes.txt"}));
    EXPECT_TRUE(fs::exists(paletteFolder / "outside.jpg"));
}

// Nothing goes when what the palette files name cannot be known for certain: a file of the
// palette folder that cannot be read (a link that loops; a file that names the photo, which the
// disk fails to read), a damaged one that may spell a name in escaped characters, or a photo
// folder that is a link (out of the home, say).
TEST(PaletteList, PhotosStayWhenWhatNamesThemIsNotCertain) {
    CLUserLibrary::userLibraries();
    CLUserLibrary::syncLibrariesThatNeedIt();
    const fs::path folder = CLUserLibrary::extractionImageFolder();
    const fs::path paletteFolder = CLUserLibrary::userPalettesFolder();
    const fs::path outside = fs::path(::testing::TempDir()) / ("outside-" + photoName());
    const std::string stray = photoName();
    const std::string escaped = "<plist><string>&#65;", naming = "bytes naming " + stray;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::vector<std::function<void()>> doubts{
        [&] { fs::create_symlink("loop.iupf.unlisted", paletteFolder / "loop.iupf.unlisted"); },
        [&] {
            ASSERT_TRUE(writeFileAtomically(paletteFolder / "unread.iupf.unlisted", Data(naming.begin(), naming.end())));
            environment.insert("LD_PRELOAD", QString::fromStdString(test::preloadedLibraries(
                                                 {std::string(std::getenv("MV_BUILD_DIR")) + "/tests/libfailingdisk.so"})));
            environment.insert("MV_FAIL_READING_OF", QString::fromStdString((paletteFolder / "unread.iupf.unlisted").string()));
        },
        [&] { ASSERT_TRUE(writeFileAtomically(paletteFolder / "x.iupf.damaged", Data(escaped.begin(), escaped.end()))); },
        [&] {
            fs::create_directories(outside);
            ASSERT_TRUE(writeFileAtomically(outside / stray, Data{1}));
            age(outside / stray);
            fs::rename(folder, folder.string() + ".own");
            fs::create_symlink(outside, folder);
        },
    };
    for (size_t i = 0; i < doubts.size(); ++i) {
        SCOPED_TRACE("doubt " + std::to_string(i));
        ASSERT_TRUE(writeFileAtomically(folder / stray, Data{1}));
        age(folder / stray);
        doubts[i]();
        runProbe({"dump"}, environment);
        EXPECT_TRUE(fs::exists(folder / stray));
        for (const char* doubt : {"loop.iupf.unlisted", "unread.iupf.unlisted", "x.iupf.damaged"}) fs::remove(paletteFolder / doubt);
        environment = QProcessEnvironment::systemEnvironment();
    }
    EXPECT_EQ(sorted(FileManager::defaultManager().contentsOfDirectoryAtPath(outside).value()), sorted({stray}));
}

// A palette folder that cannot be read (here a link that loops) is never taken for an empty one:
// the start shows ten empty palettes, says why, and writes and removes nothing; the next start
// that can read it has the user's palettes in their order, and every photo.
TEST(PaletteList, AnUnreadablePaletteFolderIsNeverTakenForAnEmptyOne) {
    auto palettes = CLUserLibrary::userLibraries();
    int n = 0;
    for (const auto& palette : palettes) test::fillPalette(*palette, "kept", ++n);
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(QColor(20, 40, 200));
    palettes[2]->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(photo, CGColorSpace::deviceRGB())));
    CLUserLibrary::syncLibrariesThatNeedIt();
    const std::string expected = dumpPalettes(palettes);
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    const fs::path photoFile = CLUserLibrary::extractionImageFolder() / palettes[2]->extractionImageRelativePath().value();
    age(photoFile);
    const Data settings = readFile(userDefaultsFile()).value();
    fs::rename(folder, folder.string() + ".real");
    fs::create_symlink(folder.filename(), folder);

    const std::string held = runProbe({"order"});
    EXPECT_NE(held.find("unreadable Too many levels of symbolic links\n"), std::string::npos) << held;
    EXPECT_TRUE(fs::exists(photoFile));
    EXPECT_EQ(readFile(userDefaultsFile()), settings);
    EXPECT_TRUE(fs::is_symlink(folder));

    fs::remove(folder);
    fs::rename(folder.string() + ".real", folder);
    EXPECT_EQ(runProbe({"dump"}), expected);
    EXPECT_TRUE(fs::exists(photoFile));
}

// The environment of a probe whose disk fails every read of `path` with EIO.
QProcessEnvironment failingReadsOf(const fs::path& path) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", QString::fromStdString(test::preloadedLibraries(
                                         {std::string(std::getenv("MV_BUILD_DIR")) + "/tests/libfailingdisk.so"})));
    environment.insert("MV_FAIL_READING_OF", QString::fromStdString(path.string()));
    return environment;
}

// "order kept" and the uuids of the palettes, as the probe prints them.
std::string keptOrder(const std::vector<CLUserLibrary::Ref>& palettes) {
    std::string said = "order kept\n";
    for (const auto& palette : palettes) said += palette->uuid() + "\n";
    return said;
}

// Ten saved palettes, the first with a photo written an hour ago (so that a sweep would take it
// were it named by no palette); answers the photo's path.
fs::path tenSavedPalettesWithAPhoto(std::vector<CLUserLibrary::Ref>& palettes) {
    palettes = CLUserLibrary::userLibraries();
    int n = 0;
    for (const auto& palette : palettes) test::fillPalette(*palette, "Mine", ++n);
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(QColor(20, 140, 90));
    palettes[0]->setExtractionImage(UIImage::imageWithCGImage(CGImage::create(photo, CGColorSpace::deviceRGB())));
    EXPECT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    const fs::path photoFile = CLUserLibrary::extractionImageFolder() / palettes[0]->extractionImageRelativePath().value();
    age(photoFile);
    return photoFile;
}

// A palette file whose read fails is no damage: the start keeps it as it is, in its place, says
// which file could not be read, and writes nothing over it; the next start reads it whole.
TEST(PaletteList, APaletteFileWhoseReadFailsIsKeptInItsPlace) {
    std::vector<CLUserLibrary::Ref> palettes;
    tenSavedPalettesWithAPhoto(palettes);
    const std::string expected = dumpPalettes(palettes);
    const fs::path file = CLUserLibrary::userPalettesFolder() / (palettes[1]->uuid() + ".iupf");
    const Data bytes = readFile(file).value();
    const Data index = readFile(CLUserLibrary::userPalettesFileIndexFilename()).value();

    EXPECT_EQ(runProbe({"order"}, failingReadsOf(file)),
              keptOrder(palettes) + "unread " + file.filename().string() + ": " + file.string() + ": Input/output error\n");
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
    EXPECT_EQ(readFile(CLUserLibrary::userPalettesFileIndexFilename()), index);
    EXPECT_EQ(runProbe({"dump"}), expected);
}

// The palette held in an unread file's place (here a pipe named like it, which would also hold a
// read for ever) takes no write: a change to it is said, held until the next start, and it is
// never on disk for a peer; the file and the order stay as they were.
TEST(PaletteList, APaletteHeldUnreadIsNeverWritten) {
    auto uuids = writePaletteFiles(9);
    uuids.insert(uuids.begin() + 2, "F1F0F1F0-0000-4000-8000-000000000000");
    writeIndex(uuids);
    const Data index = readFile(CLUserLibrary::userPalettesFileIndexFilename()).value();
    const fs::path file = CLUserLibrary::userPalettesFolder() / (uuids[2] + ".iupf");
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << std::strerror(errno);

    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(palettes[i]->uuid(), uuids[i]) << i;
    EXPECT_TRUE(palettes[2]->isHeldUnread());
    EXPECT_EQ(palettes[2]->name(), "User Palette 3");
    EXPECT_FALSE(palettes[2]->isOnDisk());
    const auto notice = CLUserLibrary::takeLoadNotice();
    ASSERT_EQ(notice.unread.size(), 1u);
    EXPECT_EQ(notice.unread[0].file, file.filename().string());
    EXPECT_TRUE(notice.damaged.empty());

    palettes[2]->addTextTag("changed");
    EXPECT_FALSE(CLUserLibrary::syncLibrariesThatNeedIt());
    EXPECT_TRUE(fs::is_fifo(file));
    const auto unsaved = UnsavedChanges::current();
    ASSERT_TRUE(unsaved.contains(palettes[2]->unsavedKey()));
    EXPECT_TRUE(unsaved.at(palettes[2]->unsavedKey()).heldUntilRestart);
    EXPECT_EQ(readFile(CLUserLibrary::userPalettesFileIndexFilename()), index);
    UnsavedChanges::resetForTesting();
}

// A photo whose open fails at a start keeps its palette's name through a save that does not touch
// it (Clear Colors), and is said; the next starts, healthy, show it and sweep nothing.
TEST(PaletteList, APhotoWhoseReadFailsKeepsItsPalettesName) {
    std::vector<CLUserLibrary::Ref> palettes;
    const fs::path photo = tenSavedPalettesWithAPhoto(palettes);
    const std::string name = photo.filename().string();

    const std::string said = runProbe({"order"}, failingReadsOf(photo));
    EXPECT_NE(said.find("photo unread " + name + " of Mine 1\n"), std::string::npos) << said;
    runProbe({"clear", "1"}, failingReadsOf(photo));
    for (int start = 1; start <= 2; ++start) {
        const std::string dump = runProbe({"dump"});
        EXPECT_NE(dump.find("photo " + name + " 40x30\n"), std::string::npos) << "start " << start << "\n" << dump;
        EXPECT_TRUE(fs::exists(photo)) << "start " << start;
    }
}

// A palette file the order names that is missing is said, and keeps its place: a new empty
// palette under its name, the others where they were.
TEST(PaletteList, AMissingPaletteFileKeepsItsPlace) {
    const auto uuids = writePaletteFiles(10);
    const std::vector<std::string> order(uuids.rbegin(), uuids.rend());
    writeIndex(order);
    fs::remove(CLUserLibrary::userPalettesFolder() / (order[3] + ".iupf"));

    std::string expected = "order kept\n";
    for (const auto& uuid : order) expected += uuid + "\n";
    EXPECT_EQ(runProbe({"order"}), expected + "missing " + order[3] + ".iupf\n");
    EXPECT_EQ(indexFile(), Value(Value::Array(order.begin(), order.end())));
    EXPECT_EQ(paletteFiles().size(), 10u);
}

// An order file that cannot be read, with the listing sound (its read failing, or a pipe named
// like it that a read would wait on for ever), is never taken for a missing one: the start says
// so and writes no order over it.
TEST(PaletteList, AnOrderFileThatCannotBeReadIsNeverWrittenOver) {
    const auto uuids = writePaletteFiles(10);
    writeIndex(uuids);
    const fs::path indexPath = CLUserLibrary::userPalettesFileIndexFilename();
    const Data index = readFile(indexPath).value();

    const std::string failed = runProbe({"order"}, failingReadsOf(indexPath));
    EXPECT_NE(failed.find("unreadable Input/output error\n"), std::string::npos) << failed;
    EXPECT_EQ(readFile(indexPath), index);

    fs::remove(indexPath);
    ASSERT_EQ(::mkfifo(indexPath.c_str(), 0600), 0) << std::strerror(errno);
    const std::string pipe = runProbe({"order"});
    EXPECT_NE(pipe.find("unreadable "), std::string::npos) << pipe;
    EXPECT_TRUE(fs::is_fifo(indexPath));
    EXPECT_EQ(paletteFiles().size(), 10u);
}

// The order file another program changed since this copy read it is kept aside, and said, before
// this copy's order replaces it.
TEST(PaletteList, AnOutsideChangeOfTheOrderIsKeptAside) {
    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    std::vector<std::string> reversed;
    for (const auto& palette : palettes) reversed.insert(reversed.begin(), palette->uuid());
    writeIndex(reversed);
    const Data theirs = readFile(CLUserLibrary::userPalettesFileIndexFilename()).value();
    std::vector<std::string> said;
    const auto observer = std::make_shared<int>();
    NotificationCenter::defaultCenter().addObserver(observer, kCLUserLibraryChangedElsewhereNotification, nullptr,
                                                    [&](const Notification& note) {
        said.push_back((note.userInfo.contains("palette") ? "palette " : "order ") +
                       *note.userInfo.find("keptAs")->second.getString());
    });

    CLUserLibrary::moveUserLibraryFromIndex(0, 1);
    EXPECT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    NotificationCenter::defaultCenter().removeObserver(observer.get());
    EXPECT_EQ(said, std::vector<std::string>{"order UserPalettes.idx.other"});
    EXPECT_EQ(readFile(CLUserLibrary::userPalettesFolder() / "UserPalettes.idx.other"), theirs);
    Value::Array ours;
    for (const auto& palette : CLUserLibrary::userLibraries()) ours.emplace_back(palette->uuid());
    EXPECT_EQ(indexFile(), Value(ours));
}

// Settings that were lost or damaged say "first run" again; the saved palettes stay the palettes,
// with their index, with a damaged one (in the order still legible in it) or with none.
TEST(PaletteList, LostSettingsKeepTheSavedPalettes) {
    auto palettes = CLUserLibrary::userLibraries();
    int n = 0;
    for (const auto& palette : palettes) test::fillPalette(*palette, "kept", ++n);
    CLUserLibrary::syncLibrariesThatNeedIt();
    const std::string expected = dumpPalettes(palettes);
    auto sorted = palettes;
    std::ranges::sort(sorted, {}, &CLUserLibrary::uuid);
    const fs::path indexPath = CLUserLibrary::userPalettesFileIndexFilename();
    const Data index = readFile(indexPath).value();
    const Data tornIndex(index.begin(), index.end() - 20);
    for (const Data& settings : {Data{}, Data{'b', 'p', 'l', 'i', 's', 't'}}) {
        for (const auto& [indexBytes, order] : {std::pair{std::optional(index), expected},
                                                {std::optional(tornIndex), expected},
                                                {std::optional<Data>(), dumpPalettes(sorted)}}) {
            ASSERT_TRUE(writeFileAtomically(userDefaultsFile(), settings));
            fs::remove(indexPath);
            if (indexBytes) {
                ASSERT_TRUE(writeFileAtomically(indexPath, *indexBytes));
            }
            EXPECT_EQ(runProbe({"dump"}), order) << settings.size() << " bytes of settings, index of "
                                                 << (indexBytes ? indexBytes->size() : 0) << " bytes";
        }
    }
}

}  // namespace
}  // namespace mv
