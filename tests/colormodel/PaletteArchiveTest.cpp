// The palette archive: its keys and classes as another program reads them, and decoding archives
// written elsewhere (another device, damaged or hostile ones).
#include "PaletteFixtures.h"
#include "colormodel/CLColor.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::entryFor;

constexpr const char* kHue = "myveltora.hue-circle";

// The archive read as a plain property list (through its XML form, where references are
// {"CF$UID": n}), with the objects it refers to.
struct ArchiveView {
    Value objects;
    explicit ArchiveView(const Data& archive) {
        plist_t node = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(archive.data()), uint32_t(archive.size()), &node);
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(node, &xml, &length);
        const auto value = propertyListFromData(std::span(reinterpret_cast<const uint8_t*>(xml), length));
        plist_to_xml_free(xml);
        plist_free(node);
        EXPECT_TRUE(value);
        top = (*value)["$top"]["root"];
        objects = (*value)["$objects"];
    }
    Value top;
    const Value& at(const Value& reference) const { return objects[size_t(reference["CF$UID"].toInteger())]; }
    std::string classOf(const Value& object) const { return at(object["$class"])["$classname"].toString(); }
};

std::shared_ptr<UIImage> solidImage(int width, int height) {
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(QColor(90, 160, 30));
    return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()));
}

CLUserLibrary::Ref decode(const Data& archive) {
    registerPaletteCodingClasses();
    return std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithData(archive));
}

Data archive(const CLUserLibrary::Ref& palette) { return KeyedArchiver::archivedDataWithRootObject(palette); }

TEST(PaletteArchive, KeysAndClassesAsAnotherReaderSeesThem) {
    auto palette = CLUserLibrary::create();
    palette->setName("Autumn");
    auto entry = entryFor(kHue, 44);
    entry->addTextTag("rust");
    palette->addUserColor(entry);
    palette->addTextTag("warm");
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier(kHue);
    palette->setExtractedColors({guide->colorWithDatabaseIdentifier(7)});

    ArchiveView view(archive(palette));
    const Value& root = view.at(view.top);
    EXPECT_EQ(view.classOf(root), "CLUserLibrary");
    EXPECT_EQ(view.at(root["uuid"]), Value(palette->uuid()));
    EXPECT_EQ(view.at(root["name"]), Value("Autumn"));
    EXPECT_EQ(root["hasLocation"], Value(false));
    for (const char* absent : {"location", "addressString", "extractionImageRelativePath", "extractionImageData"})
        EXPECT_FALSE(root.contains(absent)) << absent;
    EXPECT_EQ(view.at(root["backgroundImagePath"]), Value("background03.png"));
    const Value& tags = view.at(root["textTags"]);
    EXPECT_EQ(view.classOf(tags), "NSArray");
    EXPECT_EQ(view.at(tags["NS.objects"][0]), Value("warm"));

    const Value& memo = view.at(root["voiceMemo"]);
    EXPECT_EQ(view.classOf(memo), "CLVoiceMemo");
    EXPECT_EQ(view.at(memo["filename"]), Value(palette->voiceMemo()->uuid()));

    const Value& colour = view.at(view.at(root["userColors"])["NS.objects"][0]);
    EXPECT_EQ(view.classOf(colour), "CLUserColor");
    EXPECT_EQ(colour["dbid"], Value(44));
    EXPECT_EQ(view.at(colour["fdid"]), Value(kHue));

    const Value& extracted = view.at(view.at(root["extractedColors"])["NS.objects"][0]);
    EXPECT_EQ(view.classOf(extracted), "NSDictionary");
    EXPECT_EQ(extracted["NS.keys"].size(), 2u);

    // With a place, an address and a photo to carry along.
    palette->setLocation({48.85, 2.35});
    palette->setAddressString("Paris");
    palette->setExtractionImage(solidImage(8, 6));
    palette->setEncodeExtractionImage(true);
    ArchiveView carried(archive(palette));
    const Value& full = carried.at(carried.top);
    EXPECT_EQ(full["hasLocation"], Value(true));
    const Value& place = carried.at(full["location"]);
    EXPECT_EQ(carried.at(place["NS.objects"][0]), Value(48.85));
    EXPECT_EQ(carried.at(full["addressString"]), Value("Paris"));
    EXPECT_EQ(carried.at(full["extractionImageRelativePath"]), Value(*palette->extractionImageRelativePath()));
    const Data* png = carried.at(full["extractionImageData"]).getData();
    ASSERT_TRUE(png);
    EXPECT_EQ(Data(png->begin(), png->begin() + 4), (Data{0x89, 'P', 'N', 'G'}));
}

