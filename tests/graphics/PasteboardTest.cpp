// The general pasteboard's changed notification: every change, by this program or another one
// through the clipboard, tells the types of the new contents and those that went.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <vector>

#include "RunLoopSpin.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Pasteboard.h"

namespace mv {
namespace {

TEST(PasteboardTest, ChangesTellTheTypesAddedAndRemoved) {
    auto pasteboard = UIPasteboard::generalPasteboard();
    auto owner = std::make_shared<int>(0);
    std::vector<Value::Dictionary> heard;
    NotificationCenter::defaultCenter().addObserver(owner, UIPasteboardChangedNotification, pasteboard.get(),
                                                    [&](const Notification& n) { heard.push_back(n.userInfo); });
    pasteboard->setData(Data{1, 2}, "com.veltora.test.type");
    pasteboard->setString("4815162");
    // Another program's copy reaches the clipboard the same way.
    auto* other = new QMimeData;
    other->setHtml("<b>x</b>");
    QGuiApplication::clipboard()->setMimeData(other);
    spinFor(0.1);

    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0][UIPasteboardChangedTypesAddedKey], Value(Value::Array{Value("com.veltora.test.type")}));
    EXPECT_EQ(heard[1][UIPasteboardChangedTypesAddedKey], Value(Value::Array{Value("text/plain")}));
    EXPECT_EQ(heard[1][UIPasteboardChangedTypesRemovedKey], Value(Value::Array{Value("com.veltora.test.type")}));
    EXPECT_EQ(heard[2][UIPasteboardChangedTypesAddedKey], Value(Value::Array{Value("text/html")}));
    EXPECT_EQ(heard[2][UIPasteboardChangedTypesRemovedKey], Value(Value::Array{Value("text/plain")}));
}

}  // namespace
}  // namespace mv
