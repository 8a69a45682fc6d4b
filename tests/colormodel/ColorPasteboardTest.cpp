// A guide colour copied to the clipboard and read back, in one process and across two.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "colormodel/CLColor.h"
#include "colormodel/ColorPasteboard.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/graphics/Pasteboard.h"

namespace mv {
namespace {

// Both halves run in one process, so the pasted colour can be checked for identity and not only
// for equal values.
TEST(ColorPasteboard, CopiedColourComesBackAsTheSameObject) {
    auto pasteboard = UIPasteboard::generalPasteboard();
    const auto color = CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle")->colorInBookOrderAtIndex(77);
    // An entry of a foreign type makes the pasteboard non-empty, so the two checks that follow
    // show that other content is not mistaken for a colour.
    pasteboard->setData({1, 2, 3}, "text/x-other");
    EXPECT_FALSE(containsVeltoraColor(*pasteboard));
    EXPECT_EQ(veltoraColor(*pasteboard), nullptr);
    setVeltoraColor(*pasteboard, *color);
    EXPECT_TRUE(containsVeltoraColor(*pasteboard));
    EXPECT_EQ(veltoraColor(*pasteboard), color);
}

TEST(ColorPasteboard, ReferencesThatDoNotResolve) {
    auto pasteboard = UIPasteboard::generalPasteboard();
    // Packs the two keys fdid and dbid the same way for each case, so apart from the raw "bad"
    // bytes the data is a readable archive whose values lead nowhere.
    const auto archived = [](const char* fdid, int64_t dbid) {
        Value reference;
        reference.set("fdid", fdid);
        reference.set("dbid", Value(dbid));
        return KeyedArchiver::archivedDataWithRootObject(reference);
    };
    // The last value, 1 << 40, does not fit in 32 bits and would turn into 0 if it were cut down
    // to them.
    for (const Data& data : {Data{'b', 'a', 'd'}, archived("nothing", 1), archived("myveltora.hue-circle", 0),
                             archived("myveltora.hue-circle", 2101), archived("myveltora.hue-circle", int64_t(1) << 40)}) {
        pasteboard->setData(data, kCLColorPasteboardType);
        // The containment check answers from the entry's type alone, so it is true even for
        // unreadable data. Callers still have to test the colour they get for null.
        EXPECT_TRUE(containsVeltoraColor(*pasteboard));
        EXPECT_EQ(veltoraColor(*pasteboard), nullptr);
    }
}

// Two processes on a display server of their own.
TEST(ColorPasteboard, CopiedInOneProcessPastedInAnother) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    QProcess server;
    // Keeps the server's warnings out of standard output, whose first line must be the display
    // number alone.
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd 1 the server picks a free display and writes its number to standard output
    // once it is ready, so waiting for that line also waits for the server.
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
    ASSERT_TRUE(server.waitForReadyRead(20000));
    const QString display = ":" + QString::fromUtf8(server.readLine()).trimmed();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    const QString peer = QString::fromUtf8(MV_PASTEBOARD_PEER);
    QProcess copier;
    copier.setProcessEnvironment(environment);
    copier.start(peer, {"copy", "myveltora.centroid-atlas", "12"});
    // The paste must not start before the copier reports that it holds the clipboard. Under X11
    // the owning process serves the data, so the copier also has to stay alive until the paster is
    // done.
    ASSERT_TRUE(copier.waitForReadyRead(20000)) << copier.readAllStandardError().toStdString();
    EXPECT_EQ(copier.readLine().trimmed(), "copied");

    QProcess paster;
    paster.setProcessEnvironment(environment);
    paster.start(peer, {"paste"});
    ASSERT_TRUE(paster.waitForFinished(20000));
    EXPECT_EQ(paster.readAllStandardOutput().trimmed(), "myveltora.centroid-atlas 12");

    // Closing its input is the copier's signal to end, so this comes only after the paste has been
    // checked.
    copier.closeWriteChannel();
    EXPECT_TRUE(copier.waitForFinished(20000));
    server.terminate();
    server.waitForFinished(5000);
}

}  // namespace
}  // namespace mv
