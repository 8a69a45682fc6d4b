#include <gtest/gtest.h>

#include <string_view>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Digest.h"

namespace mv {
namespace {

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

TEST(EncodingTest, DigestsMatchPublishedValues) {
    EXPECT_EQ(hexString(md5Digest(bytes(""))), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hexString(md5Digest(bytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hexString(sha1Digest(bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(EncodingTest, Base64RoundTripsAndRefusesOtherText) {
    EXPECT_EQ(base64EncodedString(bytes("Man")), "TWFu");
    EXPECT_EQ(base64EncodedString(bytes("Ma")), "TWE=");
    EXPECT_EQ(dataFromBase64String("TWE="), bytes("Ma"));
    const Data all = [] {
        Data d;
        for (int i = 0; i < 256; ++i) d.push_back(uint8_t(i));
        return d;
    }();
    EXPECT_EQ(dataFromBase64String(base64EncodedString(all)), all);
    for (std::string_view bad : {"T$==", "TWE", "TW=E", "====", "TWFu\n"}) EXPECT_FALSE(dataFromBase64String(bad)) << bad;
}

}  // namespace
}  // namespace mv
