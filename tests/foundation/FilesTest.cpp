#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "ReadOnlyFolder.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

TEST(PathsTest, DataRootFollowsTheEnvironment) {
    const fs::path home = std::getenv("MYVELTORA_HOME");
    EXPECT_EQ(dataRootDirectory(), home);
    EXPECT_EQ(applicationSupportDirectory(), home / "Library/Application Support");
    EXPECT_TRUE(fs::is_directory(documentsDirectory()));
    EXPECT_TRUE(fs::is_directory(cachesDirectory()));
    EXPECT_TRUE(fs::is_directory(applicationSupportDirectory()));

    unsetenv("MYVELTORA_HOME");
    setenv("XDG_DATA_HOME", (home / "xdg").c_str(), 1);
    EXPECT_EQ(dataRootDirectory(), home / "xdg/myVELTORA");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (home / "user").c_str(), 1);
    EXPECT_EQ(documentsDirectory(), home / "user/.local/share/myVELTORA/Documents");
    EXPECT_TRUE(fs::is_directory(home / "user/.local/share/myVELTORA/Library/Caches"));
}

TEST(PathsTest, ResourcesBesideTheExecutableOrFromTheOverride) {
    EXPECT_EQ(resourceDirectory(), fs::path(std::getenv("MV_BUILD_DIR")) / "resources");
    const fs::path dir = fs::path(std::getenv("MYVELTORA_HOME")) / "bundle";
    fs::create_directories(dir / "Decks");
    ASSERT_TRUE(writeFileAtomically(dir / "Decks/one.deck", bytes("x")));
    setenv("MYVELTORA_RESOURCES", dir.c_str(), 1);
    EXPECT_EQ(pathForResource("Decks/one", "deck"), dir / "Decks/one.deck");
    EXPECT_EQ(pathForResource("Decks/two", "deck"), fs::path());
}

// The program's folder, and the modules and resources beside it, however the program is started:
// never the working folder, where anyone may have put a "lib" or "resources" folder.
TEST(PathsTest, TheProgramFindsItsOwnFolderHoweverItIsStarted) {
    const fs::path probe = PATHS_PROBE;
    const fs::path build = fs::path(std::getenv("MV_BUILD_DIR"));
    const fs::path work = fs::path(std::getenv("MYVELTORA_HOME")) / "work";
    fs::create_directories(work / "lib");
    fs::create_directories(work / "resources");
    const std::string expected = "program " + probe.parent_path().string() + "\nmodules " + (build / "lib").string() +
                                 "\nresources " + (build / "resources").string() + "\n";
    unsetenv("MYVELTORA_RESOURCES");
    // The output of a shell command run in `work`, with the probe's folder first on the PATH.
    const auto run = [&](const std::string& command) {
        const std::string line = "cd '" + work.string() + "' && PATH='" + probe.parent_path().string() + "':\"$PATH\" " + command;
        FILE* pipe = ::popen(line.c_str(), "r");
        std::string out;
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) ::pclose(pipe);
        return out;
    };
    const fs::path relative = fs::relative(probe, work);
    // A user and mount namespace with an empty /proc, as a container or chroot without /proc (where
    // the leak check, which reads /proc, stays off).
    const std::string withoutProc =
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" unshare -rm sh -c 'mount -t tmpfs none /proc && exec \"$0\"' ";
    const bool canHideProc = run("unshare -rm sh -c 'mount -t tmpfs none /proc && test ! -e /proc/self/exe' && echo yes") == "yes\n";
    struct Start {
        const char* how;
        std::string command;
        bool needsHiddenProc = false;
    };
    for (const Start& start : {Start{"by its full path", probe.string()},
                               Start{"through the dynamic loader", "/lib64/ld-linux-x86-64.so.2 " + probe.string()},
                               Start{"by a relative name without /proc", withoutProc + relative.string(), true},
                               Start{"through the PATH without /proc", withoutProc + "paths_probe", true},
                               Start{"by its full path without /proc", withoutProc + probe.string(), true}}) {
        if (start.needsHiddenProc && !canHideProc) {
            ADD_FAILURE() << "unshare -rm could not hide /proc; needed to start the program " << start.how;
            continue;
        }
        EXPECT_EQ(run(start.command + " 2>/dev/null"), expected) << "started " << start.how;
    }
}

