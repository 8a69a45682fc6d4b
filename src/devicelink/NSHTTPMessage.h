#pragma once
// One HTTP/1.1 request or response of the device link: built from parts or parsed from received
// bytes, and serialized for sending. Received heads are bounded so that a peer cannot make the
// parser hold unlimited memory.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace mv {

class NSHTTPMessage {
public:
    // Longest head (start line and header lines) that appendData accepts.
    static constexpr size_t kMaxHeadLength = 16 * 1024;

    // An empty request (true) or response (false), to be filled with appendData.
    explicit NSHTTPMessage(bool isRequest);
    static std::shared_ptr<NSHTTPMessage> requestWithMethod(std::string method, std::string URL,
                                                            std::string version);
    static std::shared_ptr<NSHTTPMessage> responseWithStatusCode(int statusCode, std::string description,
                                                                 std::string version);

    // Setting a field replaces its value; names are matched without regard to case. Line breaks
    // and NUL in a value become spaces so that a value cannot add header lines.
    void setValue(std::string_view value, std::string_view headerField);
    std::optional<std::string> valueForHeaderField(std::string_view headerField) const;
    // The same without a copy: null when absent; valid until the fields change.
    const std::string* fieldValue(std::string_view headerField) const;
    std::map<std::string, std::string> allHeaderFields() const;

    // Feeds received bytes: the head first, then body bytes. False when the head does not parse
    // or grows past kMaxHeadLength; the message then accepts nothing more.
    bool appendData(const uint8_t* bytes, size_t length);
    bool appendData(const Data& bytes) { return appendData(bytes.data(), bytes.size()); }
    bool isHeaderComplete() const { return headerComplete_; }
    // A head, parsed or refused, that leaves in doubt where the message ends: two different
    // "Content-Length" values, one that is not plain decimal digits, any "Transfer-Encoding", or
    // an empty request target. Reading on after such a head could take body bytes for the next
    // request, so the server answers 400 and closes.
    bool hasUnclearFraming() const;
    // The body length the head declares: 0 without "Content-Length", none when the value is not
    // plain decimal digits; values past the range of the type give its largest value.
    std::optional<uint64_t> declaredContentLength() const;

    // The wire form; a request with a body gets "Content-Length" first.
    Data data();

    bool isRequest() const { return isRequest_; }
    const std::string& version() const { return version_; }
    const Data& body() const { return body_; }
    void setBody(Data body) { body_ = std::move(body); }
    const std::string& requestURL() const { return URL_; }
    const std::string& requestMethod() const { return method_; }
    std::string responseStatusLine() const;
    int responseStatusCode() const { return statusCode_; }
    // Made when first asked for: only the client's requests need one.
    const std::string& uuid() const;
    void setUuid(std::string uuid) { uuid_ = std::move(uuid); }

private:
    bool parseHead(std::string_view head);
    bool parseStartLine(std::string_view line);
    bool parseHeaderLine(std::string_view line);
    std::vector<std::pair<std::string, std::string>>::iterator findField(std::string_view name);

    bool isRequest_;
    bool headerComplete_ = false;
    bool failed_ = false;
    bool framingRefused_ = false;  // the head was refused for one of the framing faults above
    mutable std::string uuid_;
    std::string method_;
    std::string URL_;
    std::string version_;
    int statusCode_ = 0;
    std::string reason_;
    std::vector<std::pair<std::string, std::string>> fields_;
    Data pendingHead_;
    Data body_;
};

}  // namespace mv
