/*
 * Turns off DTD handling on a libxml2 parser context before a parse and afterwards tells whether a
 * document type declaration stopped it, passing that verdict through the context's _private.
 */
#include "online/xml/XMLSafeParsing.h"

#include <mutex>

namespace mv {

namespace {

// Only its address serves as the mark; the value is never read.
char refusedMarker;

void stopAtDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    parser->_private = &refusedMarker;
    xmlStopParser(parser);
}

void ignoreStructuredError(void*, xmlErrorPtr) {}

}  // namespace

void refuseDocumentTypes(xmlParserCtxtPtr context) {
    context->_private = nullptr;
    context->sax->internalSubset = stopAtDocumentType;
    context->sax->externalSubset = nullptr;
    context->sax->resolveEntity = nullptr;
    // libxml2 has serror only in SAX2 handler blocks, which this magic number identifies.
    if (context->sax->initialized == XML_SAX2_MAGIC) context->sax->serror = ignoreStructuredError;
}

bool documentTypeWasRefused(xmlParserCtxtPtr context) { return context->_private == &refusedMarker; }

void initXMLParserOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace mv
