// A parsed or built XML document over libxml2, with its string cache.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "online/xml/SMXMLElement.h"
#include "platform/foundation/Value.h"

namespace mv {

class SMXMLDocument : public std::enable_shared_from_this<SMXMLDocument> {
public:
    // Parses without blank nodes, with CDATA as text, safely for network replies (see
    // XMLSafeParsing.h). nullptr and an error of code -1 when the bytes do not parse; a refused
    // document type declaration says so in the error's description. options are ignored.
    static std::shared_ptr<SMXMLDocument> initWithData(std::string_view bytes, unsigned options, Error* error);
    static std::shared_ptr<SMXMLDocument> initWithXMLString(std::string_view text, unsigned options, Error* error) {
        return initWithData(text, options, error);
    }
    // A new document (version "1.0") whose root is a deep copy of the element.
    static std::shared_ptr<SMXMLDocument> initWithRootElement(const SMXMLElement& element);

    ~SMXMLDocument();
    SMXMLDocument(const SMXMLDocument&) = delete;
    SMXMLDocument& operator=(const SMXMLDocument&) = delete;

    // A borrowing wrapper that keeps this document alive.
    SMXMLElementRef rootElement();
    std::optional<Data> XMLData() const;
    void setVersion(std::optional<std::string_view> version);
    void setCharacterEncoding(std::optional<std::string_view> encoding);

    std::optional<SMXMLNodes> nodesForXPath(std::string_view xpath, Error* error);
    std::optional<SMXMLNodes> nodesForXPath(std::string_view xpath, const SMXMLNamespaceTable* namespaces,
                                            Error* error);

    std::string description() const;
    xmlDocPtr XMLDocument() const { return doc_; }

private:
    explicit SMXMLDocument(xmlDocPtr doc);

    xmlDocPtr doc_;
};

}  // namespace mv
