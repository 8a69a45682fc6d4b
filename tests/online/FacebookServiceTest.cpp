// The social network's REST and Graph calls against its stand-in over TLS (throw-away CA trusted
// by this test only): what arrives is checked by the stand-in, what comes back by the test.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "RunLoopSpin.h"
#include "FacebookStandIn.h"
#include "online/facebook/Facebook.h"
#include "online/json/SMJSON.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/network/HTTPCookieStorage.h"

namespace mv {
namespace {

// The bar has to be percent-encoded in a URL, so this token also exercises escaping wherever it
// travels in an address.
constexpr const char* kToken = "AAQ|x7-tok";

struct Outcome {
    Value result;
    std::optional<Error> error;
};

// What a request delegate heard, in order.
class RecordingDelegate : public FBRequestDelegate {
public:
    // One entry per callback, with the status, byte count or error code appended, so a single
    // vector comparison checks both the order and the details.
    std::vector<std::string> calls;
    void requestLoading(FBRequest&) override { calls.push_back("loading"); }
    void requestDidReceiveResponse(FBRequest&, const HTTPURLResponse& r) override {
        calls.push_back("response " + std::to_string(r.statusCode));
    }
    void requestDidFailWithError(FBRequest&, const Error& e) override { calls.push_back("fail " + std::to_string(e.code)); }
    void requestDidLoad(FBRequest&, const Value&) override { calls.push_back("load"); }
    void requestDidLoadRawResponse(FBRequest&, const Data& body) override {
        calls.push_back("raw " + std::to_string(body.size()));
    }
};

class FacebookServiceTest : public ::testing::Test {
protected:
    void serve(const std::vector<std::string>& knobs = {}) {
        standIn_ = test::startFacebookStandIn(certificates_, knobs);
        fb_ = Facebook::initWithAppId("118653978187232");
    }
    // Sets the session fields directly instead of going through the sign-in dialog. The expiry
    // lies 3600 seconds ahead, so the session stays valid for far longer than the waits of up to
    // 20 seconds used here.
    void signIn() {
        fb_->setAccessToken(kToken);
        fb_->setExpirationDate(Date{Date::now().secondsSinceReferenceDate + 3600});
    }
    // Waits for the completion of a request started by `start`.
    Outcome run(const std::function<void(FBRequestCompletion)>& start) {
        std::optional<Outcome> outcome;
        start([&](const Value& result, const std::optional<Error>& error) { outcome = Outcome{result, error}; });
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the caller gets a null result without an error, and the
        // test is already marked as failed.
        EXPECT_TRUE(spinUntil([&] { return outcome.has_value(); }, 20));
        return outcome.value_or(Outcome{});
    }
    QJsonObject lastRecord() {
        EXPECT_FALSE(standIn_->records().empty());
        return standIn_->records().empty() ? QJsonObject() : standIn_->records().back();
    }

    test::TestCertificates certificates_;
    std::unique_ptr<test::StandIn> standIn_;
    std::shared_ptr<Facebook> fb_;
};

TEST_F(FacebookServiceTest, PublishesAStreamPostWithItsAttachmentAndActionLinks) {
    serve();
    signIn();
    FBParams params{{"attachment", *JSONRepresentation(Value::Dictionary{{"name", "Dusk : myVELTORA Palette : VELTORA"},
                                                                          {"href", "https://example.com/p/1"},
                                                                          {"caption", ""},
                                                                          {"description", ""}})},
                    {"action_links", *JSONRepresentation(Value::Array{
                                         Value::Dictionary{{"text", "myVELTORA"}, {"href", "https://example.com"}}})}};
    auto delegate = std::make_shared<RecordingDelegate>();
    Outcome outcome = run([&](FBRequestCompletion done) {
        fb_->requestWithMethodName("stream.publish", params, "GET", delegate, std::move(done));
    });
    EXPECT_EQ(standIn_->problems(), "");
    const QJsonObject record = lastRecord();
    EXPECT_EQ(record["method"].toString(), "GET");
    EXPECT_EQ(record["attachment"].toObject()["name"].toString(), "Dusk : myVELTORA Palette : VELTORA");
    EXPECT_EQ(record["action_links"].toArray()[0].toObject()["text"].toString(), "myVELTORA");
    EXPECT_EQ(test::recordHeader(record, "User-Agent"), "FacebookConnect");

    // The post's identifier comes as a JSON string, which is no object: the caller gets the bytes.
    EXPECT_FALSE(outcome.error);
    // The quotes belong to the body: 13 characters of identifier and 2 quotes make the 15 bytes
    // that the delegate hears as "raw 15".
    const std::string id = "\"100001_200002\"";
    EXPECT_EQ(outcome.result, Value(Data(id.begin(), id.end())));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"loading", "response 200", "raw 15", "load"}));
}

