// One program a home: the first launch holds it, on a read-only disk too; a second one on the same
// home asks the first to show itself and is answered; another home is another program's; and once
// the first has ended, the home is free again. A home that cannot be opened cannot be known.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>

#include "ReadOnlyFolder.h"
#include "platform/foundation/Paths.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

std::string launch(const fs::path& home) {
    QProcess second;
    second.start(HOME_PROBE, {QString::fromStdString(home.string())});
    second.closeWriteChannel();  // one that holds the home ends at once
    EXPECT_TRUE(second.waitForFinished(60000));
    return second.readAllStandardOutput().toStdString();
}

TEST(HomeClaim, ASecondLaunchOnAHomeAsksTheFirstToShowItself) {
    const fs::path home = documentsDirectory() / "home-claim";
    const fs::path other = documentsDirectory() / "other-home";
    fs::create_directories(home);
    test::ReadOnlyFolder readOnly(home);  // a lock needs no write
    QProcess first;
    first.start(HOME_PROBE, {QString::fromStdString(home.string())});
    ASSERT_TRUE(first.waitForReadyRead(60000));
    ASSERT_EQ(first.readLine().toStdString(), "here\n") << readOnly.how();

    EXPECT_EQ(launch(home), "elsewhere\nasked\n");
    ASSERT_TRUE(first.waitForReadyRead(60000));
    EXPECT_EQ(first.readLine().toStdString(), "shown\n");
    EXPECT_EQ(launch(other), "here\n");

    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(launch(home), "here\n");
    // A home that cannot even be made leaves it unknown; the program starts and says so.
    EXPECT_EQ(launch("/dev/null/home"), "unknown: Not a directory\n");
}

}  // namespace
}  // namespace mv