// Entries without a colour are dropped on reading; six entries stay six; "location" is read only
// with "hasLocation"; stored extracted colours go out unchanged even when they no longer resolve.
TEST(PaletteArchive, ReadingTakesWhatTheArchiveHolds) {
    auto palette = CLUserLibrary::create();
    for (int dbid = 1; dbid <= 5; ++dbid) palette->addUserColor(entryFor(kHue, dbid));
    palette->setUserColor(entryFor(kHue, 6), 5);
    palette->setUserColor(std::make_shared<CLUserColor>(), 6);
    palette->setLocation({5, 6});
    palette->setHasLocation(false);
    auto decoded = decode(archive(palette));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->userColors().size(), 6u);
    EXPECT_EQ(decoded->userColorAtIndex(5)->userLibrary(), decoded);
    EXPECT_FALSE(decoded->hasLocation());
    EXPECT_EQ(decoded->location().latitude, 0);
    EXPECT_EQ(decoded->uuid(), palette->uuid());
    EXPECT_EQ(decoded->voiceMemo()->uuid(), palette->voiceMemo()->uuid());

    auto ghost = std::make_shared<CLColor>();
    ghost->veltoraFandeckIdentifier = "myveltora.gone";
    ghost->veltoraDatabaseIdentifier = 3;
    palette->setExtractedColors({CLLibrary::veltoraFandeckWithIdentifier(kHue)->colorWithDatabaseIdentifier(3), ghost});
    decoded = decode(archive(palette));
    EXPECT_EQ(decoded->extractedColors().size(), 1u);
    const auto reread = decode(archive(decoded));
    ASSERT_TRUE(reread && reread->extractedColorCacheInfo());
    EXPECT_EQ(reread->extractedColorCacheInfo()->size(), 2u);
    EXPECT_EQ((*reread->extractedColorCacheInfo())[1]["fdid"], Value("myveltora.gone"));
}

// Texts are read bounded, cut at a character's boundary: a name of megabytes from another
// device is not carried into the home or the window.
TEST(PaletteArchive, TextsAreReadBounded) {
    auto palette = CLUserLibrary::create();
    const std::string longName = std::string(kMostPaletteTextBytes - 1, 'n') + "\xC3\xA9" + std::string(1'000'000, 'n');
    palette->setName(longName);
    for (size_t i = 0; i < kMostPaletteTags + 10; ++i) palette->addTextTag("tag " + std::to_string(i));
    auto entry = entryFor(kHue, 1);
    entry->addTextTag(std::string(5000, 'e'));
    palette->addUserColor(entry);
    const auto decoded = decode(archive(palette));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name(), std::string(kMostPaletteTextBytes - 1, 'n'));
    ASSERT_EQ(decoded->textTags().size(), kMostPaletteTags);
    EXPECT_EQ(decoded->textTags().back(), "tag " + std::to_string(kMostPaletteTags - 1));
    ASSERT_EQ(decoded->userColors().size(), 1u);
    EXPECT_EQ(decoded->userColorAtIndex(0)->textTags(), std::vector<std::string>{std::string(kMostPaletteTextBytes, 'e')});
}

