/*
 * Reads a reply that carries one XML document as text inside another. The outer parse yields the
 * text of the "return" elements, the inner parse yields the spectral elements, and each curve is
 * then converted to Lab, to LCh and to a guide colour. Both parses go through parseRecovering,
 * whose result the caller must free with xmlFreeDoc. A failed parse ends the reading with an empty
 * list.
 */
#include "online/search/SemanticSearchReply.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <climits>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "online/xml/XMLSafeParsing.h"
#include "platform/foundation/LocaleFormat.h"

namespace mv {

namespace {

// Recovering parse of network input; a document type declaration refuses it.
xmlDocPtr parseRecovering(std::string_view bytes) {
    initXMLParserOnce();
    // libxml2 takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return nullptr;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) return nullptr;
    refuseDocumentTypes(context);
    xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), int(bytes.size()), "", nullptr,
                                      XML_PARSE_RECOVER | kXMLSafeOptions);
    // Recovery can leave a partial tree even after a refusal, so the tree is freed here and the
    // caller sees only null.
    if (doc && documentTypeWasRefused(context)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlFreeParserCtxt(context);
    return doc;
}

// The nodes an XPath expression matches, handed one by one to `visit`.
template <typename Visit>
void forEachNode(xmlDocPtr doc, const char* expression, Visit visit) {
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context) return;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context);
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) visit(result->nodesetval->nodeTab[i]);
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
}

std::string XMLNodeStringValue(xmlDocPtr doc, xmlNodePtr node) {
    if (node->type == XML_TEXT_NODE) return node->content ? reinterpret_cast<const char*>(node->content) : "";
    // The string is a new allocation that must be released with xmlFree. Passing 1 puts the text
    // of entity references in line.
    xmlChar* text = xmlNodeListGetString(doc, node->children, 1);
    std::string value = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return value;
}

std::string ConcatenatedTextForXPath(xmlDocPtr doc, const char* expression) {
    std::string joined;
    forEachNode(doc, expression, [&](xmlNodePtr node) { joined += XMLNodeStringValue(doc, node) + "\n"; });
    return joined;
}

// The reply's numbers are written the C way, whatever the user's locale says.
double readDecimal(const char* text) {
    return strtod_l(text, nullptr, cLocale());
}

SpectralElement ReadReflectancePoints(xmlNodePtr element) {
    SpectralElement spectral;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, BAD_CAST "ReflectancePoint") != 0) continue;
        if (!child->children || !child->children->content) continue;
        const double value = readDecimal(reinterpret_cast<const char*>(child->children->content));
        // The curve has 36 places: further points are read past the end of nothing.
        if (spectral.points < 36) spectral.curve.values[spectral.points] = value;
        ++spectral.points;
    }
    // Each place copies the one before it, which spreads the last point. With 31 points (380 to
    // 680 nm), places 31 to 35 (690 to 730 nm) all take the value of place 30. With no points the
    // curve stays zero.
    for (int i = spectral.points; i > 0 && i < 36; ++i) spectral.curve.values[i] = spectral.curve.values[i - 1];
    return spectral;
}

// The search resumes at the place of the cut, where the following text has moved up, so
// "CxF:CxF:a" becomes "a".
void removeAll(std::string& text, std::string_view part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

}  // namespace

std::vector<SpectralElement> ReadSemanticSearchReply(std::string_view body) {
    std::vector<SpectralElement> elements;
    xmlDocPtr reply = parseRecovering(body);
    if (!reply) return elements;
    // The joined text is a copy, so the outer tree can be freed straight away.
    std::string document = ConcatenatedTextForXPath(reply, "//return");
    xmlFreeDoc(reply);
    // The XPath below names its elements without a prefix and registers no namespace, so the
    // prefix has to go before the second parse.
    removeAll(document, "CxF:");
    xmlDocPtr colours = parseRecovering(document);
    if (!colours) return elements;
    forEachNode(colours, "//ColorSpaceSpectral", [&](xmlNodePtr node) {
        if (node->type == XML_ELEMENT_NODE) elements.push_back(ReadReflectancePoints(node));
    });
    xmlFreeDoc(colours);
    return elements;
}

CLColorList ParseSemanticSearchResult(std::string_view body, const std::shared_ptr<CLLibrary>& library) {
    CLColorList colors;
    for (const SpectralElement& element : ReadSemanticSearchReply(body)) {
        // Without this check an element with no points would be matched as a curve of zeros.
        if (element.points == 0) continue;
        LabTriple lab{};
        LChTriple lch{};
        ConvertSpectralToLab(&element.curve, &lab);
        ConvertLabToLCh(&lab, &lch);
        if (auto color = CLLibrary::bestMatchingColorInLibrary(library, &lch)) colors.push_back(std::move(color));
    }
    return colors;
}

}  // namespace mv
