/*
 * Builds, parses and serialises HTTP messages, requests and responses alike. A message being
 * received takes bytes through appendData, which gathers a head until its empty line arrives,
 * parses it once, and from then on adds bytes to the body. Messages from the two factory methods
 * start with their head complete, so appendData only extends their body. Header fields stay in
 * arrival order, one entry per name whatever its case, and data() writes them out in that order. A
 * refused head makes the message fail for good.
 */
#include "devicelink/NSHTTPMessage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "devicelink/HTTPURL.h"

namespace mv {

namespace {

// Field names are ASCII tokens: case is folded for ASCII letters only.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal takes no end for b and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// RFC 9110 token characters: header names and methods.
bool isToken(std::string_view text) {
    // Built once, then one lookup per character. strchr also finds the terminating zero of its
    // string, so c != 0 keeps the zero byte out of the set.
    static const auto tokenChars = [] {
        std::array<bool, 256> set{};
        for (int c = 0; c < 256; ++c)
            set[size_t(c)] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
        return set;
    }();
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return tokenChars[static_cast<unsigned char>(c)]; });
}

// "HTTP/" followed by one digit, a dot and one digit.
bool isVersion(std::string_view text) {
    // The size test guards the indexing after it. The comparison is exact: "http/1.1" and
    // "HTTP/1.10" are both refused.
    return text.size() == 8 && text.substr(0, 5) == "HTTP/" && std::isdigit(static_cast<unsigned char>(text[5])) != 0 &&
           text[6] == '.' && std::isdigit(static_cast<unsigned char>(text[7])) != 0;
}

