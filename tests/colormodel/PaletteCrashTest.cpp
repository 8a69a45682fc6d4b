// A save killed half-way: palette_probe saves new versions of all ten palettes and is killed with
// SIGKILL after its k-th file. Every palette must then read back whole, either as it was or as it
// became, and the index must still name all ten in their order.
#include "PaletteFixtures.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

namespace mv {
namespace {

// Which version a dumped palette is ("old" or "new"); fails the test when the palette is not
// whole: its name, address, tags and entries must all be of one version and position.
std::string versionOf(const std::string& block, int position) {
    std::istringstream lines(block);
    std::string line, version;
    int entries = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("name ", 0) == 0) {
            version = line.substr(5, 3);
            EXPECT_EQ(line, "name " + version + " " + std::to_string(position));
        } else if (line.rfind("address ", 0) == 0) {
            EXPECT_EQ(line, "address " + version + " street " + std::to_string(position));
        } else if (line.rfind("tags ", 0) == 0) {
            EXPECT_EQ(line, "tags [" + version + "]");
        } else if (line.rfind("entry ", 0) == 0) {
            const std::string dbid = std::to_string(1 + position * 7 + entries++);
            EXPECT_EQ(line.rfind("entry myveltora.hue-circle " + dbid + " [" + version + "] ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(entries, 1 + position % 5) << block;
    return version;
}

std::vector<std::string> dumpedBlocks() {
    QProcess probe;
    probe.start(QString::fromUtf8(MV_PALETTE_PROBE), {"dump"});
    EXPECT_TRUE(probe.waitForFinished(60000));
    const std::string dump = probe.readAllStandardOutput().toStdString();
    std::vector<std::string> blocks;
    for (size_t start = 0, end; (end = dump.find("--\n", start)) != std::string::npos; start = end + 3)
        blocks.push_back(dump.substr(start, end - start));
    return blocks;
}

TEST(PaletteCrash, AKilledSaveLeavesEveryPaletteOldOrNew) {
    const auto palettes = CLUserLibrary::userLibraries();
    int n = 0;
    for (const auto& palette : palettes) test::fillPalette(*palette, "old", ++n);
    CLUserLibrary::syncLibrariesThatNeedIt();

    for (int killAfter : {1, 2, 5, 9, 10, 11}) {
        SCOPED_TRACE("killed after file " + std::to_string(killAfter));
        QProcess saver;
        saver.start(QString::fromUtf8(MV_PALETTE_PROBE), {"save", "new"});
        for (int written = 0; written < killAfter;) {
            ASSERT_TRUE(saver.canReadLine() || saver.waitForReadyRead(60000)) << saver.readAllStandardError().toStdString();
            while (saver.canReadLine() && written < killAfter) {
                EXPECT_TRUE(saver.readLine().startsWith("written "));
                if (++written < killAfter) saver.write("\n");
            }
        }
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(60000));
        EXPECT_EQ(saver.exitStatus(), QProcess::CrashExit);

        const auto blocks = dumpedBlocks();
        ASSERT_EQ(blocks.size(), 10u);
        int renewed = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].rfind("uuid " + palettes[i]->uuid() + "\n", 0), 0u);
            renewed += versionOf(blocks[i], int(i) + 1) == "new";
        }
        EXPECT_EQ(renewed, std::min(killAfter, 10));

        // Back to the old versions for the next round.
        for (const auto& palette : palettes) palette->sync();
        CLUserLibrary::syncLibrariesThatNeedIt();
    }
}

// Killed anywhere, mid-write too: the next process to start removes the temporary files of the
// killed writes (once they are some minutes old), and every palette is whole. MV_PALETTE_KILLS sets the number of kills (200 by
// hand).
TEST(PaletteCrash, RandomKillsLeaveNoTemporaryFilesOnceTheNextProcessStarts) {
    const auto palettes = CLUserLibrary::userLibraries();
    int n = 0;
    for (const auto& palette : palettes) test::fillPalette(*palette, "old", ++n);
    CLUserLibrary::syncLibrariesThatNeedIt();
    const char* requested = std::getenv("MV_PALETTE_KILLS");
    const int kills = requested != nullptr ? std::atoi(requested) : 20;
    std::mt19937 random(2013);
    std::uniform_int_distribution<int> delay(0, 40);
    const auto temporaries = [] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(CLUserLibrary::userPalettesFolder())) {
            const std::string name = entry.path().filename().string();
            count += name.find(".iupf.") != std::string::npos || name.find(".idx.") != std::string::npos;
        }
        return count;
    };
    const auto ageTemporaries = [] {
        for (const auto& entry : std::filesystem::directory_iterator(CLUserLibrary::userPalettesFolder()))
            if (entry.path().filename().string().starts_with("."))
                std::filesystem::last_write_time(entry.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    int leftByKills = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        QProcess saver;
        saver.start(QString::fromUtf8(MV_PALETTE_PROBE), {"churn"});
        ASSERT_TRUE(saver.waitForReadyRead(60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(60000));

        leftByKills += temporaries();
        ageTemporaries();  // the next start takes for abandoned only writes quiet for some minutes
        const auto blocks = dumpedBlocks();
        EXPECT_EQ(temporaries(), 0);
        ASSERT_EQ(blocks.size(), 10u);
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].rfind("uuid " + palettes[i]->uuid() + "\n", 0), 0u);
            versionOf(blocks[i], int(i) + 1);
        }
    }
    std::printf("%d kills left %d temporary files, all removed at the next start\n", kills, leftByKills);
}

}  // namespace
}  // namespace mv
