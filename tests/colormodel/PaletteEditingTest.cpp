// Editing a palette and its entries, and what a change marks for the next save.
#include "PaletteFixtures.h"
#include "colormodel/CLColor.h"
#include "ReadOnlyFolder.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <stdio.h>

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::entryFor;

// Guide that most entries here come from. The numbers passed with it are colour identifiers in
// that guide, so a list of them shows which entries a palette holds and in what order.
constexpr const char* kHue = "myveltora.hue-circle";

// Reduces a palette to its entries' identifiers in order, so one comparison shows a refused,
// replaced or moved entry.
std::vector<int> dbids(const CLUserLibrary& palette) {
    std::vector<int> result;
    for (const auto& entry : palette.userColors()) result.push_back(entry->databaseIdentifier());
    return result;
}

// Each call makes a new image object, which matters where setting the same object again must
// change nothing. Tests give their photos different widths, 60 and 30, so that a width read back
// from disk tells which photo was saved.
std::shared_ptr<UIImage> solidImage(int width, int height, QColor colour) {
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(colour);
    return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()));
}

// The palette files the next save writes, by the names of their palettes ("index" for the index).
std::vector<std::string> saved() {
    // Runs a real save and records, through the file-written hook, which files it wrote. The save
    // clears the marks, so a second call straight after reports only what was changed in between.
    std::vector<std::string> names;
    CLUserLibrary::setFileWrittenHookForTesting([&](const fs::path& file) {
        if (file == CLUserLibrary::userPalettesFileIndexFilename()) {
            names.push_back("index");
            return;
        }
        // A file is matched to a palette by its uuid, and only against the list of
        // userLibraries(). A palette made with create() that is not in that list is written
        // without adding a name here.
        for (const auto& palette : CLUserLibrary::userLibraries())
            if (file.filename() == palette->uuid() + ".iupf") names.push_back(palette->name());
    });
    CLUserLibrary::syncLibrariesThatNeedIt();
    // The hook holds a reference to the local list, so it has to be gone before this function
    // returns.
    CLUserLibrary::setFileWrittenHookForTesting(nullptr);
    // Sorting makes the result independent of the order of writing. Capitals sort before small
    // letters, so "User Palette 3" comes before "index" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Adding and inserting are refused once a palette has five entries, but setting an entry at the
// index just past the end still appends. The test builds a six-entry palette that way and then
// works back below the limit.
TEST(PaletteEditing, AtMostFiveEntriesAreAddedAndEntriesMoveByTheReorderRule) {
    auto palette = CLUserLibrary::create();
    for (int dbid = 1; dbid <= 5; ++dbid) palette->addUserColor(entryFor(kHue, dbid));
    // With five entries present both calls are dropped silently, at the end as well as at the
    // front, and the list stays 1 to 5.
    palette->addUserColor(entryFor(kHue, 6));
    palette->insertUserColor(entryFor(kHue, 7), 0);
    EXPECT_EQ(dbids(*palette), (std::vector<int>{1, 2, 3, 4, 5}));
    // Index 5 equals the size of the list, which makes this an append. Index 0 on the next line is
    // in use, so there the entry is swapped and the size stays six.
    palette->setUserColor(entryFor(kHue, 8), 5);  // appends a sixth
    palette->setUserColor(entryFor(kHue, 9), 0);  // replaces
    EXPECT_EQ(dbids(*palette), (std::vector<int>{9, 2, 3, 4, 5, 8}));

    // The target index counts positions before the entry is taken out. Entry 2 leaves index 1 for
    // the place before index 3, and once it is gone that place is index 2: 9, 2, 3, 4, 5, 8
    // becomes 9, 3, 2, 4, 5, 8.
    palette->moveUserColorAtIndex(1, 3);
    EXPECT_EQ(dbids(*palette), (std::vector<int>{9, 3, 2, 4, 5, 8}));
    // Removing at kCLNotFound or at 6, one past the last of six entries, does nothing. Removing
    // index 0 then takes out 9 and leaves 3, 2, 4, 5, 8.
    palette->removeUserColorAtIndex(kCLNotFound);
    palette->removeUserColorAtIndex(6);
    palette->removeUserColorAtIndex(0);
    palette->insertUserColor(entryFor(kHue, 10), 1);  // still five: refused
    // Takes out 8, the last of the five, which leaves four entries. The same insertion that was
    // refused one line earlier now succeeds and puts 10 at index 1.
    palette->removeUserColorAtIndex(4);
    palette->insertUserColor(entryFor(kHue, 10), 1);
    EXPECT_EQ(dbids(*palette), (std::vector<int>{3, 10, 2, 4, 5}));

    const auto entry = palette->userColorAtIndex(1);
    // Adding an entry also ties it back to its palette, so the entry can be asked which palette
    // holds it.
    EXPECT_EQ(entry->userLibrary(), palette);
    EXPECT_EQ(palette->indexOfUserColor(entry), 1u);
    EXPECT_EQ(palette->indexOfUserColor(entryFor(kHue, 10)), kCLNotFound);  // identity, not the colour
    EXPECT_EQ(palette->colorAtIndex(1)->veltoraDatabaseIdentifier, 10);
    EXPECT_EQ(palette->colors().size(), 5u);
    EXPECT_EQ(palette->firstUserColor()->databaseIdentifier(), 3);
    // An emptied palette answers firstUserColor() with null, so callers have to check before they
    // use it.
    palette->removeAllUserColors();
    EXPECT_EQ(palette->firstUserColor(), nullptr);
}

// An entry without a colour is a valid state and not an error: hasColor() is false and color() is
// null, both before a colour is set and after it is set to null.
TEST(PaletteEditing, AnEntryResolvesItsColourOnlyWhileItsGuideHasIt) {
    CLUserColor entry;
    EXPECT_FALSE(entry.hasColor());
    EXPECT_EQ(entry.color(), nullptr);
    entry.setColor(CLLibrary::veltoraFandeckWithIdentifier(kHue)->colorWithDatabaseIdentifier(12));
    EXPECT_TRUE(entry.hasColor());
    EXPECT_EQ(entry.fandeckIdentifier(), kHue);
    EXPECT_EQ(entry.databaseIdentifier(), 12);
    entry.setColor(nullptr);
    EXPECT_FALSE(entry.hasColor());
    // The memo object is there without having been set, with a file name built from its own uuid.
    // Having a memo therefore does not mean there is a recording; audioFileExists() tells that.
    EXPECT_NE(entry.voiceMemo(), nullptr);
    EXPECT_EQ(entry.voiceMemo()->filename(), CLVoiceMemo::voiceMemoFolder() / entry.voiceMemo()->uuid());
    EXPECT_FALSE(entry.voiceMemo()->audioFileExists());

    // A guide or colour that is gone: no colour, and a palette leaves it out of its colours.
    auto palette = CLUserLibrary::create();
    palette->addUserColor(entryFor(kHue, 1));
    // Stands for an entry whose colour cannot be found: it is given a colour, loses it again and
    // is then added. Of the two entries added to the palette, only the first counts in colors().
    auto gone = std::make_shared<CLUserColor>();
    gone->setColor(CLLibrary::veltoraFandeckWithIdentifier(kHue)->colorWithDatabaseIdentifier(2));
    gone->setColor(nullptr);
    palette->addUserColor(gone);
    EXPECT_EQ(palette->colors().size(), 1u);
    gone->addTextTag("a");
    gone->addTextTag("b");
    // Adding "a" a second time leaves no second copy behind, so the single removal that follows is
    // enough to leave only "b".
    gone->addTextTag("a");
    gone->removeTextTag("a");
    EXPECT_EQ(gone->textTags(), std::vector<std::string>{"b"});
}

// Goes through the setters one group at a time and reads from the next save which of them marked
// their palette. Names count from one, so palettes[2] is "User Palette 3".
TEST(PaletteEditing, ChangesMarkAPaletteAndTheSaveWritesItOnce) {
    const auto palettes = CLUserLibrary::userLibraries();
    // The first save writes the ten new palettes and the index, eleven files. With nothing marked
    // any more, the second writes the index alone.
    EXPECT_EQ(saved().size(), 11u);
    EXPECT_EQ(saved(), std::vector<std::string>{"index"});

    palettes[0]->setName("renamed");  // no mark: the renaming screen sends sync()
    // Neither an address nor a location marks the palette, so "User Palette 2" is missing from the
    // list below. Code that changes these and wants them on disk has to call sync() as well.
    palettes[1]->setAddressString("somewhere");
    palettes[1]->setLocation({1, 2});
    palettes[2]->addTextTag("warm");
    palettes[2]->addTextTag("warm");
    // Setting the memo the palette already has is no change and leaves no mark. A different memo
    // object, set in the next group, does mark it.
    palettes[3]->setVoiceMemo(palettes[3]->voiceMemo());
    EXPECT_EQ(saved(), (std::vector<std::string>{"User Palette 3", "index"}));

    palettes[3]->setVoiceMemo(std::make_shared<CLVoiceMemo>());
    // A mark is a state and not a count: two calls before a save still give one written file.
    palettes[4]->sync();
    palettes[4]->sync();
    palettes[5]->addUserColor(entryFor(kHue, 3));
    palettes[6]->removeUserColorAtIndex(0);  // nothing to remove: no mark
    EXPECT_EQ(saved(), (std::vector<std::string>{"User Palette 4", "User Palette 5", "User Palette 6", "index"}));

    // A palette made now is marked by its making; deleting it before it was written only unmarks it.
    auto temporary = CLUserLibrary::create();
    // If the mark outlived the deletion, the save below would write a file for a palette that is
    // gone.
    temporary->deletePalette();
    auto kept = CLUserLibrary::create();
    // Paths are collected here instead of names, and they are not sorted, so the comparison also
    // checks the order: the palette's file first, then the index.
    std::vector<fs::path> written;
    CLUserLibrary::setFileWrittenHookForTesting([&](const fs::path& file) { written.push_back(file); });
    CLUserLibrary::syncLibrariesThatNeedIt();
    CLUserLibrary::setFileWrittenHookForTesting(nullptr);
    EXPECT_EQ(written, (std::vector<fs::path>{CLUserLibrary::userPalettesFolder() / (kept->uuid() + ".iupf"),
                                              CLUserLibrary::userPalettesFileIndexFilename()}));
}

// Lists the whole photo folder, so that comparing two listings shows a leftover file as well as a
// missing one. The sorting is needed because a directory iterator gives no fixed order.
std::vector<std::string> photoFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(CLUserLibrary::extractionImageFolder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the palette back from its file and not from memory. The result is 0 when the archive
// cannot be read as a palette as well as when it has no photo.
double savedPhotoWidth(const CLUserLibrary& palette) {
    auto object = KeyedUnarchiver::unarchiveObjectWithFile(CLUserLibrary::userPalettesFolder() / (palette.uuid() + ".iupf"));
    auto saved = std::dynamic_pointer_cast<CLUserLibrary>(object);
    return saved && saved->extractionImage() ? saved->extractionImage()->size().width : 0;
}

// Follows one palette through a first photo, the same photo again, another photo and none. The
// name changes as soon as the photo is set, while the files in the folder change only with the
// save.
TEST(PaletteEditing, TheExtractionPhotoIsWrittenWithItsPaletteAndTheOldOneRemovedAfterIt) {
    CLUserLibrary::userLibraries();
    auto palette = CLUserLibrary::create();
    // Saving first clears the mark left by create(), so what later saves write for this palette
    // comes from the photo alone.
    CLUserLibrary::syncLibrariesThatNeedIt();
    const auto before = photoFiles();
    const auto photo = solidImage(60, 40, QColor(20, 120, 200));
    palette->setExtractionImage(photo);
    const auto name = palette->extractionImageRelativePath();
    ASSERT_TRUE(name);
    EXPECT_EQ(fs::path(*name).extension(), ".jpg");
    const fs::path file = CLUserLibrary::extractionImageFolder() / *name;
    EXPECT_FALSE(fs::exists(file));  // written with the palette
    EXPECT_FALSE(palette->isOnDisk());
    EXPECT_EQ(saved(), (std::vector<std::string>{"index"}));  // not in the list, but written
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(UIImage::imageWithContentsOfFile(file.string())->size().width, 60);
    EXPECT_EQ(savedPhotoWidth(*palette), 60);
    EXPECT_TRUE(palette->isOnDisk());

    std::vector<fs::path> written;
    CLUserLibrary::setFileWrittenHookForTesting([&](const fs::path& path) { written.push_back(path); });
    palette->setExtractionImage(photo);  // the same image: nothing happens
    CLUserLibrary::syncLibrariesThatNeedIt();
    CLUserLibrary::setFileWrittenHookForTesting(nullptr);
    // The one file is the index. Setting the same image object marks nothing and keeps the file
    // name, so neither the photo nor the archive is written again.
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(palette->extractionImageRelativePath(), name);

    // Another photo: the old file stays until the archive naming the new one is on disk.
    palette->setExtractionImage(solidImage(30, 20, QColor(200, 20, 20)));
    const fs::path second = CLUserLibrary::extractionImageFolder() / palette->extractionImageRelativePath().value();
    EXPECT_TRUE(fs::exists(file));
    saved();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(savedPhotoWidth(*palette), 30);

    // Clearing the photo takes the name away at once, but the archive on disk still names the file
    // until the next save. Removing it earlier would leave an archive pointing at nothing if the
    // program stopped in between.
    palette->setExtractionImage(nullptr);
    EXPECT_FALSE(palette->extractionImageRelativePath());
    EXPECT_TRUE(fs::exists(second));
    saved();
    EXPECT_EQ(photoFiles(), before);
    EXPECT_EQ(savedPhotoWidth(*palette), 0);
}

// The photo's file is part of the palette's save: when it or the archive cannot be written, the
// disk keeps the earlier archive with its earlier photo and nothing else, the palette stays
// unsaved and said, and the next save writes both.
TEST(PaletteEditing, APhotoOrArchiveThatCannotBeWrittenLeavesTheEarlierFilesAndIsSavedLater) {
    // One round of the test: the ending picks the file whose write fails, and the error is the
    // errno value the failure reports.
    struct Failure {
        const char* ending;
        int error;
    };
    // Photo and archive each get a turn at failing. When only the archive fails, the new photo
    // must not stay behind either, since no archive on disk would name it.
    for (const Failure failure : {Failure{".jpg", ENOSPC}, Failure{".jpg", EIO}, Failure{".iupf", ENOSPC}}) {
        SCOPED_TRACE(std::string(failure.ending) + " " + std::strerror(failure.error));
        UnsavedChanges::resetForTesting();
        CLUserLibrary::userLibraries();
        auto palette = CLUserLibrary::create();
        palette->setExtractionImage(solidImage(60, 40, QColor(20, 120, 200)));
        ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
        const fs::path archive = CLUserLibrary::userPalettesFolder() / (palette->uuid() + ".iupf");
        // The bytes and the listing are taken after a good save, so they describe the earlier
        // state that the failed save has to leave as it was.
        const auto archiveBefore = readFile(archive);
        const auto photosBefore = photoFiles();

        // Returning 0 lets a write go ahead, so only files with the chosen ending fail. The
        // replacement photo is 30 wide against the earlier 60, which shows below which of the two
        // the archive on disk gives.
        setWriteFailureForTesting([&](const fs::path& path) { return path.string().ends_with(failure.ending) ? failure.error : 0; });
        palette->setExtractionImage(solidImage(30, 20, QColor(200, 20, 20)));
        EXPECT_FALSE(CLUserLibrary::syncLibrariesThatNeedIt());
        EXPECT_EQ(readFile(archive), archiveBefore);
        EXPECT_EQ(photoFiles(), photosBefore);
        EXPECT_EQ(savedPhotoWidth(*palette), 60);
        EXPECT_FALSE(palette->isOnDisk());
        const auto unsaved = UnsavedChanges::current();
        ASSERT_TRUE(unsaved.contains(palette->unsavedKey()));
        // The record under the palette's key carries the error itself, so a full disk can be told
        // from a failing one.
        EXPECT_EQ(unsaved.at(palette->unsavedKey()).error, failure.error);

        setWriteFailureForTesting(nullptr);
        // Nothing is changed between the two saves. This one succeeds in writing both files only
        // because the failed save left the palette marked.
        EXPECT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
        EXPECT_TRUE(palette->isOnDisk());
        EXPECT_EQ(savedPhotoWidth(*palette), 30);
        // Only the number of files is compared: the new photo has a name of its own and takes the
        // place of the old one.
        EXPECT_EQ(photoFiles().size(), photosBefore.size());
        EXPECT_TRUE(fs::exists(CLUserLibrary::extractionImageFolder() / palette->extractionImageRelativePath().value()));
        palette->deletePalette();
    }
    UnsavedChanges::resetForTesting();
}

// A deleted palette whose file cannot be removed would be back at the next start: it is said and
// removed by a later save.
TEST(PaletteEditing, ADeletionThatFailsIsSaidAndDoneLater) {
    CLUserLibrary::userLibraries();
    UnsavedChanges::resetForTesting();
    auto palette = CLUserLibrary::create();
    palette->setName("Gone");
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    const fs::path archive = CLUserLibrary::userPalettesFolder() / (palette->uuid() + ".iupf");
    {
        test::ReadOnlyFolder readOnly(CLUserLibrary::userPalettesFolder());
        // In that mode only moves fail and a removal would still go through, so the case cannot be
        // set up and the test is skipped.
        if (std::string(readOnly.how()) == "moves failing with EROFS") GTEST_SKIP() << "needs a folder that refuses removals";
        // Deleting tries to remove the file at once, without waiting for a save. The failure shows
        // in the unsaved changes and not as a return value.
        palette->deletePalette();
        EXPECT_TRUE(fs::exists(archive));
        const auto unsaved = UnsavedChanges::current();
        ASSERT_TRUE(unsaved.contains(palette->unsavedKey()));
        EXPECT_EQ(unsaved.at(palette->unsavedKey()).subject, "the removal of the palette \"Gone\"");
        // A removal still outstanding makes the whole save report failure, even though no palette
        // has changed.
        EXPECT_FALSE(CLUserLibrary::syncLibrariesThatNeedIt());
    }
    // The folder accepts changes again once the block has ended. The save repeats the removal by
    // itself and then clears the record, so nobody has to call deletePalette() a second time.
    EXPECT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(UnsavedChanges::current().empty());
    UnsavedChanges::resetForTesting();
}

// A deleted palette's photo goes with it; one whose removal fails is removed by a later save.
TEST(PaletteEditing, APhotoGoesWithItsPaletteEvenWhenItsRemovalFailsAtFirst) {
    CLUserLibrary::userLibraries();
    UnsavedChanges::resetForTesting();
    const auto before = photoFiles();
    auto palette = CLUserLibrary::create();
    palette->setExtractionImage(solidImage(60, 40, QColor(20, 120, 200)));
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    const fs::path photo = CLUserLibrary::extractionImageFolder() / palette->extractionImageRelativePath().value();
    ASSERT_TRUE(fs::exists(photo));
    {
        // Only the photo folder is closed. The palette's archive lies in another folder and goes
        // at once, which leaves a photo that no palette on disk names.
        test::ReadOnlyFolder readOnly(CLUserLibrary::extractionImageFolder());
        if (std::string(readOnly.how()) == "moves failing with EROFS") GTEST_SKIP() << "needs a folder that refuses removals";
        palette->deletePalette();
        EXPECT_FALSE(fs::exists(CLUserLibrary::userPalettesFolder() / (palette->uuid() + ".iupf")));
        EXPECT_TRUE(fs::exists(photo));
        // A retry that fails must not drop the photo from the pending removals, or the save after
        // the block would not know of it any more.
        CLUserLibrary::syncLibrariesThatNeedIt();
        EXPECT_TRUE(fs::exists(photo));
    }
    CLUserLibrary::syncLibrariesThatNeedIt();
    EXPECT_EQ(photoFiles(), before);
    UnsavedChanges::resetForTesting();
}

// A palette file another program wrote since this one read or wrote it is judged by its bytes.
// The same bytes (touched, written back, an identical copy restored) are no change: the save goes
// over them. Other bytes, even with the time set back, are set aside beside it and said, and the
// user's version is saved.
TEST(PaletteEditing, AFileAnotherProgramWroteIsJudgedByItsBytes) {
    CLUserLibrary::userLibraries();
    registerPaletteCodingClasses();
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    // Builds a readable palette archive with the same uuid but another name. The file fits its
    // place, yet its bytes differ from the ones saved here.
    const auto archiveOf = [](const std::string& uuid, const std::string& name) {
        auto palette = std::make_shared<CLUserLibrary>();
        palette->setUuid(uuid);
        palette->setName(name);
        return KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const Coding>(palette));
    };
    // The function plays the other program and runs between two saves. The flag says whether the
    // bytes in the file end up different, which alone decides if a copy is kept aside.
    struct Case {
        const char* what;
        std::function<void(const fs::path& file, const Data& ours)> outside;
        bool changed;
    };
    const std::vector<Case> cases{
        {"touched", [](const fs::path& file, const Data&) { fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(1)); }, false},
        {"written back", [](const fs::path& file, const Data& ours) { ASSERT_TRUE(writeFileAtomically(file, ours)); }, false},
        {"an identical copy restored", [](const fs::path& file, const Data& ours) {
             // Renaming a copy over the file gives it another inode and an older time while the
             // bytes stay the same. A check by file identity or time would wrongly report a change
             // here.
             const fs::path copy = file.string() + ".copy";
             ASSERT_TRUE(writeFileAtomically(copy, ours));
             fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(48));
             fs::rename(copy, file);
         }, false},
        {"an older copy restored", [&](const fs::path& file, const Data&) {
             ASSERT_TRUE(writeFileAtomically(file, archiveOf(file.stem().string(), "Older")));
             fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(48));
         }, true},
        {"rewritten in place with its time set back", [&](const fs::path& file, const Data&) {
             // The reverse case: writing in place keeps the inode, and the old time is put back
             // afterwards. Only a look at the contents can notice this one.
             const auto before = fs::last_write_time(file);
             const Data theirs = archiveOf(file.stem().string(), "Theirs");
             FILE* out = std::fopen(file.c_str(), "wb");
             ASSERT_NE(out, nullptr);
             std::fwrite(theirs.data(), 1, theirs.size(), out);
             std::fclose(out);
             fs::last_write_time(file, before);
         }, true},
    };
    for (const auto& [what, outside, changed] : cases) {
        SCOPED_TRACE(what);
        UnsavedChanges::resetForTesting();
        auto palette = CLUserLibrary::create();
        palette->setName("Mine");
        ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
        const fs::path archive = folder / (palette->uuid() + ".iupf");
        const Data ours = readFile(archive).value();
        outside(archive, ours);
        // Read after the outside step, so it holds the other program's bytes where there was a
        // change and the same bytes as before where there was none.
        const Data theirs = readFile(archive).value();
        std::vector<std::string> said;
        // The integer's value is not used. The object only identifies the observer, so that the
        // same pointer can take it off again before the list it writes to goes out of scope.
        const auto observer = std::make_shared<int>();
        NotificationCenter::defaultCenter().addObserver(observer, kCLUserLibraryChangedElsewhereNotification, nullptr,
                                                        [&](const Notification& note) {
            said.push_back(*note.userInfo.find("palette")->second.getString() + " kept as " +
                           *note.userInfo.find("keptAs")->second.getString());
        });

        // Marks the palette, without which the save would not touch its file. The tag also proves
        // below that the file now holds the user's version.
        palette->addTextTag("mine");
        EXPECT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
        NotificationCenter::defaultCenter().removeObserver(observer.get());
        EXPECT_TRUE(palette->isOnDisk());
        const auto saved = std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithFile(archive));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->textTags(), std::vector<std::string>{"mine"});
        const fs::path aside = archive.string() + ".other";
        EXPECT_EQ(fs::exists(aside), changed);
        if (changed) {
            EXPECT_EQ(readFile(aside), theirs);
            EXPECT_EQ(said, std::vector<std::string>{"Mine kept as " + aside.filename().string()});
        } else {
            EXPECT_TRUE(said.empty());
        }
        palette->deletePalette();
        // The copy set aside belongs to no palette and is cleared away by the test itself. In the
        // unchanged cases there is none, and removing a missing file is no error.
        fs::remove(aside);
    }
    UnsavedChanges::resetForTesting();
}

