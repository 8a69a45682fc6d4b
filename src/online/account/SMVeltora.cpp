/*
 * Signs the user in to the account service, keeps that identity in memory, user defaults and
 * keychain, and uploads palettes under it. Account creation and login differ in address and
 * refusal code but share sendSignIn, which stores the identity through signedIn once a reply
 * carries a positive ID. uploadUserPalette needs that sign-in; it posts the palette, reads the new
 * palette ID from the reply and passes it to uploadImage for the photo. One non-recursive mutex
 * guards the four account fields and is released before completions, requests and keychain calls
 * run.
 */
#include "online/account/SMVeltora.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "online/Base64.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "online/request/NSURLConnectionBlocks.h"
#include "online/xml/SMXMLDocument.h"
#include "online/xml/SMXMLElement.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"

namespace mv {

namespace {

// The customer ID has its own account name in the keychain because the password is stored under
// the e-mail. Both entries share one service name, the key by which clearSignIn and logout delete.
const std::string kUserIDAccount = std::string(SMVeltoraKeychainService) + ".userid";

Error accountError(int code) {
    return Error(SMVeltoraErrorDomain, code);
}

std::string baseURL() {
    return serviceBaseURL(SMVeltoraURLVariable, SMVeltoraDefaultURL);
}

// A request to the service at `path`. Its queries carry the password and its replies the
// account's identity: none of them goes to the disk cache.
URLRequest accountRequest(const std::string& path) {
    URLRequest request(baseURL() + path);
    request.allowsDiskCache = false;
    return request;
}

// The platform's integer value of a text: leading blanks, a sign, then digits, saturating.
int32_t intValue(std::string_view text) {
    // "  -42x" gives -42: blanks are skipped, the sign is taken once and the first non-digit ends
    // the number. A text with no digits gives 0, which the callers treat as no ID.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping one past INT32_MAX keeps the 64-bit value from overflowing on a long run of
        // digits and still lets "-2147483648" through exactly. "9999999999" leaves the loop above
        // the limit and is clamped to 2147483647.
        if (value > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A request that got no response at all counts as not 200, so callers need no separate test for
// it.
bool statusIs200(const std::optional<HTTPURLResponse>& response) {
    return response && response->statusCode == 200;
}

const NSURLConnectionResponseBlock kIgnoreResponse = [](const HTTPURLResponse&, bool*) {};

}  // namespace

SMVeltora& SMVeltora::veltora() {
    static SMVeltora instance;
    return instance;
}

// No lock is taken, since no other thread can hold the object yet. The password is looked up under
// the stored e-mail, so without an e-mail there is none. The user counts as signed in when e-mail,
// password and a positive customer ID were all found; a partial set leaves the found values in
// place but the flag false.
SMVeltora::SMVeltora() {
    email_ = UserDefaults::standardUserDefaults().stringForKey(SMVeltoraEmailDefaultsKey);
    if (email_) password_ = SFHFKeychainUtils::getPasswordForUsername(email_, SMVeltoraKeychainService, nullptr);
    if (auto id = SFHFKeychainUtils::getPasswordForUsername(kUserIDAccount, SMVeltoraKeychainService, nullptr))
        userID_ = intValue(*id);
    isLoggedIn_ = email_ && password_ && userID_ > 0;
}

int32_t SMVeltora::replyID(const std::string& body) {
    auto document = SMXMLDocument::initWithData(body, 0, nullptr);
    if (!document) return 0;
    auto root = document->rootElement();
    // back() on an empty child list is undefined, so a root without children has to leave here.
    if (!root || root->children().empty()) return 0;
    const SharedString text = root->children().back()->stringValue();
    return text ? intValue(*text) : 0;
}

// Records an accepted sign-in. The four fields change under one lock, so the comparison in
// loginWithEmail cannot see a new e-mail beside an old password. The lock ends before the defaults
// and keychain are written, which keeps the getters from waiting on storage.
void SMVeltora::signedIn(const std::string& email, const std::string& password, int32_t userID) {
    {
        const std::lock_guard lock(mutex_);
        email_ = email;
        password_ = password;
        isLoggedIn_ = true;
        userID_ = userID;
    }
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(Value(email), SMVeltoraEmailDefaultsKey);
    defaults.synchronize();
    // Keychain failures leave the sign-in in memory for this run.
    SFHFKeychainUtils::storeUsername(email, password, SMVeltoraKeychainService, true, nullptr);
    // The constructor needs this entry as well as the password to restore the sign-in in a later
    // run.
    SFHFKeychainUtils::storeUsername(kUserIDAccount, std::to_string(userID), SMVeltoraKeychainService, true, nullptr);
}

// Forgets the identity but leaves email_ alone, so the address just entered survives a refused
// login.
void SMVeltora::clearSignIn() {
    {
        const std::lock_guard lock(mutex_);
        userID_ = 0;
        password_.reset();
        isLoggedIn_ = false;
    }
    SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
}

// The callback captures this without owning it, which relies on the instance outliving the
// request; the static one from veltora() does. Its error argument is not used: a failed
// connection, another status and a reply without an ID all end as the caller's refusal code.
void SMVeltora::sendSignIn(const URLRequest& request, const std::string& email, const std::string& password,
                           int refusal, SMVeltoraCompletionBlock completion) {
    NSURLConnection::request(request, kIgnoreResponse,
                             [this, email, password, refusal, completion](const std::optional<HTTPURLResponse>& response,
                                                                          const std::string& body,
                                                                          const std::optional<Error>&) {
                                 const int32_t id = statusIs200(response) ? replyID(body) : 0;
                                 if (id < 1) {
                                     if (completion) completion(accountError(refusal));
                                     return;
                                 }
                                 // The identity is stored before the completion runs, so the
                                 // completion already sees isLoggedIn() true and the new userID().
                                 signedIn(email, password, id);
                                 if (completion) completion(std::nullopt);
                             });
}

void SMVeltora::createAccountWithEmail(const std::optional<std::string>& email,
                                       const std::optional<std::string>& password, SMVeltoraCompletionBlock completion) {
    // The e-mail is tested first, so with both absent the caller gets the e-mail code. 0 can mean
    // that nothing is missing because the error codes start at 1. An empty string counts as
    // present and goes to the service.
    const int missing = !email ? SMVeltoraErrorEmailMissing : !password ? SMVeltoraErrorPasswordMissing : 0;
    if (missing) {
        if (completion) completion(accountError(missing));
        return;
    }
    // Each value is encoded by itself, so a "&" or "=" inside a password does not split the query.
    // An existing sign-in stays in force until a successful reply replaces it.
    URLRequest request = accountRequest("/CreateMyVeltoraAccount?EmailAddress=" + URLEncodedString(*email) +
                                        "&Name=" + URLEncodedString("No Name") +
                                        "&Password=" + URLEncodedString(*password));
    sendSignIn(request, *email, *password, SMVeltoraErrorAccountRefused, std::move(completion));
}

void SMVeltora::loginWithEmail(const std::optional<std::string>& email, const std::optional<std::string>& password,
                               SMVeltoraCompletionBlock completion) {
    {
        std::unique_lock lock(mutex_);
        // Repeating the current credentials succeeds at once, without a request.
        if (isLoggedIn_ && email && password && email_ == email && password_ == password) {
            // The completion may call getters such as userID(), which lock the same mutex; running
            // it with the lock held would deadlock.
            lock.unlock();
            if (completion) completion(std::nullopt);
            return;
        }
        // The address is kept in memory whatever the outcome, and a null one clears it. The user
        // defaults change later, in signedIn, when the service accepts.
        email_ = email;
    }
    const int missing = !email ? SMVeltoraErrorEmailMissing : !password ? SMVeltoraErrorPasswordMissing : 0;
    if (missing) {
        if (completion) completion(accountError(missing));
        return;
    }
    // The old identity goes before the request is sent, so isLoggedIn() is false while the reply
    // is pending and stays false after a refusal.
    clearSignIn();
    URLRequest request = accountRequest("/GetCustomerID?Username=" + URLEncodedString(*email) +
                                        "&Password=" + URLEncodedString(*password));
    sendSignIn(request, *email, *password, SMVeltoraErrorSignInRefused, std::move(completion));
}

// Does nothing when nobody is signed in. The e-mail and customer ID stay in memory; uploads are
// held back by the flag, not by the ID.
void SMVeltora::logout() {
    {
        const std::lock_guard lock(mutex_);
        if (!isLoggedIn_) return;
        password_.reset();
        isLoggedIn_ = false;
    }
    SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
}

void SMVeltora::uploadUserPalette(const Data& palette, const std::string& name, const std::shared_ptr<UIImage>& image,
                                  SMVeltoraUploadCompletionBlock completion) {
    if (!isLoggedIn()) {
        if (completion) completion(accountError(SMVeltoraErrorNotSignedIn), 0);
        return;
    }
    const std::string_view paletteText(reinterpret_cast<const char*>(palette.data()), palette.size());
    // Bytes that are not UTF-8 have no text to send: refuse rather than post an empty palette.
    if (!isValidUTF8(paletteText)) {
        if (completion) completion(accountError(SMVeltoraErrorUploadRefused), 0);
        return;
    }
    URLRequest request = accountRequest("/UploadPalette");
    request.httpMethod = "POST";
    request.httpBody = "FileName=" + URLEncodedString(name) + "&PaletteData=" + URLEncodedString(paletteText) +
                       "&CustomerID=" + std::to_string(userID());
    // The length is counted in bytes of the encoded body, so it is set after the body is complete.
    request.setValue(std::to_string(request.httpBody.size()), "Content-Length");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    NSURLConnection::request(
        request, kIgnoreResponse,
        [this, image, completion](const std::optional<HTTPURLResponse>& response, const std::string& body,
                                  const std::optional<Error>& error) {
            if (!statusIs200(response)) {
                // The reply is passed as an argument to "%s" so that percent signs in it are not
                // read as format directives.
                if (!body.empty()) logSystemf("%s", body.c_str());
                if (completion) completion(accountError(SMVeltoraErrorUploadRefused), 0);
                return;
            }
            const int32_t paletteID = replyID(body);
            if (paletteID < 1) {
                if (completion) completion(accountError(SMVeltoraErrorUploadRefused), paletteID);
            } else if (image) {
                // The palette already has its ID at this point, so the caller receives that ID
                // even when the photo fails, together with the photo's error.
                uploadImage(image, paletteID, [completion, paletteID](const std::optional<Error>& imageError) {
                    if (completion) completion(imageError, paletteID);
                });
            } else if (completion) {
                completion(error, paletteID);
            }
        });
}

// Tests the sign-in itself because it can be called directly, and because the user may have logged
// out while the palette was being sent.
void SMVeltora::uploadImage(const std::shared_ptr<UIImage>& image, int32_t paletteID,
                            SMVeltoraCompletionBlock completion) {
    if (!isLoggedIn()) {
        if (completion) completion(accountError(SMVeltoraErrorNotSignedIn));
        return;
    }
    const std::string ns = SMVeltoraServiceNamespace;
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    body += "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">";
    body += "<soap:Body>";
    body += "<UploadPaletteImageToDB xmlns=\"" + ns + "\">";
    body += "<intPaletteID>" + std::to_string(paletteID) + "</intPaletteID>";
    body += "<intCustomerID>" + std::to_string(userID()) + "</intCustomerID>";
    // The Base64 alphabet has no character that XML would need escaped, so the text goes in as it
    // is, line breaks included. value_or satisfies the optional; the encoder always returns a
    // text.
    body += "<binImageFile>" + MV_EncodeBase64ToString(UIImagePNGRepresentation(image.get())).value_or("") +
            "</binImageFile>";
    body += "</UploadPaletteImageToDB></soap:Body></soap:Envelope>";

    // The empty path posts to the base address itself; the operation is named by the SOAPAction
    // header and the body element.
    URLRequest request = accountRequest("");
    request.httpMethod = "POST";
    request.httpBody = std::move(body);
    // The body was moved into the request, so its size has to be read from there.
    request.setValue(std::to_string(request.httpBody.size()), "Content-Length");
    request.setValue("text/xml; charset=utf-8", "Content-Type");
    request.setValue("\"" + ns + "UploadPaletteImageToDB\"", "SOAPAction");
    NSURLConnection::request(request, kIgnoreResponse,
                             [completion](const std::optional<HTTPURLResponse>&, const std::string& reply,
                                          const std::optional<Error>& error) {
                                 std::string result;
                                 if (auto document = SMXMLDocument::initWithData(reply, 0, nullptr)) {
                                     SMXMLNodeRef node = document->rootElement();
                                     // Follows the last child down at most four levels: from a
                                     // SOAP envelope to its body, the response, the result and the
                                     // text inside. A shallower reply stops at its deepest node.
                                     for (int level = 0; level < 4 && node && !node->children().empty(); ++level)
                                         node = node->children().back();
                                     if (node && node->stringValue()) result = *node->stringValue();
                                 }
                                 logSystemf("image upload result: %s", result.c_str());
                                 // The result text is logged and not interpreted; the completion
                                 // gets the connection's error.
                                 if (completion) completion(error);
                             });
}

// Getters return copies made under the lock, so a caller's value stays intact when another thread
// signs in or out.
std::optional<std::string> SMVeltora::email() const {
    const std::lock_guard lock(mutex_);
    return email_;
}

// The setters change one field in memory each and write nothing to the defaults or the keychain.
void SMVeltora::setEmail(std::optional<std::string> email) {
    const std::lock_guard lock(mutex_);
    email_ = std::move(email);
}

std::optional<std::string> SMVeltora::password() const {
    const std::lock_guard lock(mutex_);
    return password_;
}

void SMVeltora::setPassword(std::optional<std::string> password) {
    const std::lock_guard lock(mutex_);
    password_ = std::move(password);
}

int32_t SMVeltora::userID() const {
    const std::lock_guard lock(mutex_);
    return userID_;
}

void SMVeltora::setUserID(int32_t userID) {
    const std::lock_guard lock(mutex_);
    userID_ = userID;
}

bool SMVeltora::isLoggedIn() const {
    const std::lock_guard lock(mutex_);
    return isLoggedIn_;
}

void SMVeltora::setIsLoggedIn(bool loggedIn) {
    const std::lock_guard lock(mutex_);
    isLoggedIn_ = loggedIn;
}

}  // namespace mv
