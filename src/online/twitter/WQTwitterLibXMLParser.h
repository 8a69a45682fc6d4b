// The micro-blog library's second family of reply parsers: libxml2's streaming text reader over
// one reply, values typed as they are read (numbers, dates, booleans). The client parses with the
// event-driven family (WQTwitterXMLParser.h); this one answers to the same delegate.
#pragma once

#include <libxml/xmlreader.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "online/twitter/WQTwitterXMLParser.h"

namespace mv {

class WQTwitterLibXMLParser {
public:
    virtual ~WQTwitterLibXMLParser();
    WQTwitterLibXMLParser(const WQTwitterLibXMLParser&) = delete;
    WQTwitterLibXMLParser& operator=(const WQTwitterLibXMLParser&) = delete;

    // Makes a parser of class P over the reply (the URL is the reader's base address) and parses
    // it at once, telling the delegate of the success; nothing, and nobody told, when no reader
    // can be opened over the bytes.
    template <typename P>
    static std::shared_ptr<P> parserWithXML(std::string_view xml, std::weak_ptr<WQTwitterParserDelegate> delegate,
                                            std::string identifier, int requestType, int responseType,
                                            const std::string& URL) {
        std::shared_ptr<P> parser(new P(xml, std::move(delegate), std::move(identifier), requestType, responseType, URL));
        if (!parser->openReader()) return nullptr;
        parser->parse();
        parser->closeReader();
        parser->parsingDidEnd();
        return parser;
    }

    const Value::Array& parsedObjects() const { return parsedObjects_; }
    const std::string& identifier() const { return identifier_; }
    int requestType() const { return requestType_; }
    int responseType() const { return responseType_; }
    const std::string& URL() const { return URL_; }

protected:
    WQTwitterLibXMLParser(std::string_view xml, std::weak_ptr<WQTwitterParserDelegate> delegate,
                          std::string identifier, int requestType, int responseType, std::string URL);

    // The subclass's scan of the document; the base has nothing to scan.
    virtual void parse() {}

    // The text of the element the reader is on: the last text met before the next end element;
    // nothing for an empty element.
    std::optional<std::string> nodeValue();
    // With "&gt;" and "&lt;" (any case) turned back into ">" and "<".
    std::optional<std::string> nodeValueAsString();
    std::optional<Value> nodeValueAsDate();  // "Wed Nov 18 18:54:12 +0000 2009", in UTC
    std::optional<Value> nodeValueAsInt();
    std::optional<Value> nodeValueAsBool();  // YES for "true"

    // The children of the element the reader is on, up to its end, by name and typed; nothing for
    // an empty element.
    std::optional<Value::Dictionary> statusDictionaryForNodeWithName(std::string_view name);
    std::optional<Value::Dictionary> userDictionaryForNodeWithName(std::string_view name);
    std::optional<Value::Dictionary> hashDictionaryForNodeWithName(std::string_view name);
    std::optional<Value::Dictionary> directMessageDictionaryForNodeWithName(std::string_view name);

    void parsingDidEnd();
    void parsingErrorOccurred(const Error& error);

    using Builder = std::optional<Value::Dictionary> (WQTwitterLibXMLParser::*)(std::string_view);
    // Appends the map of every `record` element until the end element `list` or the end of input.
    void scanRecords(std::string_view record, std::string_view list, Builder build);

    // One step of the reader; false at the end of the input, on an error or at a document type
    // declaration (replies never carry one).
    bool read();
    bool atElement() const;
    bool atEndElement() const;
    std::string nodeName() const;

    Value::Array parsedObjects_;

private:
    struct Typing;
    std::optional<Value::Dictionary> dictionaryForNode(std::string_view name, const Typing& typing);
    bool openReader();
    void closeReader();

    std::weak_ptr<WQTwitterParserDelegate> delegate_;
    std::string identifier_;
    int requestType_;
    int responseType_;
    std::string URL_;
    std::string xml_;
    xmlTextReaderPtr reader_ = nullptr;
};

// Every "status" element of the document, up to the end of "statuses".
class WQTwitterStatusesLibXMLParser : public WQTwitterLibXMLParser {
protected:
    using WQTwitterLibXMLParser::WQTwitterLibXMLParser;
    friend class WQTwitterLibXMLParser;
    void parse() override;
};

// Every "user" element, up to the end of "users".
class WQTwitterUsersLibXMLParser : public WQTwitterLibXMLParser {
protected:
    using WQTwitterLibXMLParser::WQTwitterLibXMLParser;
    friend class WQTwitterLibXMLParser;
    void parse() override;
};

// Every "direct_message" element, up to the end of "direct-messages".
class WQTwitterMessagesLibXMLParser : public WQTwitterLibXMLParser {
protected:
    using WQTwitterLibXMLParser::WQTwitterLibXMLParser;
    friend class WQTwitterLibXMLParser;
    void parse() override;
};

// Up to the first end element: a "hash" as one map, any other element with a value as a map of
// its one entry.
class WQTwitterMiscLibXMLParser : public WQTwitterLibXMLParser {
protected:
    using WQTwitterLibXMLParser::WQTwitterLibXMLParser;
    friend class WQTwitterLibXMLParser;
    void parse() override;
};

}  // namespace mv