// Field values may hold visible characters, spaces, tabs and bytes of UTF-8 sequences.
bool isFieldValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char ch) {
        // Without the cast, UTF-8 bytes would be negative where char is signed, and would be
        // refused as control characters.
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
size_t endOfHead(const uint8_t* bytes, size_t length) {
    // An empty input may come with a null pointer, which memchr must not be given.
    if (length == 0) return 0;
    // Jumps from line feed to line feed and looks for an empty line right after each, ended by LF
    // or CR LF. For "A\r\n\r\n" the first LF is at offset 2, CR and LF follow at 3 and 4, and the
    // result is 5.
    for (const uint8_t* lf = bytes; (lf = static_cast<const uint8_t*>(std::memchr(lf, '\n', length - size_t(lf - bytes))));
         ++lf) {
        const size_t i = size_t(lf - bytes);
        if (i + 1 < length && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < length && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return 0;
}

void append(Data& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

NSHTTPMessage::NSHTTPMessage(bool isRequest) : isRequest_(isRequest) {
    fields_.reserve(4);  // a peer's request and our replies carry a few
}

const std::string& NSHTTPMessage::uuid() const {
    // Made when first asked for, then kept, so a message whose identifier nobody reads costs no
    // generation.
    if (uuid_.empty()) uuid_ = Uuid::generate().string();
    return uuid_;
}

std::shared_ptr<NSHTTPMessage> NSHTTPMessage::requestWithMethod(std::string method, std::string URL,
                                                                std::string version) {
    auto message = std::make_shared<NSHTTPMessage>(true);
    message->method_ = std::move(method);
    message->URL_ = std::move(URL);
    message->version_ = std::move(version);
    // With the head marked complete, appendData takes all further bytes as body and parses
    // nothing.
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
    // A line break in a value would end its header line early in data(). Each such character
    // becomes one space, so "a\r\nb" is stored as "a" and "b" with two spaces between.
    std::replace_if(clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    if (auto it = findField(headerField); it != fields_.end()) {
        // The entry keeps its place and the spelling of its name; only the value changes.
        it->second = std::move(clean);
    } else {
        fields_.emplace_back(std::string(headerField), std::move(clean));
    }
}

const std::string* NSHTTPMessage::fieldValue(std::string_view headerField) const {
    // The cast only lets both share findField, which changes nothing. The pointer returned leads
    // into fields_ and must not be kept across a change of the fields.
    auto it = const_cast<NSHTTPMessage*>(this)->findField(headerField);
    return it == fields_.end() ? nullptr : &it->second;
}

std::optional<std::string> NSHTTPMessage::valueForHeaderField(std::string_view headerField) const {
    if (const std::string* value = fieldValue(headerField)) return *value;
    return std::nullopt;
}

std::map<std::string, std::string> NSHTTPMessage::allHeaderFields() const {
    return {fields_.begin(), fields_.end()};
}

// Returns false once the message has failed, on this call or an earlier one. True means only that
// the bytes were accepted: the head may still be incomplete.
bool NSHTTPMessage::appendData(const uint8_t* bytes, size_t length) {
    if (failed_) return false;
    if (headerComplete_) {
        body_.insert(body_.end(), bytes, bytes + length);
        return true;
    }
    // Empty lines before a start line are tolerated, as peers may send a stray CR LF between requests.
    if (pendingHead_.empty())
        while (length > 0 && (*bytes == '\r' || *bytes == '\n')) ++bytes, --length;
    // A whole head in one piece (as a server reads it) is parsed where it lies.
    const bool inPlace = pendingHead_.empty();
    // Only a head that came in pieces is copied together here; the search below then runs over all
    // of it again, so an empty line split between two calls is found.
    if (!inPlace) pendingHead_.insert(pendingHead_.end(), bytes, bytes + length);
    const uint8_t* pending = inPlace ? bytes : pendingHead_.data();
    const size_t pendingLength = inPlace ? length : pendingHead_.size();

    const size_t end = endOfHead(pending, pendingLength);
    // The limit applies to the head alone: body bytes that came along with a short head do not
    // count. Without an end, the bytes so far are kept for the next call unless they already
    // exceed the limit.
    if (end == 0 || end > kMaxHeadLength) {
        failed_ = pendingLength > kMaxHeadLength;
        if (inPlace && !failed_) pendingHead_.assign(bytes, bytes + length);
        return !failed_;
    }
    const std::string_view head(reinterpret_cast<const char*>(pending), end);
    if (!parseHead(head)) {
        failed_ = true;
        // framingRefused_ is left as parsing set it, so hasUnclearFraming can still tell why the
        // head was refused.
        fields_.clear();
        pendingHead_.clear();
        return false;
    }
    headerComplete_ = true;
    // Whatever followed the head is the start of the body: 100 bytes with a head of 40 leave 60.
    // This must come before pendingHead_ is cleared, as pending may point into it.
    body_.assign(pending + end, pending + pendingLength);
    pendingHead_.clear();
    pendingHead_.shrink_to_fit();
    return true;
}

bool NSHTTPMessage::parseHead(std::string_view head) {
    bool first = true;
    while (!head.empty()) {
        const size_t lf = head.find('\n');
        std::string_view line = head.substr(0, lf);
        // The head ends in a line feed, so find succeeds in each round. With npos, lf + 1 would
        // wrap to 0 and the loop would not advance.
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
        // Everything after the second space must be the version, so "GET /a b HTTP/1.1" is
        // refused: its version would read "b HTTP/1.1".
        if (sp2 == std::string_view::npos) return false;
        const std::string_view target = rest.substr(0, sp2);
        const std::string_view version = rest.substr(sp2 + 1);
        // Two spaces after the method give an empty target. This is the one start-line refusal
        // that hasUnclearFraming reports too.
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
    // The reason may be missing altogether, as in "HTTP/1.1 204", but a fourth digit, as in
    // "HTTP/1.1 2000", is refused.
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
    // A space before the colon makes the name no token, and so does the leading space of a
    // continued line: both refuse the whole head.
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
    // For a repeated field the last value replaces the earlier one; values are not joined.
    it->second = value;
    return true;
}

bool NSHTTPMessage::hasUnclearFraming() const {
    if (framingRefused_) return true;
    if (!headerComplete_) return false;
    // The body is measured by "Content-Length" alone, so a "Transfer-Encoding" field of any value
    // counts as unclear, as does a length that is not plain digits.
    return fieldValue("Transfer-Encoding") != nullptr || !declaredContentLength();
}

std::optional<uint64_t> NSHTTPMessage::declaredContentLength() const {
    const std::string* value = fieldValue("Content-Length");
    // No field means no body, while a field that is empty or holds a sign, space or comma gives
    // nullopt.
    if (value == nullptr) return 0;
    if (value->empty()) return std::nullopt;
    uint64_t length = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = uint64_t(c - '0');
        // Too large a length stays at UINT64_MAX instead of wrapping to a small number that would
        // pass a caller's limit. After 1844674407370955161 a digit 5 still fits exactly; a 6 goes
        // over. Later characters are still checked to be digits.
        length = length > (UINT64_MAX - digit) / 10 ? UINT64_MAX : length * 10 + digit;
    }
    return length;
}

Data NSHTTPMessage::data() {
    Data out;
    // An estimate that spares reallocations; the 32 leaves room for separators and an added length
    // field.
    size_t length = method_.size() + URL_.size() + version_.size() + reason_.size() + body_.size() + 32;
    for (const auto& [name, value] : fields_) length += name.size() + value.size() + 4;
    out.reserve(length);
    if (isRequest_) {
        // A request gets its length set here, which changes the message itself. A response is
        // written with the fields it has, so its sender sets the length beforehand, as
        // MVServerSession::writeReply does.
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
    std::string code;
    if (statusCode_ >= 0 && statusCode_ <= 999) {
        // Three digits, padded with zeros: 404 gives '4', '0', '4', and 7 gives "007". Numbers
        // outside 0 to 999 would not yield digits this way and go through snprintf.
        code = {char('0' + statusCode_ / 100), char('0' + statusCode_ / 10 % 10), char('0' + statusCode_ % 10)};
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "%03d", statusCode_);
        code = text;
    }
    std::string line;
    line.reserve(version_.size() + code.size() + reason_.size() + 2);
    // The space after the code is written even when the reason is empty.
    return line.append(version_).append(1, ' ').append(code).append(1, ' ').append(reason_);
}

}  // namespace mv
