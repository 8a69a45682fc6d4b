// The one-time conversion of first-version palettes ("up" folder, "up.idx") into today's.
#include "PaletteFixtures.h"
#include "colormodel/CLColor.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UserDefaults.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

namespace mv {
namespace {

namespace fs = std::filesystem;

// First-version archives, written the way that version wrote them.
struct V1Memo : Coding {
    std::string uuid, filename;
    std::string classNameForArchiver() const override { return "VoiceMemo"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(Value(uuid), "uuid");
        coder.encodeObject(Value(filename), "filename");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

struct V1Colour : Coding {
    std::string number, libraryName;
    std::shared_ptr<V1Memo> memo;
    std::string classNameForArchiver() const override { return "VTColor"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(Value(number), "number");
        coder.encodeObject(Value("name of " + number), "name");
        coder.encodeObject(Value(libraryName), "libraryName");
        if (memo) coder.encodeObject(std::shared_ptr<const Coding>(memo), "voiceMemo");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

struct V1Palette : Coding {
    std::string uuid, name, background = "paper.png";
    bool hasLocation = false;
    std::vector<std::shared_ptr<V1Colour>> colours;
    std::string classNameForArchiver() const override { return "VTUserLibrary"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(Value(uuid), "uuid");
        coder.encodeObject(Value(name), "name");
        coder.encodeObject(Value("old street"), "addressString");
        coder.encodeObject(colours, "colors");
        coder.encodeBool(hasLocation, "hasLocation");
        coder.encodeObject(Value(Value::Dictionary{{"latitude", 10.5}, {"longitude", 20.25}}), "location");
        if (!background.empty()) coder.encodeObject(Value(background), "backgroundImagePath");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

std::shared_ptr<V1Colour> v1Colour(std::string number, std::string guide) {
    auto colour = std::make_shared<V1Colour>();
    colour->number = std::move(number);
    colour->libraryName = std::move(guide);
    return colour;
}

// Palettes "V1-01"... named "Old 1"...; returns their uuids in listing order.
std::vector<std::string> writeVersion1Palettes(int count) {
    std::vector<std::string> uuids;
    for (int i = 1; i <= count; ++i) {
        V1Palette palette;
        palette.uuid = "V1-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        palette.name = "Old " + std::to_string(i);
        palette.colours.push_back(v1Colour("NS C30", "Neutral Steps"));
        writeFileAtomically(CLUserLibrary::version1UserPalettesFolder() / (palette.uuid + ".iupf"),
                            KeyedArchiver::archivedDataWithRootObject(std::make_shared<V1Palette>(palette)));
        uuids.push_back(palette.uuid);
    }
    UserDefaults::standardUserDefaults().setBool(false, "firstRun");
    return uuids;
}

void writeVersion1Index(const std::vector<std::string>& uuids) {
    ASSERT_TRUE(writeFileAtomically(CLUserLibrary::version1UserPalettesFileIndexFilename(),
                                    KeyedArchiver::archivedDataWithRootObject(Value(Value::Array(uuids.begin(), uuids.end())))));
}

std::vector<std::string> uuidsOf(const std::vector<CLUserLibrary::Ref>& palettes) {
    std::vector<std::string> uuids;
    for (const auto& palette : palettes) uuids.push_back(palette->uuid());
    return uuids;
}

size_t paletteFileCount() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(CLUserLibrary::userPalettesFolder()))
        count += entry.path().extension() == ".iupf";
    return count;
}

TEST(PaletteMigration, TenPalettesConvertInTheOldIndexOrderAndOnlyOnce) {
    auto uuids = writeVersion1Palettes(10);
    // The first palette in full: a renamed guide, a guide name outside the table, a number that
    // matches nothing, a memo archived with its full path, a place.
    V1Palette full;
    full.uuid = uuids[0];
    full.name = "Old 1";
    full.background.clear();
    full.hasLocation = true;
    auto memo = std::make_shared<V1Memo>();
    memo->uuid = "M1";
    memo->filename = "/var/mobile/Documents/memos/M1.caf";
    full.colours = {v1Colour("NS W50", "Grey Scale Coated"), v1Colour("A 1", "Unknown Guide"),
                    v1Colour("NS C30", "Neutral Steps"), v1Colour("no such colour", "Neutral Steps")};
    full.colours[0]->memo = memo;
    writeFileAtomically(CLUserLibrary::version1UserPalettesFolder() / (full.uuid + ".iupf"),
                        KeyedArchiver::archivedDataWithRootObject(std::make_shared<V1Palette>(full)));
    writeFileAtomically(CLUserLibrary::version1UserPalettesFolder() / "zz-damaged.iupf", Data{1, 2, 3});
    // The old index names nine of the ten, in reverse.
    writeVersion1Index(std::vector<std::string>(uuids.rbegin(), uuids.rend() - 1));

    const auto palettes = CLUserLibrary::userLibraries();
    std::vector<std::string> expected(uuids.rbegin(), uuids.rend() - 1);
    expected.push_back(uuids[0]);  // not in the old index, so it follows
    EXPECT_EQ(uuidsOf(palettes), expected);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("firstRunv2"));
    EXPECT_EQ(paletteFileCount(), 10u);

    const auto& first = palettes.back();
    EXPECT_EQ(first->name(), "Old 1");
    EXPECT_EQ(first->addressString(), "old street");
    EXPECT_TRUE(first->hasLocation());
    EXPECT_EQ(first->location().longitude, 20.25);
    EXPECT_EQ(first->backgroundImagePath(), "");
    EXPECT_NE(first->backgroundImage(), nullptr);  // a palette without a background shows the default one
    ASSERT_EQ(first->userColors().size(), 2u);
    EXPECT_EQ(first->colorAtIndex(0)->veltoraNumber, "NS W50");
    EXPECT_EQ(first->colorAtIndex(1)->veltoraNumber, "NS C30");
    EXPECT_EQ(first->userColorAtIndex(0)->voiceMemo()->storedFilename(), "M1.caf");
    EXPECT_FALSE(palettes[0]->hasLocation());
    EXPECT_EQ(palettes[0]->backgroundImagePath(), "paper.png");

    // The next start reads the converted files and leaves the first-version ones alone.
    QProcess probe;
    probe.start(QString::fromUtf8(MV_PALETTE_PROBE), {"dump"});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(), test::dumpPalettes(palettes));
    EXPECT_TRUE(fs::exists(CLUserLibrary::version1UserPalettesFolder() / (uuids[0] + ".iupf")));
}

// Eleven: the first ten in listing order (the old index is not read); the eleventh is written too,
// but the new index keeps it out of the list.
TEST(PaletteMigration, ElevenPalettesGiveTheFirstTen) {
    const auto uuids = writeVersion1Palettes(11);
    writeVersion1Index({uuids[10], uuids[9]});
    const auto palettes = CLUserLibrary::userLibraries();
    EXPECT_EQ(uuidsOf(palettes), std::vector<std::string>(uuids.begin(), uuids.begin() + 10));
    EXPECT_EQ(paletteFileCount(), 11u);
    EXPECT_EQ(palettes[3]->colorAtIndex(0)->veltoraNumber, "NS C30");
}

TEST(PaletteMigration, TenPalettesWithoutAnIndexKeepTheirListingOrder) {
    const auto uuids = writeVersion1Palettes(10);
    EXPECT_EQ(uuidsOf(CLUserLibrary::userLibraries()), uuids);
}

TEST(PaletteMigration, FewerThanTenAreFilledUpWithNewPalettes) {
    writeVersion1Palettes(3);
    const auto palettes = CLUserLibrary::userLibraries();
    ASSERT_EQ(palettes.size(), 10u);
    EXPECT_EQ(palettes[2]->name(), "Old 3");
    EXPECT_EQ(palettes[3]->name(), "User Palette 4");
    EXPECT_EQ(paletteFileCount(), 10u);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("firstRunv2"));
}

}  // namespace
}  // namespace mv