// Another program's version of a palette file stays in the file itself until the user's is in
// place: a write that fails leaves it there, with no copy beside it, and the save that succeeds
// keeps it aside first, also where hard links do not reach between the file and its copy (EXDEV:
// a file mounted on its own), by a checked copy. A version written while the save is under way
// (its flush on a slow disk) is caught just before the replacing and kept aside too; and one
// written after that last look, which the replacing swaps out of the file, is moved aside.
const std::string kTheirs = "their version";

// Writes straight over the existing file with stdio, so the write hooks set for testing do not
// come into play. That lets a hook call it in the middle of a save without setting itself off
// again.
void writeOutside(const fs::path& file) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(kTheirs.data(), 1, kTheirs.size(), out);
    std::fclose(out);
}

// Takes the place of the exchanging call. It changes the target first and then does the real
// exchange, so the other version ends up under the temporary name and has to be rescued from
// there.
int exchangeAfterALateWrite(const char* from, const char* to) {
    writeOutside(to);
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}

// Puts the outside write at a different moment of the save in each round. The end must be the same
// each time: the user's version in the file, the other one beside it, and one notification.
TEST(PaletteEditing, AnOutsideVersionStaysInItsFileUntilTheUsersIsWritten) {
    CLUserLibrary::userLibraries();
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    enum class Written { BeforeTheSave, BeforeTheSaveNoLinksAcross, DuringTheWrite, AfterTheLastLook };
    for (const auto& [how, written] : {std::pair{"changed before the save", Written::BeforeTheSave},
                                       std::pair{"changed before the save, no link across mounts", Written::BeforeTheSaveNoLinksAcross},
                                       std::pair{"changed during the write", Written::DuringTheWrite},
                                       std::pair{"changed after the last look", Written::AfterTheLastLook}}) {
        SCOPED_TRACE(how);
        UnsavedChanges::resetForTesting();
        auto palette = CLUserLibrary::create();
        palette->setName("Mine");
        ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
        const fs::path archive = folder / (palette->uuid() + ".iupf");
        const fs::path aside = archive.string() + ".other";
        std::vector<std::string> said;
        const auto observer = std::make_shared<int>();
        NotificationCenter::defaultCenter().addObserver(observer, kCLUserLibraryChangedElsewhereNotification, nullptr,
                                                        [&](const Notification& note) {
            said.push_back(*note.userInfo.find("keptAs")->second.getString());
        });
        palette->addTextTag("mine");
        switch (written) {
        case Written::BeforeTheSave:
        case Written::BeforeTheSaveNoLinksAcross:
            writeOutside(archive);
            // Fails the archive's own write and nothing else. A copy put aside before the user's
            // version was safely written would show up in the check that there is none.
            setWriteFailureForTesting([&](const fs::path& path) { return path == archive ? EIO : 0; });
            EXPECT_FALSE(CLUserLibrary::syncLibrariesThatNeedIt());
            EXPECT_EQ(readFile(archive), Data(kTheirs.begin(), kTheirs.end()));
            EXPECT_FALSE(fs::exists(aside));
            EXPECT_TRUE(said.empty());
            setWriteFailureForTesting(nullptr);
            // Makes the linking fail as it does between two mounts, so the good save below has to
            // keep the other version by copying its bytes.
            if (written == Written::BeforeTheSaveNoLinksAcross) setFileMoveCallsForTesting(nullptr, test::failingWith<EXDEV>);
            break;
        case Written::DuringTheWrite:
            // The check before the write finds the file as this copy wrote it.
            setWriteFailureForTesting([&](const fs::path& path) {
                if (path == archive) writeOutside(archive);
                return 0;
            });
            break;
        case Written::AfterTheLastLook: setFileMoveCallsForTesting(nullptr, nullptr, exchangeAfterALateWrite); break;
        }
        EXPECT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
        setWriteFailureForTesting(nullptr);
        // Puts the real calls back. Without this the late write would happen again in later saves.
        setFileMoveCallsForTesting(nullptr, nullptr);
        NotificationCenter::defaultCenter().removeObserver(observer.get());
        EXPECT_EQ(readFile(aside), Data(kTheirs.begin(), kTheirs.end()));
        const auto saved = std::dynamic_pointer_cast<CLUserLibrary>(KeyedUnarchiver::unarchiveObjectWithFile(archive));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->textTags(), std::vector<std::string>{"mine"});
        // Comparing the whole list checks that the user is told exactly once, and not again for
        // the failed attempt before it.
        EXPECT_EQ(said, std::vector<std::string>{aside.filename().string()});
        palette->deletePalette();
        fs::remove(aside);
    }
    UnsavedChanges::resetForTesting();
}