// A palette sent by another device carries its photo. Reading it writes, removes and marks
// nothing, and decodes nothing: the photo's bytes stay in memory as they came, the sender's JPEG
// name (here naming a photo of this device's) is neither read nor removed, and the next save
// writes nothing for it, even when its uuid names a palette of this device's.
TEST(PaletteArchive, APhotoFromAnotherDeviceStaysInMemoryAndReadingLeavesNothingBehind) {
    CLUserLibrary::userLibraries();
    auto sender = CLUserLibrary::create();
    sender->setExtractionImage(solidImage(12, 9));
    sender->setEncodeExtractionImage(true);
    const Data body = archive(sender);
    const std::string senderFile = *sender->extractionImageRelativePath();
    CLUserLibrary::syncLibrariesThatNeedIt();
    const auto photosBefore = FileManager::defaultManager().contentsOfDirectoryAtPath(CLUserLibrary::extractionImageFolder());

    auto received = decode(body);
    ASSERT_TRUE(received);
    EXPECT_FALSE(received->extractionImage());
    const auto carried = UIImage::imageWithData(received->carriedExtractionImageData());
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->size().width, 12);
    EXPECT_FALSE(received->extractionImageRelativePath());
    EXPECT_TRUE(fs::exists(CLUserLibrary::extractionImageFolder() / senderFile));
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectoryAtPath(CLUserLibrary::extractionImageFolder()), photosBefore);
    std::vector<fs::path> written;
    CLUserLibrary::setFileWrittenHookForTesting([&](const fs::path& file) { written.push_back(file); });
    CLUserLibrary::syncLibrariesThatNeedIt();
    CLUserLibrary::setFileWrittenHookForTesting({});
    EXPECT_EQ(written, std::vector<fs::path>{CLUserLibrary::userPalettesFileIndexFilename()});
}

// Names from an archive never lead out of their folders: a hostile uuid is not written, and a
// memo or photo name of ".." or "../x" removes nothing when the palette is deleted.
TEST(PaletteArchive, HostileFileNamesStayInTheirFolders) {
    const fs::path victim = CLUserLibrary::userPalettesFolder().parent_path() / "victim.jpg";
    ASSERT_TRUE(writeFileAtomically(victim, UIImageJPEGRepresentation(solidImage(4, 4).get(), 0.8f)));
    auto palette = CLUserLibrary::create();
    palette->setUuid("../../escaped");
    palette->voiceMemo()->setFilename("..");
    palette->setExtractionImage(solidImage(4, 4));
    palette->setExtractionImageRelativePath("../victim.jpg");
    const Data hostile = archive(palette);
    palette->setExtractionImageRelativePath(std::nullopt);

    auto decoded = decode(hostile);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->uuid(), "../../escaped");
    EXPECT_FALSE(decoded->extractionImageRelativePath());
    EXPECT_EQ(decoded->voiceMemo()->filename(), fs::path());
    EXPECT_FALSE(decoded->voiceMemo()->audioFileExists());
    decoded->trueSync();
    decoded->setExtractionImage(solidImage(2, 2));
    decoded->deletePalette();
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(CLVoiceMemo::voiceMemoFolder()));
    EXPECT_FALSE(fs::exists(CLUserLibrary::userPalettesFolder().parent_path().parent_path() / "escaped.iupf"));
}

// An older memo class name with a full path: the file name is the path's last component.
struct OldVoiceMemo : Coding {
    std::string classNameForArchiver() const override { return "VoiceMemo"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(Value("1234"), "uuid");
        coder.encodeObject(Value("/var/mobile/Applications/X/Documents/memos/1234.caf"), "filename");
    }
    void initWithCoder(KeyedUnarchiver&) override {}
};

TEST(PaletteArchive, OlderMemoArchivesKeepOnlyTheFileName) {
    registerPaletteCodingClasses();
    auto memo = std::dynamic_pointer_cast<CLVoiceMemo>(
        KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(std::make_shared<OldVoiceMemo>())));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->uuid(), "1234");
    EXPECT_EQ(memo->storedFilename(), "1234.caf");
    EXPECT_EQ(memo->filename(), CLVoiceMemo::voiceMemoFolder() / "1234.caf");
}

TEST(PaletteArchive, DamagedArchivesGiveNoPalette) {
    auto palette = CLUserLibrary::create();
    palette->addUserColor(entryFor(kHue, 2));
    const Data good = archive(palette);
    for (size_t cut : {size_t(0), size_t(8), good.size() / 2, good.size() - 1}) {
        Error error;
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(std::span(good.data(), cut), &error), nullptr);
        EXPECT_EQ(error.domain, kKeyedArchiveErrorDomain);
    }
}

}  // namespace
}  // namespace mv
