/*
 * Checks how HTTP messages are built, read and refused, working on bytes in memory without a
 * socket. Built messages go from a factory through setValue and setBody to data(), which is
 * compared with the exact wire text. Parsed ones start from a constructor flag, true for a request
 * and false for a response, and take their bytes through appendData before their fields are read.
 * The tests share no messages, so their order does not matter. The last two cover the URL helpers
 * and strict UTF-8 conversion.
 */
#include <gtest/gtest.h>

#include <string>

#include "devicelink/HTTPURL.h"
#include "devicelink/NSHTTPMessage.h"
#include "devicelink/StringWithUTF8Data.h"

using namespace std::string_literals;
using mv::Data;
using mv::NSHTTPMessage;

namespace {

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }
std::string text(const Data& data) { return std::string(data.begin(), data.end()); }

}  // namespace

TEST(NSHTTPMessage, SerializesRequestsWithContentLengthOnlyForABody) {
    // The request line takes path and query from the absolute URL and drops scheme and host, while
    // %20 stays escaped. Content-Length comes from the body without being set here: 3 for abc.
    auto withBody = NSHTTPMessage::requestWithMethod("POST", "http://10.0.0.2:8080/a/b%20c?x=1", "HTTP/1.1");
    withBody->setValue("Keep-Alive", "Connection");
    withBody->setBody(bytes("abc"));
    EXPECT_EQ(text(withBody->data()), "POST /a/b%20c?x=1 HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: 3\r\n\r\nabc");

    auto without = NSHTTPMessage::requestWithMethod("GET", "http://h:1/session/open", "HTTP/1.1");
    EXPECT_EQ(text(without->data()), "GET /session/open HTTP/1.1\r\n\r\n");

    auto response = NSHTTPMessage::responseWithStatusCode(404, "Not Found", "HTTP/1.1");
    response->setBody(bytes("xyz"));
    EXPECT_EQ(text(response->data()), "HTTP/1.1 404 Not Found\r\n\r\nxyz");
}

TEST(NSHTTPMessage, HeaderFieldsAreMatchedWithoutCaseAndReplaced) {
    NSHTTPMessage request(true);
    ASSERT_TRUE(request.appendData(bytes("GET / HTTP/1.1\r\nContent-Length: 0\r\nCookie: a\r\n\r\n")));
    EXPECT_EQ(request.valueForHeaderField("content-length"), "0");
    // CR and LF each become a space, hence the two spaces expected below. Left as they are, they
    // would end the Cookie line and start another field. COOKIE replaces the parsed Cookie, so the
    // count stays at two.
    request.setValue("b\r\nInjected: 1", "COOKIE");
    EXPECT_EQ(request.valueForHeaderField("Cookie"), "b  Injected: 1");
    EXPECT_EQ(request.allHeaderFields().size(), 2u);
    EXPECT_FALSE(request.valueForHeaderField("Connection"));
}

TEST(NSHTTPMessage, HeadSplitAnywhereCompletesOnlyWithItsEmptyLineAndKeepsTheBody) {
    const std::string wire = "POST /x/y HTTP/1.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
    // The wire text is 65 bytes, 60 of head and 5 of body, so the head is complete from split 60
    // on. Splits 0 and 65 pass an empty piece, which must be accepted, and a split inside a CRLF
    // must not hide the line end.
    for (size_t split = 0; split <= wire.size(); ++split) {
        NSHTTPMessage message(true);
        ASSERT_TRUE(message.appendData(bytes(wire.substr(0, split))));
        EXPECT_EQ(message.isHeaderComplete(), split >= wire.size() - 5) << split;
        ASSERT_TRUE(message.appendData(bytes(wire.substr(split))));
        ASSERT_TRUE(message.isHeaderComplete());
        EXPECT_EQ(text(message.body()), "hello");
        EXPECT_EQ(message.requestMethod(), "POST");
        EXPECT_EQ(message.requestURL(), "/x/y");
        EXPECT_EQ(message.valueForHeaderField("connection"), "close");
    }
}