// A palette file copied under another name (a duplicate restored by hand) names the photo of its
// first: replacing or deleting the first's photo keeps the file while the copy names it, and it
// goes once neither does.
TEST(PaletteEditing, APhotoTwoPaletteFilesNameStaysUntilNeitherDoes) {
    CLUserLibrary::userLibraries();
    auto palette = CLUserLibrary::create();
    palette->setExtractionImage(solidImage(60, 40, QColor(20, 120, 200)));
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    const fs::path folder = CLUserLibrary::userPalettesFolder();
    const fs::path photo = CLUserLibrary::extractionImageFolder() / palette->extractionImageRelativePath().value();
    const fs::path copy = folder / (CLUserLibrary::globallyUniqueIdentifier() + ".iupf");
    // The copy's contents still name the photo of the palette it was made from, so from here on
    // two archives on disk refer to one photo file.
    fs::copy_file(folder / (palette->uuid() + ".iupf"), copy);

    palette->setExtractionImage(solidImage(30, 20, QColor(200, 20, 20)));
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    EXPECT_TRUE(fs::exists(photo));
    const fs::path second = CLUserLibrary::extractionImageFolder() / palette->extractionImageRelativePath().value();
    // The copy now names the second photo too. After the palette is deleted it is the only archive
    // doing so, and that is enough to keep the file.
    fs::copy_file(folder / (palette->uuid() + ".iupf"), copy, fs::copy_options::overwrite_existing);
    palette->deletePalette();
    EXPECT_TRUE(fs::exists(second));
    fs::remove(copy);

    // The opposite case: just one archive names this photo, so clearing it and saving removes the
    // file.
    auto other = CLUserLibrary::create();
    other->setExtractionImage(solidImage(30, 20, QColor(20, 200, 20)));
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    const fs::path third = CLUserLibrary::extractionImageFolder() / other->extractionImageRelativePath().value();
    other->setExtractionImage(nullptr);
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    EXPECT_FALSE(fs::exists(third));
    other->deletePalette();
}

