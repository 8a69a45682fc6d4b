// The social-network client's own rules, without a server: reply interpretation, addresses,
// multipart bodies, redirect values and token lifetimes.
#include <gtest/gtest.h>

#include "online/facebook/FBDialog.h"
#include "online/facebook/FBLoginDialog.h"
#include "online/facebook/FBRequest.h"
#include "online/facebook/Facebook.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace mv {
namespace {

std::shared_ptr<UIImage> smallImage() {
    // Opaque and at scale 1, so the image is exactly 3 by 2 pixels. The image has to be taken
    // before the context is ended, since ending it removes the current context.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(3, 2), true, 1);
    UIGraphicsGetCurrentContext()->setFillColor(UIColor::colorWithRed(1, 0, 0, 1)->CGColorRef().get());
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 3, 2));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// Dereferences the parsed result unchecked, so the text must be a valid decimal. It lets the
// expected values hold numbers of the same type as parsed replies.
Decimal number(const char* text) { return *Decimal::fromString(text); }

// A reply has one of three outcomes: a result, an error, or neither. A bare true becomes a
// dictionary holding "true" as text, while a bare false is an error with the general code 10000.
TEST(FacebookReply, RepliesBecomeResultsOrErrors) {
    const Value::Dictionary error190{{"error_code", number("190")}, {"error_msg", "Session has expired"}};
    // An error's userInfo is the reply's dictionary unchanged, so "191" given as text yields the
    // code 191 but stays text there. An "error" member takes precedence over "error_code": with
    // both present the code is 10000, not 5. Broken JSON, a byte that is not UTF-8 and a lone
    // string give neither result nor error.
    struct Case {
        std::string body;
        Value result;            // null: none
        std::optional<int64_t> code;
        Value::Dictionary userInfo;
    } cases[] = {
        {"true", Value(Value::Dictionary{{"result", "true"}}), std::nullopt, {}},
        {"false", Value(), 10000, {{"error_msg", "This operation can not be completed"}}},
        {R"({"error_code":190,"error_msg":"Session has expired"})", Value(), 190, error190},
        {R"({"error_msg":"Something went wrong"})", Value(), 10000, {{"error_msg", "Something went wrong"}}},
        {R"({"error_reason":"user_denied"})", Value(), 10000, {{"error_reason", "user_denied"}}},
        {R"({"error":{"type":"OAuthException"},"error_code":5})", Value(), 10000,
         {{"error", Value::Dictionary{{"type", "OAuthException"}}}, {"error_code", number("5")}}},
        {R"({"error_code":"191"})", Value(), 191, {{"error_code", "191"}}},
        {R"({"name":"Robin"})", Value(Value::Dictionary{{"name", "Robin"}}), std::nullopt, {}},
        {R"(["a",1])", Value(Value::Array{"a", number("1")}), std::nullopt, {}},
        // Neither result nor error: the caller is given the bytes.
        {R"("100001_200002")", Value(), std::nullopt, {}},
        {"<html>not json</html>", Value(), std::nullopt, {}},
        {"", Value(), std::nullopt, {}},
        {"tru", Value(), std::nullopt, {}},
        {"{\"name\":\"\xff\"}", Value(), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Starts empty for each body, so an error from the previous case cannot be mistaken for
        // this one's.
        std::optional<Error> error;
        const Value result = FBRequest::parseJsonResponse(c.body, error);
        EXPECT_EQ(result, c.result);
        // Stops the test if an error is missing or unexpected, because both optionals are
        // dereferenced below.
        ASSERT_EQ(error.has_value(), c.code.has_value());
        if (!error) continue;
        EXPECT_EQ(error->domain, "facebookErrDomain");
        EXPECT_EQ(error->code, *c.code);
        EXPECT_EQ(Value(error->userInfo), Value(c.userInfo));
    }
}

TEST(FacebookRequest, AddressesCarryTheTextParametersEscapedInOrder) {
    FBParams params{{"message", "blue sky"}, {"path", "a/b"}};
    // The image and the raw bytes have no text form, so the address leaves them out and "all"
    // follows directly after "path".
    params.set("picture", smallImage());
    params.set("bytes", Data{1, 2, 3});
    // Letters, digits and the four marks -._~ stay as they are. Everything else is escaped byte by
    // byte, so the two UTF-8 bytes at the end become %C3%A9.
    params.set("all", std::string("!*'();:@&=+$,/?%#[] -._~\xc3\xa9"));
    EXPECT_EQ(FBRequest::serializeURL("https://graph.example/me", params),
              "https://graph.example/me?message=blue%20sky&path=a%2Fb&all="
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20-._~%C3%A9");
    // An address that already has a query is continued with "&". One without parameters still gets
    // its "?", which is where serializeURL differs from the dialog's generateURL.
    EXPECT_EQ(FBRequest::serializeURL("https://h/x?q=1", FBParams{{"a", "b"}}), "https://h/x?q=1&a=b");
    EXPECT_EQ(FBRequest::serializeURL("https://h/x", FBParams()), "https://h/x?");

    // A value set again keeps its place.
    params.set("message", std::string("red"));
    EXPECT_EQ(params.begin()->first, "message");
    EXPECT_EQ(*params.text("message"), "red");

    // The dialog's page address has no separator without parameters.
    EXPECT_EQ(FBDialog::generateURL("https://m.example/dialog/oauth", FBParams()), "https://m.example/dialog/oauth");
    EXPECT_EQ(FBDialog::generateURL("https://m.example/dialog/oauth", FBParams{{"redirect_uri", "fbconnect://success"}}),
              "https://m.example/dialog/oauth?redirect_uri=fbconnect%3A%2F%2Fsuccess");
}

TEST(FacebookRequest, TheMultipartBodyHasTextsThenFilesAndNoFinalDashes) {
    auto request = FBRequest::getRequestWithParams({}, "POST", {}, "https://graph.example/upload", nullptr);
    const auto image = smallImage();
    // Texts and files are set alternately on purpose. The body must group them as name, format,
    // picture, raw: texts first, then files, with the order of setting kept inside both groups.
    request->params().set("picture", image);
    request->params().set("name", std::string("Palette"));
    // The zero in the middle shows that the body is built by length; a zero-terminated copy would
    // end after "x".
    request->params().set("raw", Data{'x', 0, 'y'});
    request->params().set("format", std::string("json"));
    // Encodes the same image a second time for comparison, which relies on equal images giving
    // equal PNG bytes.
    const Data png = UIImagePNGRepresentation(image.get());
    const std::string b = kFBMultipartBoundary;
    // The boundary opens the body and then follows every part, so the last line is a plain
    // boundary. File parts carry a "filename" and no "name", and bytes of no known kind are sent
    // as content/unknown.
    const std::string expected = "--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"name\"\r\n\r\nPalette\r\n--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"format\"\r\n\r\njson\r\n--" + b + "\r\n" +
                                 "Content-Disposition: form-data; filename=\"picture\"\r\n" +
                                 "Content-Type: image/png\r\n\r\n" + std::string(png.begin(), png.end()) + "\r\n--" +
                                 b + "\r\n" + "Content-Disposition: form-data; filename=\"raw\"\r\n" +
                                 "Content-Type: content/unknown\r\n\r\n" + std::string("x\0y", 3) + "\r\n--" + b +
                                 "\r\n";
    EXPECT_EQ(request->generatePostBody(), expected);
}

TEST(FacebookDialog, ValuesAreReadFromRedirectAddresses) {
    const std::string url = "fbconnect://success#access_token=AAQ%7Cx7-tok&expires_in=3600";
    // The needle includes its equals sign, and the value runs from there to the next "&" or the
    // end, with escapes removed: AAQ%7Cx7-tok gives AAQ|x7-tok. It is found after "#" as well as
    // after "?". A key that is present without a value gives an empty string, which differs from
    // nullopt for a key that is missing.
    struct Case {
        std::string url;
        std::string needle;
        std::optional<std::string> value;
    } cases[] = {
        {url, "access_token=", "AAQ|x7-tok"},
        {url, "expires_in=", "3600"},
        {url, "error_code=", std::nullopt},
        {"fbconnect://cancel?error_code=200&error_msg=Permissions%20error", "error_msg=", "Permissions error"},
        {"fbconnect://success#access_token=&expires_in=0", "access_token=", ""},
        {"fbconnect://success#access_token=%E2%82%AC", "access_token=", "\xe2\x82\xac"},
        // An escape that is no UTF-8, or no escape at all, gives nothing.
        {"fbconnect://success#access_token=%FF", "access_token=", std::nullopt},
        {"fbconnect://success#access_token=%G1", "access_token=", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.needle);
        EXPECT_EQ(FBDialog::getStringFromUrl(c.url, c.needle), c.value);
    }
}

TEST(FacebookDialog, LifetimesGiveExpirationDates) {
    // Read before the dates are made, so the difference can be slightly more than 3600; the margin
    // of 5 seconds covers that.
    const double now = Date::now().secondsSinceReferenceDate;
    EXPECT_EQ(FBLoginDialog::expirationDateForLifetime(std::nullopt), std::nullopt);
    // A lifetime of 0 means that the token does not expire, not that it already has.
    EXPECT_EQ(FBLoginDialog::expirationDateForLifetime("0"), kDistantFuture);
    const auto hour = FBLoginDialog::expirationDateForLifetime("3600");
    ASSERT_TRUE(hour);
    EXPECT_NEAR(hour->secondsSinceReferenceDate - now, 3600, 5);
    // Not a whole number of seconds, or a negative one: as if absent, so the session is not valid.
    for (const char* bad : {"", "soon", "-5", "12abc", "1e3", " 60", "99999999999999999999999"}) {
        SCOPED_TRACE(bad);
        // The whole text must be a number that fits. A lenient reader such as strtol would take 12
        // from "12abc", 1 from "1e3" and 60 from " 60", and clamp the 23-digit number to its
        // largest value.
        EXPECT_EQ(FBLoginDialog::expirationDateForLifetime(std::string(bad)), std::nullopt);
    }
}

// Adds one condition at a time: a token alone is not enough, nor is a token with a date one second
// in the past. The session becomes valid when the date lies ahead.
TEST(FacebookSession, ValidOnlyWithATokenAndAFutureDate) {
    auto fb = Facebook::initWithAppId("42");
    EXPECT_FALSE(fb->isSessionValid());
    fb->setAccessToken("T");
    EXPECT_FALSE(fb->isSessionValid());
    fb->setExpirationDate(Date{Date::now().secondsSinceReferenceDate - 1});
    EXPECT_FALSE(fb->isSessionValid());
    fb->setExpirationDate(kDistantFuture);
    EXPECT_TRUE(fb->isSessionValid());

    // A valid session answers at once and shows no dialog.
    std::optional<bool> answered;
    // The callback runs before authorize() returns, so the result can be checked on the next line
    // without a run loop.
    fb->authorize({"read_stream"}, [&](bool valid) { answered = valid; });
    // Comparing the optional itself also fails when no answer came, with no dereference of an
    // empty value.
    EXPECT_EQ(answered, true);
    EXPECT_EQ(fb->loginDialog(), nullptr);

    // The shared object is the same for repeated calls with one app id, and it is separate from an
    // object made by initWithAppId for that same id. The session set up above therefore belongs to
    // fb alone.
    EXPECT_EQ(Facebook::sharedFacebookForAppId("42"), Facebook::sharedFacebookForAppId("42"));
    EXPECT_NE(Facebook::sharedFacebookForAppId("42"), fb);
}

}  // namespace
}  // namespace mv