TEST(NSHTTPMessage, ParsesResponseHeads) {
    NSHTTPMessage response(false);
    ASSERT_TRUE(response.appendData(bytes("HTTP/1.1 200 OK\r\nSet-Cookie: 1234-AB\r\n\r\n")));
    ASSERT_TRUE(response.isHeaderComplete());
    EXPECT_EQ(response.responseStatusCode(), 200);
    EXPECT_EQ(response.responseStatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(response.valueForHeaderField("set-cookie"), "1234-AB");
}

TEST(NSHTTPMessage, RejectsMalformedHeads) {
    struct Case {
        bool isRequest;
        std::string wire;
    };
    // Rows with a zero byte need the s suffix: without it the string would end there, leaving an
    // unfinished head instead of a malformed one.
    const Case cases[] = {
        {true, "GET /session/open\r\n\r\n"},                // no version
        {true, "GET  /x HTTP/1.1\r\n\r\n"},                 // empty target
        {true, "GET /x HTTP/1.1 extra\r\n\r\n"},            // bad version
        {true, "G(T /x HTTP/1.1\r\n\r\n"},                  // method is no token
        {true, "GET /a\0b HTTP/1.1\r\n\r\n"s},
        {true, "GET /x HTTP/1.1\r\nNo colon here\r\n\r\n"},
        {true, "GET /x HTTP/1.1\r\nBad Name: v\r\n\r\n"},
        {true, "GET /x HTTP/1.1\r\nA: 1\r\n folded\r\n\r\n"},
        {true, "GET /x HTTP/1.1\r\nA: x\0y\r\n\r\n"s},
        {true, "GET /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n"},
        {false, "HTTP/1.1 20 OK\r\n\r\n"},
        {false, "HTTP/1.1 200OK\r\n\r\n"},
        {false, "HTTPS/1.1 200 OK\r\n\r\n"},
    };
    for (const Case& c : cases) {
        NSHTTPMessage message(c.isRequest);
        EXPECT_FALSE(message.appendData(bytes(c.wire))) << c.wire;
        EXPECT_FALSE(message.isHeaderComplete()) << c.wire;
        EXPECT_FALSE(message.appendData(bytes("GET / HTTP/1.1\r\n\r\n"))) << "a failed message stays failed";
    }
}

// Where a request ends must be beyond doubt: "Content-Length" of plain digits only, one value,
// no "Transfer-Encoding", a request target.
TEST(NSHTTPMessage, FramingIsClearOrFlagged) {
    struct Case {
        std::string fields;
        std::optional<uint64_t> length;  // none: the framing is unclear
    };
    // The length is later tested for presence, not value, so a row expecting 0 still counts as
    // clear framing. The row of nines does not fit 64 bits and must clamp to UINT64_MAX instead of
    // wrapping to some smaller number.
    const Case cases[] = {
        {"", 0},
        {"Content-Length: 0\r\n", 0},
        {"Content-Length:  42 \r\n", 42},
        {"Content-Length: 3\r\nContent-Length: 3\r\n", 3},
        {"Content-Length: 99999999999999999999999\r\n", UINT64_MAX},
        {"Content-Length: +5\r\n", std::nullopt},
        {"Content-Length: -5\r\n", std::nullopt},
        {"Content-Length: 5abc\r\n", std::nullopt},
        {"Content-Length: 1e3\r\n", std::nullopt},
        {"Content-Length: 0x10\r\n", std::nullopt},
        {"Content-Length: 5 0\r\n", std::nullopt},
        {"Content-Length:\r\n", std::nullopt},
        {"Transfer-Encoding: chunked\r\n", std::nullopt},
        {"transfer-encoding: identity\r\nContent-Length: 3\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        NSHTTPMessage message(true);
        ASSERT_TRUE(message.appendData(bytes("POST /x HTTP/1.1\r\n" + c.fields + "\r\n"))) << c.fields;
        EXPECT_EQ(message.hasUnclearFraming(), !c.length) << c.fields;
        if (c.length) {
            EXPECT_EQ(message.declaredContentLength(), c.length) << c.fields;
        }
    }
    // A refused head can still be flagged: an empty target and two differing lengths both fail in
    // appendData and report unclear framing, which sets them apart from the missing version below.
    for (const std::string wire : {"GET  HTTP/1.1\r\n\r\n", "GET /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n"}) {
        NSHTTPMessage refused(true);
        EXPECT_FALSE(refused.appendData(bytes(wire)));
        EXPECT_TRUE(refused.hasUnclearFraming()) << wire;
    }
    NSHTTPMessage unparsed(true);
    EXPECT_FALSE(unparsed.appendData(bytes("GET /session/open\r\n\r\n")));
    EXPECT_FALSE(unparsed.hasUnclearFraming()) << "a head that is no request is not a framing fault";
}

TEST(NSHTTPMessage, BoundsTheHead) {
    NSHTTPMessage message(true);
    ASSERT_TRUE(message.appendData(bytes("GET / HTTP/1.1\r\n")));
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    bool accepted = true;
    // Each line adds 1012 bytes and no empty line follows, so the limit has to act on an
    // unfinished head. With the request line, twenty of them come to 20256 bytes.
    for (int i = 0; i < 20 && accepted; ++i) accepted = message.appendData(bytes(line));
    EXPECT_FALSE(accepted);

    NSHTTPMessage atLimit(true);
    std::string head = "GET / HTTP/1.1\r\nX: ";
    // The subtraction runs while head is 19 bytes long, and the 4 leaves room for the two CRLFs.
    // The total is then exactly kMaxHeadLength, which must still be accepted.
    head += std::string(NSHTTPMessage::kMaxHeadLength - head.size() - 4, 'b') + "\r\n\r\n";
    ASSERT_EQ(head.size(), NSHTTPMessage::kMaxHeadLength);
    EXPECT_TRUE(atLimit.appendData(bytes(head)));
    EXPECT_TRUE(atLimit.isHeaderComplete());
}

TEST(NSHTTPMessage, EveryMessageHasItsOwnUuid) {
    NSHTTPMessage a(true), b(true);
    EXPECT_FALSE(a.uuid().empty());
    EXPECT_NE(a.uuid(), b.uuid());
}

TEST(HTTPURL, PathsAndURLsOfPeers) {
    EXPECT_EQ(mv::URLPath("http://h:80/a/b?q=1#f"), "/a/b");
    EXPECT_EQ(mv::URLPath("/session/open?x"), "/session/open");
    EXPECT_EQ(mv::URLPath("http://h:80"), "/");
    EXPECT_EQ(mv::URLPathAndQuery("http://h:80?q"), "/?q");
    EXPECT_EQ(mv::HTTPURLWithHost("192.168.1.5", 8080, "/session/open"), "http://192.168.1.5:8080/session/open");
    // The % before an IPv6 zone is itself escaped as %25 in a URL, and the brackets keep the
    // address's colons apart from the port's.
    EXPECT_EQ(mv::HTTPURLWithHost("fe80::1%eth0", 80, "/s"), "http://[fe80::1%25eth0]:80/s");
    EXPECT_EQ(mv::HTTPURLWithHost("::1", 1, "/"), "http://[::1]:1/");
}

TEST(StringWithUTF8Data, AcceptsOnlyWellFormedUTF8) {
    EXPECT_EQ(mv::stringWithUTF8Data(bytes("Grün")), "Grün");
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte (0x80 to 0xBF), so the
    // result has no value.
    EXPECT_FALSE(mv::stringWithUTF8Data(Data{0xC3, 0x28}));
}
