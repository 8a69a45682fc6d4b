// libxml2 parsing of replies that come from the network: no entity expansion, no DTD loading, no
// network access, and no document type declaration at all (replies never carry one, and refusing
// it refuses entity-expansion bombs and external entities before they are read). Parse errors
// are never printed.
#pragma once

#include <libxml/parser.h>

#include <string>

namespace mv {

// Options for xmlCtxtReadMemory and the SAX parsers, added to the caller's own.
inline constexpr int kXMLSafeOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

inline constexpr const char* kXMLDocumentTypeRefused = "Document type declarations are not accepted";

// Makes the parser stop at a document type declaration and keep quiet about errors. Call it
// after the context has its SAX handler; the context's _private must be free for it.
void refuseDocumentTypes(xmlParserCtxtPtr context);
// True when the parse was stopped at a document type declaration.
bool documentTypeWasRefused(xmlParserCtxtPtr context);

// Runs xmlInitParser once per process.
void initXMLParserOnce();

}  // namespace mv