TEST_F(FacebookServiceTest, GraphRepliesBecomeResultsErrorsOrBytes) {
    struct Case {
        const char* knob;
        Value result;
        // Empty means that the request succeeds, and a number is the error code expected together
        // with a null result. A bare "true" becomes a dictionary, a bare "false" becomes error
        // 10000, and an error reply keeps its own code, such as 190.
        std::optional<int64_t> code;
    } cases[] = {
        {"name", Value(Value::Dictionary{{"id", "4"}, {"name", "Robin Palette"}}), std::nullopt},
        {"true", Value(Value::Dictionary{{"result", "true"}}), std::nullopt},
        {"false", Value(), 10000},
        {"error190", Value(), 190},
        {"notjson", Value(Data{'<', 'h', 't', 'm', 'l', '>', 'n', 'o', 't', ' ', 'j', 's', 'o', 'n', '<', '/', 'h', 't',
                               'm', 'l', '>'}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        serve({"--me", c.knob});
        signIn();
        Outcome outcome = run([&](FBRequestCompletion done) { fb_->requestWithGraphPath("me", std::move(done)); });
        EXPECT_EQ(outcome.result, c.result);
        // Fatal, because the block below dereferences c.code whenever there is an error. It would
        // read an empty optional if only one of the two were set.
        ASSERT_EQ(outcome.error.has_value(), c.code.has_value());
        if (outcome.error) {
            EXPECT_EQ(outcome.error->domain, "facebookErrDomain");
            EXPECT_EQ(outcome.error->code, *c.code);
            EXPECT_TRUE(outcome.error->userInfo.contains("error_msg"));
        }
        EXPECT_EQ(standIn_->problems(), "");
    }
}

TEST_F(FacebookServiceTest, ASignedOutSessionSendsNoTokenAndAnErrorReplyFailsThePost) {
    // There is no signIn() here, so the client has neither a token nor an expiry date.
    serve({"--publish", "error-msg"});
    auto delegate = std::make_shared<RecordingDelegate>();
    Outcome outcome = run([&](FBRequestCompletion done) {
        fb_->requestWithMethodName("stream.publish", FBParams{{"attachment", "{}"}, {"action_links", "[]"}}, "GET",
                                   delegate, std::move(done));
    });
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 10000);
    EXPECT_TRUE(outcome.result.isNull());
    // Only the last call is compared, so the test leaves open which callbacks come before the
    // failure.
    EXPECT_EQ(delegate->calls.back(), "fail 10000");
    EXPECT_FALSE(lastRecord()["query"].toObject().contains("access_token"));
}

TEST_F(FacebookServiceTest, APostCarriesItsParametersAsMultipartPartsAndInTheAddress) {
    serve();
    signIn();
    // An opaque 5 by 4 picture at scale 1 gives a real image to encode while keeping the upload
    // small. The image has to be taken before the context ends.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(5, 4), true, 1);
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 5, 4));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The space, ampersand, slash and percent sign each have a meaning or need escaping in a
    // query. The caption must read the same from the address and from its multipart part.
    FBParams params{{"caption", "Dusk & dawn / 100%"}};
    params.set("source", image);
    params.set("memo", Data{0, 1, 2, 3, 4, 5, 6});
    Outcome outcome = run([&](FBRequestCompletion done) {
        fb_->requestWithGraphPath("upload", params, "POST", {}, std::move(done));
    });
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(standIn_->problems(), "");
    const QJsonObject record = lastRecord();
    EXPECT_EQ(record["method"].toString(), "POST");
    const QJsonObject query = record["query"].toObject();
    EXPECT_EQ(query["caption"].toString(), "Dusk & dawn / 100%");
    // The image and the raw bytes travel only as parts of the body, while the text parameter is
    // sent in both places.
    EXPECT_FALSE(query.contains("source"));
    EXPECT_FALSE(query.contains("memo"));
    const QJsonObject fields = record["fields"].toObject();
    EXPECT_EQ(fields["caption"].toObject()["text"].toString(), "Dusk & dawn / 100%");
    EXPECT_EQ(fields["access_token"].toObject()["text"].toString(), kToken);
    EXPECT_TRUE(fields["source"].toObject()["file"].toBool());
    EXPECT_EQ(fields["source"].toObject()["type"].toString(), "image/png");
    // The size is compared with a second encoding of the same image, so this relies on the PNG
    // encoder giving the same length each time.
    EXPECT_EQ(fields["source"].toObject()["bytes"].toInt(), int(UIImagePNGRepresentation(image.get()).size()));
    EXPECT_EQ(fields["memo"].toObject()["type"].toString(), "content/unknown");
    EXPECT_EQ(fields["memo"].toObject()["bytes"].toInt(), 7);
}

