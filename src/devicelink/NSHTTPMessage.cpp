#include "devicelink/NSHTTPMessage.h"

#include <algorithm>
#include <cstring>

#include "devicelink/HTTPURL.h"

namespace mv {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// RFC 9110 token characters: header names and methods.
bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0) continue;
        if (std::strchr("!#$%&'*+-.^_`|~", c) == nullptr || c == 0) return false;
    }
    return true;
}

// "HTTP/" followed by one digit, a dot and one digit.
bool isVersion(std::string_view text) {
    return text.size() == 8 && text.substr(0, 5) == "HTTP/" && std::isdigit(static_cast<unsigned char>(text[5])) != 0 &&
           text[6] == '.' && std::isdigit(static_cast<unsigned char>(text[7])) != 0;
}

// Field values may hold visible characters, spaces, tabs and bytes of UTF-8 sequences.
bool isFieldValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Where the head ends: the offset just past its empty line, or 0 when it has not arrived.
size_t endOfHead(const Data& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return 0;
}

void append(Data& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

NSHTTPMessage::NSHTTPMessage(bool isRequest) : isRequest_(isRequest), uuid_(Uuid::generate().string()) {}

std::shared_ptr<NSHTTPMessage> NSHTTPMessage::requestWithMethod(std::string method, std::string URL,
                                                                std::string version) {
    auto message = std::make_shared<NSHTTPMessage>(true);
    message->method_ = std::move(method);
    message->URL_ = std::move(URL);
    message->version_ = std::move(version);
    message->headerComplete_ = true;
    return message;
}

std::shared_ptr<NSHTTPMessage> NSHTTPMessage::responseWithStatusCode(int statusCode, std::string description,
                                                                     std::string version) {
    auto message = std::make_shared<NSHTTPMessage>(false);
    message->statusCode_ = statusCode;
    message->reason_ = std::move(description);
    message->version_ = std::move(version);
    message->headerComplete_ = true;
    return message;
}

std::vector<std::pair<std::string, std::string>>::iterator NSHTTPMessage::findField(std::string_view name) {
    return std::find_if(fields_.begin(), fields_.end(),
                        [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
}

void NSHTTPMessage::setValue(std::string_view value, std::string_view headerField) {
    std::string clean(value);
    std::replace_if(clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    if (auto it = findField(headerField); it != fields_.end()) {
        it->second = std::move(clean);
    } else {
        fields_.emplace_back(std::string(headerField), std::move(clean));
    }
}

std::optional<std::string> NSHTTPMessage::valueForHeaderField(std::string_view headerField) const {
    auto it = const_cast<NSHTTPMessage*>(this)->findField(headerField);
    if (it == fields_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, std::string> NSHTTPMessage::allHeaderFields() const {
    return {fields_.begin(), fields_.end()};
}

bool NSHTTPMessage::appendData(const uint8_t* bytes, size_t length) {
    if (failed_) return false;
    if (headerComplete_) {
        body_.insert(body_.end(), bytes, bytes + length);
        return true;
    }
    pendingHead_.insert(pendingHead_.end(), bytes, bytes + length);
    // Empty lines before a start line are tolerated, as peers may send a stray CR LF between requests.
    size_t skip = 0;
    while (skip < pendingHead_.size() && (pendingHead_[skip] == '\r' || pendingHead_[skip] == '\n')) ++skip;
    pendingHead_.erase(pendingHead_.begin(), pendingHead_.begin() + static_cast<long>(skip));

    const size_t end = endOfHead(pendingHead_);
    if (end == 0 || end > kMaxHeadLength) {
        failed_ = pendingHead_.size() > kMaxHeadLength;
        return !failed_;
    }
    const std::string_view head(reinterpret_cast<const char*>(pendingHead_.data()), end);
    if (!parseHead(head)) {
        failed_ = true;
        fields_.clear();
        pendingHead_.clear();
        return false;
    }
    headerComplete_ = true;
    body_.assign(pendingHead_.begin() + static_cast<long>(end), pendingHead_.end());
    pendingHead_.clear();
    pendingHead_.shrink_to_fit();
    return true;
}

bool NSHTTPMessage::parseHead(std::string_view head) {
    bool first = true;
    while (!head.empty()) {
        const size_t lf = head.find('\n');
        std::string_view line = head.substr(0, lf);
        head.remove_prefix(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return !first;  // the empty line that ends the head
        if (first ? !parseStartLine(line) : !parseHeaderLine(line)) return false;
        first = false;
    }
    return false;
}

bool NSHTTPMessage::parseStartLine(std::string_view line) {
    const size_t sp1 = line.find(' ');
    if (sp1 == std::string_view::npos) return false;
    const std::string_view first = line.substr(0, sp1);
    const std::string_view rest = line.substr(sp1 + 1);
    if (isRequest_) {
        const size_t sp2 = rest.find(' ');
        if (sp2 == std::string_view::npos) return false;
        const std::string_view target = rest.substr(0, sp2);
        const std::string_view version = rest.substr(sp2 + 1);
        if (target.empty()) framingRefused_ = true;
        if (!isToken(first) || target.empty() || !isVersion(version)) return false;
        if (std::any_of(target.begin(), target.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }))
            return false;
        method_ = first;
        URL_ = target;
        version_ = version;
        return true;
    }
    if (!isVersion(first) || rest.size() < 3) return false;
    for (int i = 0; i < 3; ++i)
        if (std::isdigit(static_cast<unsigned char>(rest[i])) == 0) return false;
    if (rest.size() > 3 && rest[3] != ' ') return false;
    const std::string_view reason = rest.size() > 3 ? rest.substr(4) : std::string_view{};
    if (!isFieldValue(reason)) return false;
    version_ = first;
    statusCode_ = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    reason_ = reason;
    return true;
}

bool NSHTTPMessage::parseHeaderLine(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (!isToken(name) || !isFieldValue(value)) return false;
    auto it = findField(name);
    if (it == fields_.end()) {
        fields_.emplace_back(std::string(name), std::string(value));
        return true;
    }
    // Two differing lengths would let the peer and this side disagree on where the body ends.
    if (equalsIgnoringCase(name, "Content-Length") && it->second != value) {
        framingRefused_ = true;
        return false;
    }
    it->second = value;
    return true;
}

bool NSHTTPMessage::hasUnclearFraming() const {
    if (framingRefused_) return true;
    if (!headerComplete_) return false;
    return valueForHeaderField("Transfer-Encoding").has_value() || !declaredContentLength();
}

std::optional<uint64_t> NSHTTPMessage::declaredContentLength() const {
    const std::optional<std::string> value = valueForHeaderField("Content-Length");
    if (!value) return 0;
    if (value->empty()) return std::nullopt;
    uint64_t length = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = uint64_t(c - '0');
        length = length > (UINT64_MAX - digit) / 10 ? UINT64_MAX : length * 10 + digit;
    }
    return length;
}

Data NSHTTPMessage::data() {
    Data out;
    if (isRequest_) {
        if (!body_.empty()) setValue(std::to_string(body_.size()), "Content-Length");
        append(out, method_);
        append(out, " ");
        append(out, URLPathAndQuery(URL_));
        append(out, " ");
        append(out, version_);
    } else {
        append(out, responseStatusLine());
    }
    append(out, "\r\n");
    for (const auto& [name, value] : fields_) {
        append(out, name);
        append(out, ": ");
        append(out, value);
        append(out, "\r\n");
    }
    append(out, "\r\n");
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
}

std::string NSHTTPMessage::responseStatusLine() const {
    char code[16];
    std::snprintf(code, sizeof code, " %03d ", statusCode_);
    return version_ + code + reason_;
}

}  // namespace mv