// What the start makes (a new user's ten palettes) is the program's own until the user changes it:
// a save that fails says so, and the user's change then is the user's.
TEST(PaletteEditing, APaletteTheStartMadeIsTheProgramsUntilTheUserChangesIt) {
    const auto palettes = CLUserLibrary::userLibraries();
    // Has to match the wording under which the unsaved changes are listed, because the count below
    // looks for this exact text.
    const std::string subject = "the palette \"" + palettes[7]->name() + "\"";
    const auto usersUnsaved = [&] { return std::ranges::count(UnsavedChanges::usersUnsaved(), subject); };
    // The palette may still be unsaved at this point, but it counts as the program's and is left
    // out of the user's unsaved changes. No other test here uses palettes[7].
    EXPECT_EQ(palettes[7]->madeBy(), ChangeBy::Program);
    EXPECT_EQ(usersUnsaved(), 0);
    // One change by the user makes the whole palette the user's, and it is listed as unsaved at
    // once, before a save has been tried.
    palettes[7]->addTextTag("mine");
    EXPECT_EQ(palettes[7]->madeBy(), ChangeBy::User);
    EXPECT_EQ(usersUnsaved(), 1);
    ASSERT_TRUE(CLUserLibrary::syncLibrariesThatNeedIt());
    EXPECT_EQ(usersUnsaved(), 0);
}

