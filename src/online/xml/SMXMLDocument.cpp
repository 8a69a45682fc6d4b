/*
 * Owns a libxml2 tree from its parsing or building until it is freed, and lends out wrappers of
 * its nodes. Both factories end in the private constructor, which attaches the string cache to the
 * tree. Wrappers are given shared_from_this(), so the tree outlives the last of them even when the
 * caller drops the document.
 */
#include "online/xml/SMXMLDocument.h"

#include <climits>

#include "online/xml/XMLSafeParsing.h"
#include "platform/foundation/StringFormat.h"

namespace mv {

SMXMLDocument::SMXMLDocument(xmlDocPtr doc) : doc_(doc) { XMLStringCache::attach(doc_); }

SMXMLDocument::~SMXMLDocument() {
    // The cache is detached by its document pointer, so this comes before the tree is freed.
    XMLStringCache::detach(doc_);
    xmlFreeDoc(doc_);
}

std::shared_ptr<SMXMLDocument> SMXMLDocument::initWithData(std::string_view bytes, unsigned, Error* error) {
    initXMLParserOnce();
    xmlDocPtr doc = nullptr;
    bool refused = false;
    // libxml2 takes the length as an int. Longer input is turned away before the cast below could
    // change its size, and ends as an error of code -1.
    if (bytes.size() <= size_t(INT_MAX)) {
        if (xmlParserCtxtPtr context = xmlNewParserCtxt()) {
            refuseDocumentTypes(context);
            doc = xmlCtxtReadMemory(context, bytes.data(), int(bytes.size()), nullptr, nullptr,
                                    XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | kXMLSafeOptions);
            // Read before the context is freed, since the answer is kept there.
            refused = documentTypeWasRefused(context);
            xmlFreeParserCtxt(context);
        }
    }
    // The parser can hand back a tree although a document type was refused. Such a tree is
    // dropped, so the caller sees a failure.
    if (doc && refused) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (!doc) {
        if (error)
            *error = refused ? Error::withDescription(kSMXMLErrorDomain, -1, kXMLDocumentTypeRefused)
                             : Error(kSMXMLErrorDomain, -1);
        return nullptr;
    }
    // Clears what an earlier call may have left in the caller's error.
    if (error) *error = Error();
    return std::shared_ptr<SMXMLDocument>(new SMXMLDocument(doc));
}

std::shared_ptr<SMXMLDocument> SMXMLDocument::initWithRootElement(const SMXMLElement& element) {
    initXMLParserOnce();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) return nullptr;
    // An element without a node gives a document without a root. The copy belongs to the new
    // document, and the element keeps its own tree.
    if (element.XMLNode())
        if (xmlNodePtr copy = xmlDocCopyNode(element.XMLNode(), doc, 1)) xmlDocSetRootElement(doc, copy);
    return std::shared_ptr<SMXMLDocument>(new SMXMLDocument(doc));
}

SMXMLElementRef SMXMLDocument::rootElement() {
    // The root is an element node, which wrap() makes an SMXMLElement, so the cast holds. Without
    // a root the result is null.
    return std::static_pointer_cast<SMXMLElement>(
        SMXMLNode::nodeBorrowingXMLNode(xmlDocGetRootElement(doc_), shared_from_this()));
}

std::optional<Data> SMXMLDocument::XMLData() const {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc_, &buffer, &size);
    if (!buffer) return std::nullopt;
    Data data(buffer, buffer + size);
    xmlFree(buffer);
    return data;
}

namespace {

void replaceText(const xmlChar*& field, std::optional<std::string_view> text) {
    // xmlFreeDoc later releases these fields with xmlFree, so the new text has to be allocated by
    // libxml2 too.
    if (field) xmlFree(const_cast<xmlChar*>(field));
    field = text ? xmlStrndup(reinterpret_cast<const xmlChar*>(text->data()), int(text->size())) : nullptr;
}

}  // namespace

void SMXMLDocument::setVersion(std::optional<std::string_view> version) { replaceText(doc_->version, version); }

void SMXMLDocument::setCharacterEncoding(std::optional<std::string_view> encoding) {
    replaceText(doc_->encoding, encoding);
}

std::optional<SMXMLNodes> SMXMLDocument::nodesForXPath(std::string_view xpath, Error* error) {
    return nodesForXPath(xpath, nullptr, error);
}

std::optional<SMXMLNodes> SMXMLDocument::nodesForXPath(std::string_view xpath, const SMXMLNamespaceTable* namespaces,
                                                       Error* error) {
    // A document record begins with the same fields as a node, so it can serve as the context node
    // of the query. Results borrow through this wrapper and thereby hold the document.
    const auto node = SMXMLNode::nodeBorrowingXMLNode(reinterpret_cast<xmlNodePtr>(doc_), shared_from_this());
    return node->nodesForXPath(xpath, namespaces, error);
}

std::string SMXMLDocument::description() const {
    return stringWithFormat("SMXMLDocument %p", static_cast<const void*>(this));
}

}  // namespace mv
