/*
 * Checks how card records are saved to and read from a palette's layout file. Most tests write
 * records or raw bytes under a path made from a palette name, read them back and look at what
 * survived. Two kinds of damage are kept apart: a bad record leaves an empty slot in a list of
 * unchanged length, while a file that cannot be read as a list gives no records at all. The tests
 * share the layout folder inside the application support directory, so what one of them leaves
 * there is visible to the next.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/GeometryCoding.h"
#include "workspace/LayoutFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace mv {
namespace {

namespace fs = std::filesystem;

// Builds a valid record in which x tells one from another. The width of 260/3 and the resting
// transform, a turn of about 7 degrees (cosine 0.9925, sine 0.1219), have no short decimal form,
// so a file that rounded its numbers would fail the exact comparisons.
BoothViewCellLayoutInfoRef record(float x) {
    auto r = std::make_shared<BoothViewCellLayoutInfo>();
    r->originalFrame = CGRectMake(x, 20.25f, 260.0f / 3.0f, 130);
    r->originalTransform = CGAffineTransformMake(1.3f, 0, 0, 1.3f, 12.5f, -7.125f);
    r->originalTransformUnscaled = CGAffineTransformMake(0.99254615f, 0.12186934f, -0.12186934f, 0.99254615f, 12.5f, -7.125f);
    r->holderYOffset = 0;
    r->holderType = BoothViewCellLayoutInfo::kHolderTape;
    r->holderViewRotation = -0.1f;
    r->holderImageName = "tape3.png";
    return r;
}

// The mask keeps the permission bits and drops the file type. If stat fails the test is marked as
// failed and the result is 0, since the struct starts zeroed.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(LayoutFile, RecordsComeBackExactlyInTheirOrder) {
    fs::path path = layoutFilePathForPalette("5F0C2A7E-1111-4A4A-9C9C-000000000001");
    ASSERT_EQ(path.filename(), "5F0C2A7E-1111-4A4A-9C9C-000000000001.lyi");
    // A negative x with many digits and a very small one are included, because both are easily
    // changed on the way through text.
    ASSERT_TRUE(writeLayoutFile(path, {record(10), record(-33.333332f), record(1e-3f)}));
    auto back = readLayoutFile(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    const float xs[] = {10, -33.333332f, 1e-3f};
    for (size_t i = 0; i < 3; ++i) {
        const auto& r = *(*back)[i];
        auto expected = record(xs[i]);
        // Compared with plain equality, not a tolerance: every float has to come back as the same
        // value.
        EXPECT_EQ(r.originalFrame, expected->originalFrame) << i;
        EXPECT_EQ(r.originalTransform, expected->originalTransform) << i;
        EXPECT_EQ(r.originalTransformUnscaled, expected->originalTransformUnscaled) << i;
        EXPECT_EQ(r.holderType, expected->holderType);
        EXPECT_EQ(r.holderYOffset, expected->holderYOffset);
        EXPECT_EQ(r.holderViewRotation, expected->holderViewRotation);
        EXPECT_EQ(r.holderImageName, "tape3.png");
        // record() never sets this value, and it reads as zero even though the resting transform
        // is turned.
        EXPECT_EQ(r.cellViewRotation(), 0.0f);
    }
}

// Starts from a support directory without a layout folder and ends with a plain file in that
// place, so it cannot share the directory with tests that ran before it or need the folder
// afterwards.
TEST(LayoutFile, TheFolderIsTheOwnersAloneAndOnlyMadeWhenNothingIsThere) {
    fs::path folder = applicationSupportDirectory() / "layout";
    ASSERT_FALSE(fs::exists(folder));
    // Asking for the folder is what creates it; the check before this line shows it was not there.
    EXPECT_EQ(userLayoutFolder(), folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    // An existing folder is left as it is.
    fs::permissions(folder, fs::perms(0750));
    userLayoutFolder();
    EXPECT_EQ(modeOf(folder), 0750u);
    // A file in its place is not replaced; nothing can be written then, and nothing is read.
    fs::remove_all(folder);
    // Puts a regular file where the folder belongs. Asking for a path below must leave it alone,
    // and both writing and reading then fail by their return values.
    ASSERT_TRUE(writeFileAtomically(folder, std::vector<uint8_t>{'x'}));
    fs::path path = layoutFilePathForPalette("A");
    EXPECT_TRUE(fs::is_regular_file(folder));
    EXPECT_FALSE(writeLayoutFile(path, {record(1)}));
    EXPECT_FALSE(readLayoutFile(path));
}

TEST(LayoutFile, PaletteNamesThatAreNoPlainFileNameHaveNoFile) {
    // These names are empty, point to a folder or contain a separator, so joining them to the
    // folder would not give a file directly inside it. They yield an empty path, and writing to an
    // empty path is refused.
    for (const char* uuid : {"", "..", "../x", "a/b", "."}) {
        EXPECT_TRUE(layoutFilePathForPalette(uuid).empty()) << uuid;
        EXPECT_FALSE(writeLayoutFile(layoutFilePathForPalette(uuid), {record(1)})) << uuid;
    }
}

TEST(LayoutFile, RecordsThatCannotPlaceACardCountAsMissing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        // Damages one value of an otherwise valid record, so that a refusal can be put down to
        // that value alone.
        std::function<void(BoothViewCellLayoutInfo&)> spoil;
    } cases[] = {
        {"NaN in the frame", [&](auto& r) { r.originalFrame.origin.x = nan; }},
        {"infinite transform", [&](auto& r) { r.originalTransform.tx = inf; }},
        {"NaN holder offset", [&](auto& r) { r.holderYOffset = nan; }},
        {"infinite holder rotation", [&](auto& r) { r.holderViewRotation = -inf; }},
        {"zero width", [](auto& r) { r.originalFrame.size.width = 0; }},
        {"negative height", [](auto& r) { r.originalFrame.size.height = -130; }},
        {"singular resting transform", [](auto& r) { r.originalTransformUnscaled = CGAffineTransformMake(1, 2, 2, 4, 0, 0); }},
        {"zero lifted transform", [](auto& r) { r.originalTransform = CGAffineTransformMake(0, 0, 0, 0, 0, 0); }},
        {"far away", [](auto& r) { r.originalTransformUnscaled.tx = 100001; }},
        {"far away frame", [](auto& r) { r.originalFrame.origin.y = -250000; }},
        {"huge scale", [](auto& r) { r.originalTransform.a = 2e5f; }},
        {"another picture", [](auto& r) { r.holderImageName = "../../secret.png"; }},
        {"no picture", [](auto& r) { r.holderImageName.clear(); }},
        {"pin six", [](auto& r) { r.holderImageName = "pin6.png"; }},
    };
    // The cases cover numbers that are not finite, sizes that are not positive, transforms that
    // cannot be inverted, values beyond 100000 and picture names outside the known set. The
    // transform 1, 2, 2, 4 is singular because 1 * 4 - 2 * 2 is 0.
    for (const auto& c : cases) {
        auto bad = record(5);
        c.spoil(*bad);
        fs::path path = layoutFilePathForPalette("P");
        // Writing succeeds with the bad record in the middle; the refusal shows up on reading.
        ASSERT_TRUE(writeLayoutFile(path, {record(1), bad, record(3)}));
        auto back = readLayoutFile(path);
        ASSERT_TRUE(back) << c.what;
        ASSERT_EQ(back->size(), 3u) << c.what;
        EXPECT_TRUE((*back)[0]) << c.what;
        // The slot stays, but empty. Dropping it would shift the third record into second place,
        // and cards are matched to records by position.
        EXPECT_FALSE((*back)[1]) << c.what;
        ASSERT_TRUE((*back)[2]) << c.what;
        EXPECT_EQ((*back)[2]->originalFrame.origin.x, 3) << c.what;
    }
    // The limits themselves are fine.
    auto edge = record(-100000);
    // A distance of 100000 passes in either direction where 100001 was refused, and pin5 passes
    // where pin6 did not.
    edge->originalTransformUnscaled.ty = 100000;
    edge->holderImageName = "pin5.png";
    ASSERT_TRUE(writeLayoutFile(layoutFilePathForPalette("E"), {edge}));
    auto back = readLayoutFile(layoutFilePathForPalette("E"));
    ASSERT_TRUE(back && back->size() == 1 && (*back)[0]);
}

// Records whose rectangle or transform text is damaged read as the coder's zero values.
class TextRecord : public Coding {
public:
    // Stored as given, so a test can put text into the archive that a real record would never
    // write.
    std::string frame, transform;
    // The archive carries the name of the real record class, so reading builds a real record from
    // this text.
    std::string classNameForArchiver() const override { return "BoothViewCellLayoutInfo"; }
    // Writes just four values. The usable cases below show that a record can do without the
    // others.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(Value(frame), "originalFrame");
        coder.encodeObject(Value(transform), "originalTransform");
        coder.encodeObject(Value(transform), "originalTransformUnscaled");
        coder.encodeObject(Value("pin1.png"), "holderImageName");
    }
    // Nothing to read, since the archive names the other class.
    void initWithCoder(KeyedUnarchiver&) override {}
};

TEST(LayoutFile, GeometryTextIsReadStrictly) {
    struct Case {
        const char* frame;
        const char* transform;
        bool usable;
    } cases[] = {
        {"{{1, 2}, {86.66667, 130}}", "[1, 0, 0, 1, 5, 6]", true},
        {"  {{1,2},{3,4}} ", "[1,0,0,1,0,0]", true},
        {"{{1, 2}, {3}}", "[1, 0, 0, 1, 5, 6]", false},
        {"{{1, 2}, {3, 4}}x", "[1, 0, 0, 1, 5, 6]", false},
        {"{1, 2, 3, 4}", "[1, 0, 0, 1, 5, 6]", false},
        {"{{1, 2}, {3, 4}}", "[1, 0, 0, 1, 5]", false},
        {"{{1, 2}, {3, 4}}", "[1, 0, 0, 1, 5, 6, 7]", false},
        {"{{1, 2}, {3, 4}}", "[1, 0, 0, 1, nan, 6]", false},
        {"{{1, 2}, {3, 4}}", "[1e39, 0, 0, 1, 0, 0]", false},
        {"{{inf, 2}, {3, 4}}", "[1, 0, 0, 1, 0, 0]", false},
        {"", "", false},
    };
    // Damaged text turns into a zero rectangle or a zero transform, and the rule against zero
    // width or singular transforms then empties the slot. "{{1, 2}, {3}}" lacks a height, so the
    // whole frame is lost, not just that number. 1e39 is well formed but exceeds the largest
    // float, about 3.4e38. Spaces around or missing between the parts do no harm.
    for (const auto& c : cases) {
        auto r = std::make_shared<TextRecord>();
        r->frame = c.frame;
        r->transform = c.transform;
        auto back = layoutRecordsFromData(KeyedArchiver::archivedDataWithRootObject(std::vector{r}));
        // The list itself is intact in every case; only its one slot may be empty.
        ASSERT_TRUE(back && back->size() == 1) << c.frame << " " << c.transform;
        EXPECT_EQ((*back)[0] != nullptr, c.usable) << c.frame << " " << c.transform;
    }
}

TEST(LayoutFile, DamagedFilesGiveNoRecordsAndStayOnDisk) {
    fs::path path = layoutFilePathForPalette("D");
    ASSERT_TRUE(writeLayoutFile(path, {record(1), record(2)}));
    Data whole = *readFile(path);
    // Half the bytes keep a valid beginning but lose the end of the archive.
    Data truncated(whole.begin(), whole.begin() + long(whole.size() / 2));
    struct Case {
        const char* what;
        Data bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Data{'h', 'e', 'l', 'l', 'o'}},
        {"truncated", truncated},
        {"a plain value", KeyedArchiver::archivedDataWithRootObject(Value("records"))},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFileAtomically(path, c.bytes));
        auto back = readLayoutFile(path);
        // Either no result or an empty list will do, as both leave the caller without records. The
        // plain value is a sound archive whose root is no list of records.
        EXPECT_TRUE(!back || back->empty()) << c.what;
        // Reading must not clear away a file it cannot use.
        EXPECT_TRUE(fs::exists(path)) << c.what;
    }
    EXPECT_FALSE(readLayoutFile(userLayoutFolder() / "missing.lyi"));
}

}  // namespace
}  // namespace mv