TEST_F(FacebookServiceTest, SigningOutExpiresTheSessionAndForgetsTheToken) {
    serve();
    signIn();
    auto& cookies = HTTPCookieStorage::sharedHTTPCookieStorage();
    cookies.setCookies({{"datr", "x", "127.0.0.1", "/"}}, standIn_->url("/dialog/oauth"));
    // Makes sure the cookie really applies to the dialog's address. Without this, the empty list
    // after signing out would prove nothing.
    ASSERT_EQ(cookies.cookiesForURL(standIn_->url("/dialog/oauth")).size(), 1u);
    std::optional<bool> reported;
    fb_->logoutWithCompletion([&](bool valid) { reported = valid; });
    // Checked without spinning, so the completion has to run before logoutWithCompletion returns.
    // An optional that was left unset does not equal false, so a completion that was not called
    // fails here too.
    EXPECT_EQ(reported, false);
    EXPECT_FALSE(fb_->isSessionValid());
    EXPECT_FALSE(fb_->accessToken());
    EXPECT_TRUE(cookies.cookiesForURL(standIn_->url("/dialog/oauth")).empty());
    // The local state is cleared at once, but the request that expires the session on the server
    // is still under way and needs the run loop.
    ASSERT_TRUE(spinUntil([&] { return !standIn_->records().empty(); }, 20));
    const QJsonObject record = lastRecord();
    // Cuts the path at the first question mark, since the record keeps the query with it.
    EXPECT_EQ(record["path"].toString().section('?', 0, 0), "/method/auth.expireSession");
    EXPECT_EQ(standIn_->problems(), "");
}

TEST_F(FacebookServiceTest, ACallsWithoutMethodIsNotMadeAndAClosedPortFails) {
    serve();
    // The method name forms the end of the address, so without one no request object is made. When
    // it is present it moves into the URL and is taken out of the parameters, as the next checks
    // show.
    EXPECT_EQ(fb_->requestWithParams(FBParams{{"name", "x"}}, {}), nullptr);
    std::shared_ptr<FBRequest> request = fb_->requestWithParams(FBParams{{"method", "auth.expireSession"}}, {});
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->url(), standIn_->url("/method/auth.expireSession"));
    EXPECT_EQ(request->params().text("method"), nullptr);
    ASSERT_TRUE(spinUntil([&] { return !request->loading(); }, 20));

    int port;
    {
        // Started only to be given a port that was usable a moment ago. Leaving the block stops
        // it, so nothing listens there, while standIn_ keeps running on its own port.
        test::StandIn closed("facebook.py", certificates_.standInArguments());
        port = closed.port();
    }
    // Set after the client was created, so the Graph address has to be read when the request is
    // made and not in initWithAppId.
    setenv(kFacebookGraphURLVariable, ("https://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    Outcome outcome = run([&](FBRequestCompletion done) { fb_->requestWithGraphPath("me", std::move(done)); });
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, kURLErrorDomain);
    EXPECT_EQ(outcome.error->code, kURLErrorCannotConnectToHost);
}

}  // namespace
}  // namespace mv
