/*
 * Turns one XML reply into an array of typed maps in a single forward pass of libxml2's text
 * reader. A parser opens the reader, runs its subclass's parse(), closes the reader and then tells
 * the delegate. parse() finds the record elements and hands each to a builder, which walks the
 * children and reads their values through the nodeValue helpers. They all share one reader
 * position that only moves forward, so an element's value or children must be read while the
 * reader still stands on its start tag, and only once.
 */
#include "online/twitter/WQTwitterLibXMLParser.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "online/xml/XMLSafeParsing.h"
#include "platform/foundation/LocaleFormat.h"

namespace mv {

namespace {

// No error or warning reports, blank nodes dropped, CDATA merged as text; never the network.
constexpr int kReaderOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA |
                               XML_PARSE_NONET;

bool contains(std::initializer_list<std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Replaces every match of `from` (ASCII letters in any case) with `to`.
void replaceIgnoringCase(std::string& text, std::string_view from, std::string_view to) {
    // Only the text is lowered, so `from` must be given in lowercase; bytes above 127 pass
    // unchanged, which keeps UTF-8 intact.
    auto lower = [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    std::string result;
    // One pass that does not rescan what it has put in. `from` must not be empty, since a match
    // would then never advance i.
    for (size_t i = 0; i < text.size();) {
        bool match = i + from.size() <= text.size();
        for (size_t k = 0; match && k < from.size(); ++k) match = lower(text[i + k]) == from[k];
        if (match) {
            result += to;
            i += from.size();
        } else {
            result += text[i++];
        }
    }
    text = std::move(result);
}

}  // namespace

// How a record's children are typed by name; a name in none of the lists is read as text. The
// lists do not own their names: the tables below are statics built in place from braces, which
// keeps the arrays behind them alive.
struct WQTwitterLibXMLParser::Typing {
    std::initializer_list<std::string_view> integers, dates, booleans, users;
    bool addsSource;
};

// Keeps its own copy of the reply, so the reader does not depend on the caller's buffer.
WQTwitterLibXMLParser::WQTwitterLibXMLParser(std::string_view xml, std::weak_ptr<WQTwitterParserDelegate> delegate,
                                             std::string identifier, int requestType, int responseType, std::string URL)
    : delegate_(std::move(delegate)), identifier_(std::move(identifier)), requestType_(requestType),
      responseType_(responseType), URL_(std::move(URL)), xml_(xml) {}

WQTwitterLibXMLParser::~WQTwitterLibXMLParser() { closeReader(); }

bool WQTwitterLibXMLParser::openReader() {
    initXMLParserOnce();
    // The length parameter is an int, so the size is clamped: bytes past 2147483647 are not read.
    // The null encoding leaves libxml2 to detect it from the document.
    reader_ = xmlReaderForMemory(xml_.data(), int(std::min<size_t>(xml_.size(), INT32_MAX)), URL_.c_str(), nullptr,
                                 kReaderOptions);
    return reader_ != nullptr;
}

void WQTwitterLibXMLParser::closeReader() {
    if (reader_ != nullptr) xmlFreeTextReader(reader_);
    // Cleared so that a second close, as from the destructor after a normal parse, does nothing.
    reader_ = nullptr;
}

bool WQTwitterLibXMLParser::read() {
    if (reader_ == nullptr || xmlTextReaderRead(reader_) != 1) return false;
    // A document type could declare entities; a reply never has one, so the scan ends there.
    if (xmlTextReaderNodeType(reader_) == XML_READER_TYPE_DOCUMENT_TYPE) {
        // With the reader gone every later read() returns false too, so nested scans all unwind.
        closeReader();
        return false;
    }
    return true;
}

bool WQTwitterLibXMLParser::atElement() const { return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT; }

bool WQTwitterLibXMLParser::atEndElement() const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT;
}

// Copied because the name belongs to the reader, while callers still compare it after reading on.
std::string WQTwitterLibXMLParser::nodeName() const {
    const xmlChar* name = xmlTextReaderConstName(reader_);
    return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

std::optional<std::string> WQTwitterLibXMLParser::nodeValue() {
    // Only the <a/> form counts as empty here. <a></a> passes this test but meets its end tag at
    // once, and so gives nothing as well.
    if (reader_ == nullptr || xmlTextReaderIsEmptyElement(reader_) == 1) return std::nullopt;
    std::optional<std::string> value;
    // Stops at the first end tag, even a child's: <a>x<b>y</b>z</a> gives "y" and leaves the
    // reader on </b>.
    while (read() && !atEndElement()) {
        const int type = xmlTextReaderNodeType(reader_);
        if (type != XML_READER_TYPE_TEXT && type != XML_READER_TYPE_CDATA) continue;
        const xmlChar* text = xmlTextReaderConstValue(reader_);
        value = text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }
    return value;
}

std::optional<std::string> WQTwitterLibXMLParser::nodeValueAsString() {
    std::optional<std::string> value = nodeValue();
    if (value) {
        // The reader has already decoded one level of escaping, so this undoes a second:
        // "&amp;lt;3" arrives as "&lt;3" and becomes "<3". Other entities left in the text stay as
        // they are.
        replaceIgnoringCase(*value, "&gt;", ">");
        replaceIgnoringCase(*value, "&lt;", "<");
    }
    return value;
}

std::optional<Value> WQTwitterLibXMLParser::nodeValueAsDate() {
    const std::optional<std::string> value = nodeValue();
    if (!value) return std::nullopt;
    tm fields{};
    // A text of another form gives whatever fields were read before it, as the C library's
    // reading does.
    strptime_l(value->c_str(), "%a %b %d %H:%M:%S +0000 %Y", &fields, cLocale());
    // timegm takes the fields as UTC whatever the device's time zone: "Wed Nov 18 18:54:12 +0000
    // 2009" gives 1258570452.
    return Value(Date::fromUnixSeconds(double(timegm(&fields))));
}

std::optional<Value> WQTwitterLibXMLParser::nodeValueAsInt() {
    const std::optional<std::string> value = nodeValue();
    if (!value) return std::nullopt;
    // Takes the leading digits: "12abc" gives 12, a text without digits gives 0, and one out of
    // range gives the nearest 64-bit limit.
    return Value(int64_t(std::strtoll(value->c_str(), nullptr, 10)));
}

std::optional<Value> WQTwitterLibXMLParser::nodeValueAsBool() {
    const std::optional<std::string> value = nodeValue();
    if (!value) return std::nullopt;
    // The match is exact, so "TRUE" and "1" both give false.
    return Value(*value == "true");
}

std::optional<Value::Dictionary> WQTwitterLibXMLParser::dictionaryForNode(std::string_view name, const Typing& typing) {
    if (reader_ == nullptr || xmlTextReaderIsEmptyElement(reader_) == 1) return std::nullopt;
    // Collected in document order and built once: a repeated element's later value wins.
    std::vector<Value::Dictionary::value_type> entries;
    while (read()) {
        const std::string child = nodeName();
        // Value helpers consume their own end tags, so the record's end normally arrives here. If
        // the input stops first, the entries collected so far are still returned.
        if (atEndElement() && child == name) break;
        if (!atElement()) continue;
        std::optional<Value> value;
        if (contains(typing.users, child)) {
            // The nested builder reads through the user's own end tag, so the user's "id" lands in
            // the inner map and does not replace the record's.
            if (auto user = userDictionaryForNodeWithName(child)) value = Value(std::move(*user));
        } else if (contains(typing.integers, child)) {
            value = nodeValueAsInt();
        } else if (contains(typing.dates, child)) {
            value = nodeValueAsDate();
        } else if (contains(typing.booleans, child)) {
            value = nodeValueAsBool();
        } else if (auto text = nodeValueAsString()) {
            value = Value(std::move(*text));
        }
        // An element without a value leaves no key, rather than an empty one.
        if (value) entries.emplace_back(child, std::move(*value));
    }
    // Added last, so it wins over a child element of the same name.
    if (typing.addsSource) entries.emplace_back(kSourceAPIRequestTypeKey, Value(requestType_));
    return Value::Dictionary::fromEntries(std::move(entries));
}

std::optional<Value::Dictionary> WQTwitterLibXMLParser::statusDictionaryForNodeWithName(std::string_view name) {
    static const Typing typing{{"id", "in_reply_to_user_id", "in_reply_to_status_id"}, {"created_at"},
                               {"truncated", "favorited"}, {"user"}, true};
    return dictionaryForNode(name, typing);
}

std::optional<Value::Dictionary> WQTwitterLibXMLParser::userDictionaryForNodeWithName(std::string_view name) {
    // No dates are listed, so a user's "created_at" stays text, unlike that of a status.
    static const Typing typing{
        {"id", "followers_count", "friends_count", "favourites_count", "statuses_count"}, {}, {"protected"}, {}, false};
    return dictionaryForNode(name, typing);
}

std::optional<Value::Dictionary> WQTwitterLibXMLParser::hashDictionaryForNodeWithName(std::string_view name) {
    static const Typing typing{{"hourly-limit", "remaining-hits", "reset-time-in-seconds"}, {}, {}, {}, false};
    return dictionaryForNode(name, typing);
}

std::optional<Value::Dictionary> WQTwitterLibXMLParser::directMessageDictionaryForNodeWithName(std::string_view name) {
    static const Typing typing{{"id", "sender_id", "recipient_id"}, {"created_at"}, {"protected"},
                               {"sender", "recipient"}, true};
    return dictionaryForNode(name, typing);
}

void WQTwitterLibXMLParser::parsingDidEnd() {
    // The delegate is held weakly; if it has gone, the result is dropped without a report.
    if (auto delegate = delegate_.lock()) delegate->parsingSucceededForRequest(identifier_, responseType_, parsedObjects_);
}

void WQTwitterLibXMLParser::parsingErrorOccurred(const Error& error) {
    if (auto delegate = delegate_.lock()) delegate->parsingFailedForRequest(identifier_, responseType_, error);
}

// The builder consumes each record whole. A document whose root is a single record also works: the
// list's end never comes, and the scan runs to the end of the input with one map.
void WQTwitterLibXMLParser::scanRecords(std::string_view record, std::string_view list, Builder build) {
    while (read()) {
        const std::string name = nodeName();
        if (atEndElement() && name == list) return;
        if (atElement() && name == record)
            if (auto map = (this->*build)(name)) parsedObjects_.emplace_back(std::move(*map));
    }
}

void WQTwitterStatusesLibXMLParser::parse() {
    // The builder is protected in the base, so its address must be taken through this class; the
    // pointer still has the base's type and fits Builder.
    scanRecords("status", "statuses", &WQTwitterStatusesLibXMLParser::statusDictionaryForNodeWithName);
}

void WQTwitterUsersLibXMLParser::parse() {
    scanRecords("user", "users", &WQTwitterUsersLibXMLParser::userDictionaryForNodeWithName);
}

void WQTwitterMessagesLibXMLParser::parse() {
    // Names are matched exactly: the record is spelled with an underscore, the list with a hyphen.
    scanRecords("direct_message", "direct-messages", &WQTwitterMessagesLibXMLParser::directMessageDictionaryForNodeWithName);
}

void WQTwitterMiscLibXMLParser::parse() {
    // The helpers consume the end tags of the elements they read, so <ok>true</ok> gives one map,
    // ok to "true", and the loop then stops at the end of the input.
    while (read() && !atEndElement()) {
        if (!atElement()) continue;
        const std::string name = nodeName();
        if (name == "hash") {
            if (auto map = hashDictionaryForNodeWithName(name)) parsedObjects_.emplace_back(std::move(*map));
        } else if (auto text = nodeValueAsString()) {
            parsedObjects_.emplace_back(Value::Dictionary{{name, Value(std::move(*text))}});
        }
    }
}

}  // namespace mv
