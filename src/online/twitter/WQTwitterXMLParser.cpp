/*
 * Runs libxml2 over the reply and keeps the stack of maps that the subclasses fill. The static
 * callbacks find their parser through the context and pass events to the virtual handlers until an
 * error is set. Those handlers open, fill and leave maps in open_, whose first element is the
 * record and whose last is the innermost map. A finished map is built into its holder, and a
 * finished record into parsedObjects_. parse() closes the last record before it reports to the
 * delegate.
 */
#include "online/twitter/WQTwitterXMLParser.h"

#include <libxml/parserInternals.h>

#include <climits>
#include <cstdarg>

#include "online/xml/XMLSafeParsing.h"
#include "platform/foundation/StringFormat.h"

namespace mv {

namespace {

// libxml2 hands its own parser context to the callbacks, so _private carries the way back to this
// object. parse() must set it before the document is parsed.
WQTwitterXMLParser* parserOf(void* context) {
    return static_cast<WQTwitterXMLParser*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

std::string text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

void ignoreWarning(void*, const char*, ...) {}

}  // namespace

WQTwitterXMLParser::WQTwitterXMLParser(std::string_view xml, std::weak_ptr<WQTwitterParserDelegate> delegate,
                                       std::string identifier, int requestType, int responseType)
    : delegate_(std::move(delegate)),
      identifier_(std::move(identifier)),
      requestType_(requestType),
      responseType_(responseType),
      xml_(xml) {}

void WQTwitterXMLParser::parse() {
    initXMLParserOnce();
    // SAX1: names as written, namespaces neither processed nor reported; no entity of a DTD is
    // ever resolved, since a document type declaration stops the parse.
    xmlSAXHandler sax{};
    sax.startElement = onStartElement;
    sax.endElement = onEndElement;
    sax.characters = onCharacters;
    // The empty handler drops CDATA content; with none set, libxml2 would pass that content to the
    // characters handler.
    sax.cdataBlock = [](void*, const xmlChar*, int) {};
    sax.endDocument = onEndDocument;
    sax.internalSubset = onDocumentType;
    sax.error = onError;
    sax.fatalError = onError;
    sax.warning = ignoreWarning;

    // libxml2 takes the length as an int, so a longer reply is refused before the cast could cut
    // it.
    if (xml_.empty() || xml_.size() > size_t(INT_MAX)) {
        fail("Document is empty");
    } else if ((context_ = xmlCreateMemoryParserCtxt(xml_.data(), int(xml_.size())))) {
        xmlSAXHandlerPtr original = context_->sax;
        context_->sax = &sax;
        context_->_private = this;
        xmlCtxtUseOptions(context_, XML_PARSE_NONET);
        xmlParseDocument(context_);
        // Catches a malformed document for which no error callback has set error_.
        if (!error_ && !context_->wellFormed) fail("The document is not well-formed");
        // Freeing the context also frees its handler table, so the original must be back in place;
        // sax lives on the stack.
        context_->sax = original;
        xmlFreeParserCtxt(context_);
        context_ = nullptr;
    } else {
        fail("The parser could not be made");
    }

    // The last record has no successor to close it, so it is added here, before the list is handed
    // over.
    closeRecord();
    const auto delegate = delegate_.lock();
    if (!delegate) return;
    if (error_) delegate->parsingFailedForRequest(identifier_, responseType_, *error_);
    else if (ended_) delegate->parsingSucceededForRequest(identifier_, responseType_, parsedObjects_);
    else delegate->parsingFailedForRequest(identifier_, responseType_, Error(kXMLParserErrorDomain, XML_ERR_INTERNAL_ERROR));
}

void WQTwitterXMLParser::fail(std::string description) {
    // The first error is kept, so later ones raised while the parse winds down cannot replace it.
    if (error_) return;
    // Read before xmlStopParser, which may overwrite errNo. Without a context or a libxml2 error,
    // the code falls back to XML_ERR_DOCUMENT_EMPTY.
    const int code = context_ && context_->errNo ? context_->errNo : XML_ERR_DOCUMENT_EMPTY;
    error_ = Error::withDescription(kXMLParserErrorDomain, code, std::move(description));
    // The first error ends the parse, as the platform's parser does.
    if (context_) xmlStopParser(context_);
}

void WQTwitterXMLParser::onStartElement(void* context, const xmlChar* name, const xmlChar**) {
    WQTwitterXMLParser* parser = parserOf(context);
    if (!parser->error_) parser->didStartElement(text(name));
}

void WQTwitterXMLParser::onEndElement(void* context, const xmlChar* name) {
    WQTwitterXMLParser* parser = parserOf(context);
    if (!parser->error_) parser->didEndElement(text(name));
}

void WQTwitterXMLParser::onCharacters(void* context, const xmlChar* chars, int length) {
    WQTwitterXMLParser* parser = parserOf(context);
    if (!parser->error_) parser->foundCharacters(std::string_view(reinterpret_cast<const char*>(chars), size_t(length)));
}

void WQTwitterXMLParser::onEndDocument(void* context) { parserOf(context)->ended_ = true; }

void WQTwitterXMLParser::onError(void* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = stringWithFormatV(format, args);
    va_end(args);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    parserOf(context)->fail(std::move(message));
}

void WQTwitterXMLParser::onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    parserOf(context)->fail(kXMLDocumentTypeRefused);
}

void WQTwitterXMLParser::didEndElement(const std::string& name) {
    lastOpenedElement_.reset();
    if (current_ && (name == "protected" || name == "truncated" || name == "following")) {
        const Value* entry = currentEntry(name);
        // Just the exact text "true" counts; "1", "True" or an empty element becomes false.
        const bool yes = entry && entry->isString() && *entry->getString() == "true";
        setInCurrentNode(name, Value(yes));
    }
}

void WQTwitterXMLParser::addSource() {
    if (current_ && !currentEntry(kSourceAPIRequestTypeKey)) setInCurrentNode(kSourceAPIRequestTypeKey, Value(requestType_));
}

void WQTwitterXMLParser::startRecord() {
    closeRecord();
    open_.emplace_back();
    current_ = true;
}

void WQTwitterXMLParser::startNestedMap(const std::string& name) {
    if (!current_) return;
    // The empty map holds the place of the nested one. With "id" and "text" already stored, "user"
    // gets slot 2, and closeNestedMaps later writes the built map there. An index stays valid when
    // the vectors grow, where a pointer would not.
    setInCurrentNode(name, Value(Value::Dictionary{}));
    const size_t slot = open_.back().index.at(name);
    open_.emplace_back().slot = slot;
}

void WQTwitterXMLParser::makeLastRecordCurrent() {
    closeNestedMaps();
    current_ = !open_.empty();
}

// The record stays in open_ after this, so makeLastRecordCurrent can return to it. It is built
// when the next record starts or the parse ends.
void WQTwitterXMLParser::leaveCurrentNode() {
    closeNestedMaps();
    current_ = false;
}

Value* WQTwitterXMLParser::currentEntry(const std::string& key) {
    if (!current_) return nullptr;
    OpenMap& map = open_.back();
    const auto it = map.index.find(key);
    return it != map.index.end() ? &map.entries[it->second].second : nullptr;
}

void WQTwitterXMLParser::setInCurrentNode(const std::string& key, Value value) {
    if (!current_) return;
    OpenMap& map = open_.back();
    // A new key gets the index that the next emplace_back will fill; a known key keeps its old
    // index, so its value is replaced in place.
    const auto [it, added] = map.index.try_emplace(key, map.entries.size());
    if (added) map.entries.emplace_back(key, std::move(value));
    else map.entries[it->second].second = std::move(value);
}

void WQTwitterXMLParser::closeNestedMaps() {
    // Works from the innermost map outwards. Each map is moved out before the pop, after which
    // back() is its holder.
    while (open_.size() > 1) {
        OpenMap nested = std::move(open_.back());
        open_.pop_back();
        open_.back().entries[nested.slot].second = Value(Value::Dictionary::fromEntries(std::move(nested.entries)));
    }
}

void WQTwitterXMLParser::closeRecord() {
    closeNestedMaps();
    // With nothing open no record is added, so a second call in a row changes nothing.
    if (!open_.empty()) parsedObjects_.emplace_back(Value::Dictionary::fromEntries(std::move(open_.back().entries)));
    open_.clear();
    current_ = false;
}

}  // namespace mv