TEST(AtomicFileTest, WriteInterruptedBeforeRenameLeavesTheOldFile) {
    const fs::path file = applicationSupportDirectory() / "palette.iupf";
    ASSERT_TRUE(writeFileAtomically(file, bytes("old contents")));

    // The child dies half-way through its write: the file-size limit stops it after 4 KiB.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        Error error;
        const bool ok = writeFileAtomically(file, Data(1 << 20, 'n'), &error);
        _exit(!ok && error.domain == kPOSIXErrorDomain && error.code == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(readFile(file), bytes("old contents"));
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectoryAtPath(file.parent_path()),
              std::vector<std::string>{"palette.iupf"});  // no temporary file left behind
}

TEST(AtomicFileTest, ReplacementKeepsPermissionsAndUnreadableFilesGiveErrors) {
    const fs::path file = documentsDirectory() / "notes";
    ASSERT_TRUE(writeFileAtomically(file, bytes("1")));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(writeFileAtomically(file, bytes("2")));
    EXPECT_EQ(readFile(file), bytes("2"));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    Error error;
    EXPECT_FALSE(readFile(documentsDirectory() / "missing", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(readFile(documentsDirectory(), &error));
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_FALSE(writeFileAtomically(documentsDirectory() / "no/such/folder/file", bytes("x"), &error));
    EXPECT_EQ(error.code, ENOENT);
}

// A replaced file is a new file (the rename puts another inode in its place); one left alone keeps
// its inode.
TEST(AtomicFileTest, AnUnchangedFileIsLeftAloneAndAChangedOneReplaced) {
    const fs::path file = documentsDirectory() / "index";
    auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_TRUE(writeFileAtomicallyIfChanged(file, bytes("abc")));
    EXPECT_EQ(readFile(file), bytes("abc"));
    const auto first = inode();
    ASSERT_TRUE(writeFileAtomicallyIfChanged(file, bytes("abc")));
    EXPECT_EQ(inode(), first);
    for (const char* other : {"abd", "ab", "abcd"}) {
        const auto before = inode();
        ASSERT_TRUE(writeFileAtomicallyIfChanged(file, bytes(other)));
        EXPECT_EQ(readFile(file), bytes(other));
        EXPECT_NE(inode(), before) << other;
    }
}

// A file set aside again under the same name (damaged once more, a second restore from a backup)
// never replaces the copy set aside before: each keeps its bytes under the first free name, and
// the answer is the name taken. A name held by a folder is passed over too.
TEST(AtomicFileTest, SettingAsideNeverReplacesACopySetAsideBefore) {
    const fs::path file = documentsDirectory() / "3.iupf";
    const auto setAsideWith = [&](const char* text, std::string_view ending) {
        EXPECT_TRUE(writeFileAtomically(file, bytes(text)));
        return setFileAside(file, ending).path.filename().string();
    };
    EXPECT_EQ(setAsideWith("first", ".damaged"), "3.iupf.damaged");
    EXPECT_EQ(setAsideWith("second", ".damaged"), "3.iupf.damaged-2");
    EXPECT_EQ(setAsideWith("listed", ".unlisted"), "3.iupf.unlisted");
    fs::create_directory(documentsDirectory() / "3.iupf.damaged-3");
    EXPECT_EQ(setAsideWith("third", ".damaged"), "3.iupf.damaged-4");
    EXPECT_FALSE(fs::exists(file));
    for (const auto& [name, text] : {std::pair{"3.iupf.damaged", "first"}, {"3.iupf.damaged-2", "second"},
                                     {"3.iupf.unlisted", "listed"}, {"3.iupf.damaged-4", "third"}})
        EXPECT_EQ(readFile(documentsDirectory() / name), bytes(text)) << name;
    // Nothing to move: the answer is the file's own name, and why.
    EXPECT_EQ(setFileAside(documentsDirectory() / "missing"), (FileSetAside{documentsDirectory() / "missing", ENOENT}));
}

// The files of a folder, each with its bytes.
std::map<std::string, Data> filesIn(const fs::path& folder) {
    std::map<std::string, Data> files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = readFile(entry.path()).value();
    return files;
}

// Sets `file` aside three times, each time written anew; answers the names taken, checking that
// each copy keeps its own bytes and that nothing else is in the folder.
std::vector<std::string> setAsideThrice(const fs::path& file, const std::string& label) {
    std::vector<std::string> taken;
    for (const char* text : {"first", "second", "third"}) {
        EXPECT_TRUE(writeFileAtomically(file, bytes(text))) << label;
        const FileSetAside aside = setFileAside(file);
        EXPECT_TRUE(aside.moved()) << label << " " << text << ": " << std::strerror(aside.error);
        EXPECT_EQ(aside.path.parent_path(), file.parent_path());
        taken.push_back(aside.path.filename().string());
    }
    EXPECT_FALSE(fs::exists(file)) << label;
    EXPECT_EQ(filesIn(file.parent_path()),
              (std::map<std::string, Data>{{taken[0], bytes("first")}, {taken[1], bytes("second")}, {taken[2], bytes("third")}}))
        << label;
    for (const auto& name : taken) EXPECT_LE(name.size(), 255u) << label << " " << name;
    return taken;
}

// Names near the limit of 255 bytes (a restore from a backup or another program can make them),
// set aside three times: each copy takes a name that fits, its stem shortened at a character's
// start, keeping the extension, the ending and the number, and no copy replaces another. The
// characters of two, three and four bytes, shifted by the ASCII before them, put every cut the
// three endings make into the middle of a character in some row.
TEST(AtomicFileTest, LongNamesAreShortenedToFitWhenSetAside) {
    const fs::path folder = documentsDirectory() / "long";
    struct Stem {
        const char* label;
        std::string before, character;
    };
    const Stem stems[] = {{"ascii", "", "p"},
                          {"two-byte", "", "\xC3\xA9"},
                          {"three-byte", "", "\xE2\x82\xAC"},
                          {"three-byte after one", "a", "\xE2\x82\xAC"},
                          {"three-byte after two", "ab", "\xE2\x82\xAC"},
                          {"four-byte after one", "a", "\xF0\x9F\x8E\xA8"}};
    for (const size_t length : {240u, 246u, 250u, 254u, 255u}) {
        for (const auto& [kind, before, character] : stems) {
            fs::remove_all(folder);
            fs::create_directory(folder);
            std::string stem = before;
            while (stem.size() + character.size() + 5 <= length) stem += character;
            stem.resize(length - 5, 'q');
            const std::string label = std::to_string(length) + " " + kind;
            const auto taken = setAsideThrice(folder / (stem + ".iupf"), label);
            for (size_t i = 0; i < 3; ++i) {
                const std::string& name = taken[i];
                const std::string tail = ".iupf.damaged" + (i > 0 ? "-" + std::to_string(i + 1) : "");
                EXPECT_TRUE(name.ends_with(tail)) << label << " " << name;
                const std::string kept = name.substr(0, name.size() - tail.size());
                EXPECT_EQ(kept, stem.substr(0, kept.size())) << label << " " << name;
                // Shortened only as far as it must be (a whole character's bytes at most), and
                // never inside a character.
                EXPECT_TRUE(kept.size() == stem.size() || name.size() + character.size() > 255u) << label << " " << name;
                EXPECT_TRUE(kept.size() == stem.size() || (uint8_t(stem[kept.size()]) & 0xC0) != 0x80) << label << " " << name;
            }
        }
    }
}

// An extension that leaves no room for the ending (a name of one character and a long
// extension): the extension is cut with the rest of the name, and the copies still fit.
TEST(AtomicFileTest, AnExtensionTooLongToKeepIsShortenedWithTheName) {
    const fs::path folder = documentsDirectory() / "long-extension";
    for (const size_t extension : {246u, 250u, 253u}) {
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::string name = "x." + std::string(extension, 'e');
        const std::string label = std::to_string(extension) + "-byte extension";
        for (const auto& taken : setAsideThrice(folder / name, label))
            EXPECT_TRUE(taken.starts_with("x.eee")) << label << " " << taken;
    }
}

// With a look at what it replaces, a write swaps the new file in (RENAME_EXCHANGE) and hands over
// the version it took out, so that one written after the last look is not lost unseen; that look
// failing puts the version back and fails the write. Where the file system refuses the swap, or
// nothing is there to swap with, the file is replaced as without it, and the look is not asked.
TEST(AtomicFileTest, TheReplacingHandsOverTheVersionItTookOut) {
    const fs::path folder = documentsDirectory() / "exchange";
    const fs::path file = folder / "2.iupf";
    const struct {
        const char* how;
        FileMoveCall exchange;
        bool before;  // a version in the file before the write
        int judged;   // what the look at the version taken out answers
        const char* handed;  // the version it was handed; empty: not asked
    } cases[] = {
        {"swapped", nullptr, true, 0, "old"},
        {"swapped, the version taken out not dealt with", nullptr, true, EIO, "old"},
        {"refused by the file system (EINVAL)", test::failingWith<EINVAL>, true, 0, ""},
        {"refused by the system (ENOSYS)", test::failingWith<ENOSYS>, true, 0, ""},
        {"no file before", nullptr, false, 0, ""},
    };
    for (const auto& [how, exchange, before, judged, handed] : cases) {
        SCOPED_TRACE(how);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (before) {
            ASSERT_TRUE(writeFileAtomically(file, bytes("old")));
        }
        setFileMoveCallsForTesting(nullptr, nullptr, exchange);
        std::string seen;
        Error error;
        const bool written = writeFileAtomically(file, bytes("new"), &error, {}, [&](const fs::path& replaced) {
            const auto taken = readFile(replaced);
            seen = taken ? std::string(taken->begin(), taken->end()) : "unreadable";
            return judged;
        });
        setFileMoveCallsForTesting(nullptr, nullptr);
        EXPECT_EQ(seen, handed);
        EXPECT_EQ(written, judged == 0);
        EXPECT_EQ(error.code, judged);
        // Nothing left under a temporary name.
        EXPECT_EQ(filesIn(folder), (std::map<std::string, Data>{{"2.iupf", bytes(judged == 0 ? "new" : "old")}}));
    }
}

// File systems without the no-replace rename (renameat2 answering EINVAL or ENOSYS) move by a
// hard link and the removal of the old name; those without hard links either (link answering
// EPERM, ENOSYS or EOPNOTSUPP: vfat, exFAT, some network mounts; or EXDEV: none between the two
// names, a file mounted on its own) by an exclusive copy, checked,
// and the removal of the old name. The file is then under its new name only, and a copy set aside
// before stays. Where the link fails otherwise, the file is left as it is, and said.
TEST(AtomicFileTest, SettingAsideWithoutTheNoReplaceRename) {
    const fs::path file = documentsDirectory() / "4.iupf";
    const FileMoveCall renames[] = {test::failingWith<EINVAL>, test::failingWith<ENOSYS>};
    const FileMoveCall links[] = {nullptr, test::failingWith<EPERM>, test::failingWith<ENOSYS>, test::failingWith<EOPNOTSUPP>,
                                  test::failingWith<EXDEV>};
    for (const FileMoveCall rename : renames) {
        for (const FileMoveCall link : links) {
            for (const auto& entry : fs::directory_iterator(documentsDirectory())) fs::remove_all(entry.path());
            setFileMoveCallsForTesting(rename, link);
            for (const char* text : {"first", "second"}) {
                ASSERT_TRUE(writeFileAtomically(file, bytes(text)));
                EXPECT_TRUE(setFileAside(file).moved()) << text;
            }
            EXPECT_EQ(filesIn(documentsDirectory()),
                      (std::map<std::string, Data>{{"4.iupf.damaged", bytes("first")}, {"4.iupf.damaged-2", bytes("second")}}));
        }

        setFileMoveCallsForTesting(rename, test::failingWith<EIO>);
        ASSERT_TRUE(writeFileAtomically(file, bytes("third")));
        EXPECT_EQ(setFileAside(file), (FileSetAside{file, EIO}));
        EXPECT_EQ(readFile(file), bytes("third"));
        EXPECT_EQ(filesIn(documentsDirectory()).size(), 3u);
        setFileMoveCallsForTesting(nullptr, nullptr);
    }
}

// The same on a real vfat file system (a loop file served by fusefat in a mount namespace of the
// test's own), where the kernel answers the no-replace rename with EINVAL and a hard link with
// EPERM: a damaged file is set aside by the checked copy, and a copy set aside before stays.
TEST(AtomicFileTest, SettingAsideOnVfat) {
    const fs::path image = documentsDirectory() / "vfat.img";
    const fs::path folder = documentsDirectory() / "vfat";
    fs::create_directories(folder);
    const std::string make = "truncate -s 4M '" + image.string() + "' && mkfs.vfat '" + image.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "needs mkfs.vfat (dosfstools) to make a vfat file system";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "needs a mount namespace of its own, which this machine refuses";
    const std::string mount = "fusefat -o rw+ '" + image.string() + "' '" + folder.string() + "' >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "needs fusefat and /dev/fuse to mount a vfat file system";
    const fs::path file = folder / "6.iupf";
    for (const char* text : {"first", "second"}) {
        ASSERT_TRUE(writeFileAtomically(file, bytes(text)));
        const FileSetAside aside = setFileAside(file);
        EXPECT_TRUE(aside.moved()) << text << ": " << std::strerror(aside.error);
    }
    std::map<std::string, Data> files = filesIn(folder);
    std::system(("fusermount -u '" + folder.string() + "'").c_str());
    // vfat keeps names in its own case rules; the bytes and the count are what matter.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.begin()->second, bytes("first"));
    EXPECT_EQ(std::next(files.begin())->second, bytes("second"));
    EXPECT_TRUE(files.begin()->first.ends_with(".damaged") || files.begin()->first.ends_with(".DAMAGED"))
        << files.begin()->first;
}

// A folder that takes no change, root or not: the file stays as it is, and the answer says why.
TEST(AtomicFileTest, SettingAsideInAReadOnlyFolderLeavesTheFile) {
    const fs::path folder = documentsDirectory() / "readonly";
    fs::create_directory(folder);
    ASSERT_TRUE(writeFileAtomically(folder / "5.iupf", bytes("five")));
    test::ReadOnlyFolder readOnly(folder);
    const FileSetAside aside = setFileAside(folder / "5.iupf");
    EXPECT_FALSE(aside.moved()) << readOnly.how();
    EXPECT_EQ(aside.path, folder / "5.iupf");
    EXPECT_EQ(filesIn(folder), (std::map<std::string, Data>{{"5.iupf", bytes("five")}})) << readOnly.how();
}

TEST(FileManagerTest, FolderOperations) {
    FileManager& fm = FileManager::defaultManager();
    const fs::path base = applicationSupportDirectory();
    Error error;

    EXPECT_FALSE(fm.createDirectoryAtPath(base / "a/b", false, std::nullopt, &error));
    EXPECT_EQ(error.code, ENOENT);
    ASSERT_TRUE(fm.createDirectoryAtPath(base / "a/b", true, 0700));
    EXPECT_TRUE(fm.createDirectoryAtPath(base / "a/b", true));  // existing folder is fine
    EXPECT_EQ(fs::status(base / "a").permissions(), fs::perms::owner_all);
    bool isDirectory = false;
    EXPECT_TRUE(fm.fileExistsAtPath(base / "a/b", &isDirectory));
    EXPECT_TRUE(isDirectory);

    ASSERT_TRUE(fm.createFileAtPath(base / "a/b/z.txt", bytes("zz")));
    ASSERT_TRUE(fm.createFileAtPath(base / "a/b/m.txt", bytes("m")));
    EXPECT_EQ(fm.contentsOfDirectoryAtPath(base / "a/b"), (std::vector<std::string>{"m.txt", "z.txt"}));
    EXPECT_FALSE(fm.createFileAtPath(base / "a/b/m.txt/x", bytes("m"), &error));

    const auto attributes = fm.attributesOfItemAtPath(base / "a/b/z.txt");
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(kFileSize), Value(2));
    EXPECT_EQ(attributes->at(kFileType), Value(kFileTypeRegular));
    EXPECT_TRUE(attributes->at(kFileModificationDate).isDate());
    EXPECT_FALSE(fm.attributesOfItemAtPath(base / "nothing", &error));

    ASSERT_TRUE(fm.copyItemAtPath(base / "a", base / "copy"));
    EXPECT_EQ(fm.contentsAtPath(base / "copy/b/z.txt"), bytes("zz"));
    EXPECT_FALSE(fm.copyItemAtPath(base / "a", base / "copy", &error));
    EXPECT_EQ(error.code, EEXIST);

    ASSERT_TRUE(fm.moveItemAtPath(base / "copy/b/m.txt", base / "moved.txt"));
    EXPECT_FALSE(fm.fileExistsAtPath(base / "copy/b/m.txt"));
    EXPECT_FALSE(fm.moveItemAtPath(base / "a/b/z.txt", base / "moved.txt", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(fm.contentsAtPath(base / "a/b/z.txt"), bytes("zz"));  // a refused move loses nothing

    ASSERT_TRUE(fm.removeItemAtPath(base / "a"));
    EXPECT_FALSE(fm.fileExistsAtPath(base / "a"));
    EXPECT_FALSE(fm.removeItemAtPath(base / "a", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(fm.contentsOfDirectoryAtPath(base / "a", &error));
}

}  // namespace
}  // namespace mv
