/*
 * Checks how requests are signed with OAuth 1.0, how their parameters are read and written, and
 * how token replies are parsed. The signing tests fix the nonce and the timestamp, so that base
 * strings and headers can be written out as literals, and compare signatures with ones computed
 * directly by OpenSSL. They call prepare() before reading the signature or the Authorization
 * header, while the base string can be read without it.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <cctype>

#include "online/oauth/OAMutableURLRequest.h"
#include "platform/foundation/URLEncoding.h"

namespace mv {
namespace {

const std::string kURL = "https://api.example.com/1/statuses/update.xml";

// HMAC-SHA1 in Base64 computed by OpenSSL, independent of the code under test.
std::string referenceSignature(const std::string& base, const std::string& key) {
    unsigned char digest[20];
    unsigned length = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(),
         digest, &length);
    // The 20 digest bytes make 28 Base64 characters, and EVP_EncodeBlock writes a closing zero
    // after them, hence 29. Its return value leaves the zero out, so the resize drops it.
    std::string text(29, '\0');
    text.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), digest, int(length)));
    return text;
}

OAMutableURLRequest makeRequest(std::optional<OAToken> token, std::string url = kURL) {
    return OAMutableURLRequest(std::move(url), {"ckey", "csec"}, std::move(token), "", nullptr, "N", "1300000000");
}

// Stores the bytes as they are and sets no Content-Type itself, so a test must pass a body that is
// already form-encoded.
void setBody(OAMutableURLRequest& request, std::string_view body) {
    request.setHTTPMethod("POST");
    request.setHTTPBody(Data(body.begin(), body.end()));
}

TEST(OAuthSigningTest, NormalisingEncoderEncodesRawTextOnceAndKeepsEncodedText) {
    // Encoding this text a second time would give "a%2520b".
    EXPECT_EQ(OAMutableURLRequest::URLEncodedString("a%20b"), "a%20b");
    EXPECT_EQ(OAMutableURLRequest::URLEncodedString("a b"), "a%20b");
    EXPECT_EQ(OAMutableURLRequest::URLEncodedString("caf\xC3\xA9/"), "caf%C3%A9%2F");
    // Escapes that do not decode are taken as raw text.
    EXPECT_EQ(OAMutableURLRequest::URLEncodedString("100%"), "100%25");
    // The escape is well formed, but the byte FF is not valid UTF-8, so the percent sign itself is
    // escaped.
    EXPECT_EQ(OAMutableURLRequest::URLEncodedString("%FF"), "%25FF");
}

TEST(OAuthSigningTest, SignsAFormPostWithTokenAsTheBaseStringSays) {
    auto request = makeRequest(OAToken("tkey", "tsec"));
    setBody(request, "status=a%20b%26c&source=wq");
    // Method, address and sorted pairs are joined by "&" after each part is encoded. The pairs are
    // thus encoded twice: the "%26" inside the status becomes "%2526" and stays distinct from the
    // "%26" that separates pairs.
    const std::string base =
        "POST&https%3A%2F%2Fapi.example.com%2F1%2Fstatuses%2Fupdate.xml&oauth_consumer_key%3Dckey%26oauth_nonce%3DN%26"
        "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtkey%26oauth_version%3D1.0%"
        "26source%3Dwq%26status%3Da%2520b%2526c";
    EXPECT_EQ(request.signatureBaseString(), base);

    request.prepare();
    const std::string signature = referenceSignature(base, "csec&tsec");
    EXPECT_EQ(request.signature(), signature);
    // Base64 of 20 bytes ends in "=", which must appear as "%3D" inside the quoted header value.
    const std::string encoded = URLEncodedString(signature);
    EXPECT_EQ(request.valueForHTTPHeaderField("authorization"),
              "OAuth realm=\"\", oauth_consumer_key=\"ckey\", oauth_token=\"tkey\", oauth_signature_method=\"HMAC-SHA1\", "
              "oauth_signature=\"" + encoded + "\", oauth_timestamp=\"1300000000\", oauth_nonce=\"N\", "
              "oauth_version=\"1.0\"");
}

TEST(OAuthSigningTest, EmptyTokenIsLeftOutAndThePinIsAddedUnencoded) {
    auto request = makeRequest(std::nullopt);
    request.prepare();
    EXPECT_EQ(request.signatureBaseString().find("oauth_token"), std::string::npos);
    // Without a token the key still ends in "&", followed by an empty token secret.
    EXPECT_EQ(request.signature(), referenceSignature(request.signatureBaseString(), "csec&"));
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization")->find("oauth_token"), std::string::npos);

    OAToken token("tkey", "");
    token.setPin("12 34");
    auto withPin = makeRequest(token);
    withPin.prepare();
    // The pin's space is encoded once, as "%20"; a pin encoded beforehand like the other values
    // would show "%2520" here.
    EXPECT_NE(withPin.signatureBaseString().find("oauth_verifier%3D12%2034"), std::string::npos);
    const std::string header = *withPin.valueForHTTPHeaderField("Authorization");
    EXPECT_TRUE(header.ends_with("oauth_version=\"1.0\", oauth_verifier=\"12 34\"")) << header;
}

TEST(OAuthSigningTest, PairsSortAsWholeTextsAndPrepareReplacesTheHeader) {
    auto request = makeRequest(std::nullopt, kURL + "?a=1&a-b=2");
    const std::string base = request.signatureBaseString();
    // "a-b=2" sorts before "a=1" because '-' comes before '='.
    EXPECT_TRUE(base.ends_with("&a-b%3D2%26a%3D1%26oauth_consumer_key%3Dckey%26oauth_nonce%3DN%26"
                               "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_version%3D1.0"))
        << base;
    // The query is cut from the address part, since its pairs already stand among the sorted
    // parameters.
    EXPECT_TRUE(base.starts_with("GET&https%3A%2F%2Fapi.example.com%2F1%2Fstatuses%2Fupdate.xml&")) << base;

    request.prepare();
    const std::string first = request.signature();
    request.setToken(OAToken("other", "secret"));
    request.prepare();
    EXPECT_NE(request.signature(), first);
    EXPECT_NE(request.valueForHTTPHeaderField("Authorization")->find("oauth_token=\"other\""), std::string::npos);
    // A count of one shows that the second prepare() overwrote the header of the first.
    EXPECT_EQ(request.allHTTPHeaderFields().size(), 1u);
}

TEST(OAuthSigningTest, ParametersReadAndWriteTheQueryOrTheFormBody) {
    auto get = makeRequest(std::nullopt, kURL + "?");
    EXPECT_EQ(get.parameters(), std::nullopt);
    get.setParameters({});
    EXPECT_EQ(get.URL(), kURL + "?");
    get.setParameters({{"q", "a b"}, {"lang", "\xC3\xA9"}});
    // The bare "?" is reused, not doubled.
    EXPECT_EQ(get.URL(), kURL + "?q=a%20b&lang=%C3%A9");
    const auto read = get.parameters();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].name(), "q");
    // Reading does not decode, so the value comes back in the form in which it stands in the
    // query.
    EXPECT_EQ((*read)[0].value(), "a%20b");

    auto post = makeRequest(std::nullopt);
    post.setHTTPMethod("POST");
    post.setParameters({{"status", "hi there!"}});
    EXPECT_EQ(std::string(post.HTTPBody().begin(), post.HTTPBody().end()), "status=hi%20there%21");
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Length"), "20");
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");

    // Pieces without "=" have an empty value; empty pieces are skipped.
    setBody(post, "flag&&x=1=2");
    const auto pieces = post.parameters();
    ASSERT_EQ(pieces->size(), 2u);
    EXPECT_EQ((*pieces)[0].name(), "flag");
    EXPECT_EQ((*pieces)[0].value(), "");
    // The value ends at the second "="; the "2" is dropped.
    EXPECT_EQ((*pieces)[1].value(), "1");
}

TEST(OAuthSigningTest, TokenReplySetsOnlyTheNamedFields) {
    const auto token =
        OAToken::initWithHTTPResponseBody("oauth_token=k%20ey&oauth_token_secret=sec&user_id=7&screen_name=x");
    EXPECT_EQ(token.key(), "k%20ey");
    EXPECT_EQ(token.secret(), "sec");
    EXPECT_EQ(token.pin(), std::nullopt);

    const auto empty = OAToken::initWithHTTPResponseBody("");
    EXPECT_EQ(empty.key(), std::nullopt);
    EXPECT_EQ(empty.secret(), std::nullopt);

    // The last of two equal names wins, and a name without "=" sets an empty value, not a missing
    // one.
    const auto later = OAToken::initWithHTTPResponseBody("oauth_verifier=1&oauth_verifier=2&oauth_token");
    EXPECT_EQ(later.pin(), "2");
    EXPECT_EQ(later.key(), "");

    // A default token has an empty key, whereas one read from an empty reply has none.
    EXPECT_EQ(OAToken().key(), "");
    EXPECT_EQ(OAToken().pin(), std::nullopt);
}

TEST(OAuthSigningTest, RequestsMadeTogetherShareTheSecondButNotTheNonce) {
    const OAMutableURLRequest a(kURL, {"k", "s"}), b(kURL, {"k", "s"});
    // The clock may pass into the next second between the two constructions, so a difference of
    // one is allowed.
    EXPECT_LE(std::stol(b.timestamp()) - std::stol(a.timestamp()), 1);
    EXPECT_NE(a.nonce(), b.nonce());
    ASSERT_EQ(a.nonce().size(), 36u);
    for (size_t i = 0; i < 36; ++i) {
        const char c = a.nonce()[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(c, '-');
        else EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << a.nonce();
    }
    EXPECT_EQ(a.timeoutInterval(), 10);
}

}  // namespace
}  // namespace mv