TEST(PaletteEditing, ExtractedColoursResolveOnDemandAndMissingOnesAreLeftOut) {
    auto palette = CLUserLibrary::create();
    const auto guide = CLLibrary::veltoraFandeckWithIdentifier("myveltora.neutral-steps");
    palette->setExtractedColors({guide->colorWithDatabaseIdentifier(2), guide->colorWithDatabaseIdentifier(4)});
    // A path to a file that does not exist is accepted. It is resolved against the user images
    // folder, and the gap shows only when the image is asked for and comes back null.
    palette->setBackgroundImagePath("nothing-here.png");
    EXPECT_EQ(palette->_imagePath(), CLUserLibrary::userImagesFolder() / "nothing-here.png");
    EXPECT_EQ(palette->backgroundImage(), nullptr);
    palette->setBackgroundImagePath("background02.png");
    EXPECT_NE(palette->backgroundImage(), nullptr);

    auto other = CLUserLibrary::create();
    other->setName("source");
    other->addUserColor(entryFor(kHue, 30));
    other->addTextTag("t");
    other->setLocation({3, 4});
    // The flag is separate from the coordinates. After the copy the receiving palette has latitude
    // 3 but still reports no location, so callers must ask hasLocation() first.
    other->setHasLocation(false);
    palette->updateFromPalette(*other);
    EXPECT_EQ(palette->name(), "source");
    EXPECT_EQ(dbids(*palette), std::vector<int>{30});
    // The taken-over entry has to point to its new palette. Still tied to the source, it would
    // report the wrong palette when asked.
    EXPECT_EQ(palette->userColorAtIndex(0)->userLibrary(), palette);
    EXPECT_EQ(palette->textTags(), std::vector<std::string>{"t"});
    EXPECT_EQ(palette->location().latitude, 3);
    EXPECT_FALSE(palette->hasLocation());
    // The two palettes must not share a memo object, as its file name comes from its uuid and both
    // would then use the same recording.
    EXPECT_NE(palette->voiceMemo(), other->voiceMemo());
    // The source has no extracted colours, and the two set above are still there: the update does
    // not carry over this list.
    EXPECT_EQ(palette->extractedColors().size(), 2u);
}

}  // namespace
}  // namespace mv
