// The micro-blog client's reply parsers: an event-driven XML parse of one reply into a list of
// records (string-keyed maps of texts, numbers and nested maps), reported once to a delegate.
#pragma once

#include <libxml/parser.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* kXMLParserErrorDomain = "NSXMLParserErrorDomain";
inline constexpr const char* kSourceAPIRequestTypeKey = "source_api_request_type";

class WQTwitterParserDelegate {
public:
    virtual ~WQTwitterParserDelegate() = default;
    virtual void parsingSucceededForRequest(const std::string& identifier, int responseType,
                                            const Value::Array& parsedObjects) = 0;
    virtual void parsingFailedForRequest(const std::string& identifier, int responseType, const Error& error) = 0;
};

class WQTwitterXMLParser {
public:
    virtual ~WQTwitterXMLParser() = default;
    WQTwitterXMLParser(const WQTwitterXMLParser&) = delete;
    WQTwitterXMLParser& operator=(const WQTwitterXMLParser&) = delete;

    // Makes a parser of class P over the reply and parses it at once; the delegate has been told
    // (success or failure, exactly once) when this returns.
    template <typename P>
    static std::shared_ptr<P> parserWithXML(std::string_view xml, std::weak_ptr<WQTwitterParserDelegate> delegate,
                                            std::string identifier, int requestType, int responseType) {
        std::shared_ptr<P> parser(new P(xml, std::move(delegate), std::move(identifier), requestType, responseType));
        parser->parse();
        return parser;
    }

    const std::optional<std::string>& lastOpenedElement() const { return lastOpenedElement_; }
    void setLastOpenedElement(std::optional<std::string> name) { lastOpenedElement_ = std::move(name); }
    const Value::Array& parsedObjects() const { return parsedObjects_; }
    const std::string& identifier() const { return identifier_; }
    int requestType() const { return requestType_; }
    int responseType() const { return responseType_; }

protected:
    WQTwitterXMLParser(std::string_view xml, std::weak_ptr<WQTwitterParserDelegate> delegate, std::string identifier,
                       int requestType, int responseType);

    // Events of the parse; the base does nothing at the start of an element or with characters.
    virtual void didStartElement(const std::string&) {}
    virtual void foundCharacters(std::string_view) {}
    // Clears lastOpenedElement and turns "protected", "truncated" and "following" into booleans.
    virtual void didEndElement(const std::string& name);

    // The current node gets "source_api_request_type" unless it has one.
    void addSource();
    // Appends a new record and makes it the current node.
    void startRecord();
    // Stores a new map under the name in the current node and makes it the current node.
    void startNestedMap(const std::string& name);
    void makeLastRecordCurrent();
    // No node is current until the next record starts or the last one is made current again.
    void leaveCurrentNode();

    // The record or nested map being filled, if any.
    bool hasCurrentNode() const { return current_; }
    // The current node's entry under the key, else nullptr; valid until the node next changes.
    Value* currentEntry(const std::string& key);
    // Stores the value under the key in the current node (a repeated key replaces the value).
    void setInCurrentNode(const std::string& key, Value value);

private:
    // A map being filled: entries in the order they came, with an index of their keys. It is built
    // into a dictionary once it can no longer be current, so that nothing moves a map while it is
    // filled and a large one is sorted once, not shifted at each new key.
    struct OpenMap {
        std::vector<Value::Dictionary::value_type> entries;
        std::unordered_map<std::string, size_t> index;
        size_t slot = 0;  // where the map's own entry is in the map that holds it
    };
    // Builds the nested maps into their holders, leaving the last record open.
    void closeNestedMaps();
    // Builds the last record and appends it to parsedObjects_.
    void closeRecord();

    void parse();
    static void onStartElement(void* context, const xmlChar* name, const xmlChar** attributes);
    static void onEndElement(void* context, const xmlChar* name);
    static void onCharacters(void* context, const xmlChar* text, int length);
    static void onEndDocument(void* context);
    static void onError(void* context, const char* format, ...);
    static void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*);
    void fail(std::string description);

    std::weak_ptr<WQTwitterParserDelegate> delegate_;
    std::string identifier_;
    int requestType_;
    int responseType_;
    std::string xml_;
    Value::Array parsedObjects_;
    // The last record started, then the maps nested in it that are still open, innermost last;
    // the innermost is the current node when current_ is set.
    std::vector<OpenMap> open_;
    bool current_ = false;
    std::optional<std::string> lastOpenedElement_;

    xmlParserCtxtPtr context_ = nullptr;
    std::optional<Error> error_;
    bool ended_ = false;
};

// Records "status" with a nested "user".
class WQTwitterStatusesParser : public WQTwitterXMLParser {
protected:
    using WQTwitterXMLParser::WQTwitterXMLParser;
    friend class WQTwitterXMLParser;
    void didStartElement(const std::string& name) override;
    // Text goes to the current node's entry of lastOpenedElement.
    void foundCharacters(std::string_view text) override;
    void didEndElement(const std::string& name) override;
    // Any other element starts an empty text under its name in the current node.
    void startField(const std::string& name);
};

// Records "user" with a nested "status".
class WQTwitterUsersParser : public WQTwitterStatusesParser {
protected:
    using WQTwitterStatusesParser::WQTwitterStatusesParser;
    friend class WQTwitterXMLParser;
    void didStartElement(const std::string& name) override;
    void didEndElement(const std::string& name) override;
};

// Records "direct_message" with nested "sender" and "recipient".
class WQTwitterMessagesParser : public WQTwitterStatusesParser {
protected:
    using WQTwitterStatusesParser::WQTwitterStatusesParser;
    friend class WQTwitterXMLParser;
    void didStartElement(const std::string& name) override;
    void didEndElement(const std::string& name) override;
};

// One record holding every element of the document by name; "remaining_hits" as a number.
class WQTwitterMiscParser : public WQTwitterStatusesParser {
protected:
    using WQTwitterStatusesParser::WQTwitterStatusesParser;
    friend class WQTwitterXMLParser;
    void didStartElement(const std::string& name) override;
    void didEndElement(const std::string& name) override;
};

}  // namespace mv
