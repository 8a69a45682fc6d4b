/*
 * Wraps libxml2 nodes of any type, with a few helpers for their raw records. A wrapper either owns
 * its node and frees it with everything below, or borrows it and holds whatever keeps the tree
 * alive. wrap() chooses between the two and picks the class by node type. Names, children and
 * attributes are cached per wrapper, so code that changes a node has to call releaseCachedValues()
 * first. Namespace records are not real nodes, and most methods branch on them before reading
 * other fields.
 */
#include "online/xml/SMXMLNode.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "online/xml/SMXMLElement.h"
#include "online/xml/XMLSafeParsing.h"
#include "platform/foundation/StringFormat.h"

namespace mv {

namespace xmlnode {

// A namespace record is an xmlNs and not an xmlNode, but both keep their type in the same place,
// so this test works through the cast pointer. Fields such as doc, parent or children do not exist
// in it and must not be read before this check.
bool isNamespace(xmlNodePtr node) { return node && node->type == XML_NAMESPACE_DECL; }

// Null is accepted, and callers such as prefix() rely on that in place of a test of their own.
bool hasNamespaceField(xmlNodePtr node) {
    return node && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE);
}

void freeAny(xmlNodePtr node) {
    if (!node) return;
    // Documents and namespace records have their own layouts and need their own free functions.
    switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        xmlFreeDoc(reinterpret_cast<xmlDocPtr>(node));
        break;
    case XML_NAMESPACE_DECL: xmlFreeNs(reinterpret_cast<xmlNsPtr>(node)); break;
    default: xmlFreeNode(node); break;  // attributes and DTDs included
    }
}

// For "urn:a" and "b" this gives "{urn:a}:b". A node carries such a name until fixQualifiedName()
// can exchange it for a namespace record and the local name.
std::string fakeQName(std::string_view URI, std::string_view localName) {
    return "{" + std::string(URI) + "}:" + std::string(localName);
}

// The pointer lasts only as long as the string. That is why callers first copy a string_view,
// which need not end in a zero, into a local std::string.
const xmlChar* xmlText(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

xmlNodePtr copyNamespace(xmlNodePtr node) {
    // Made by hand: xmlCopyNamespace refuses the predefined "xml" namespace.
    const auto* ns = reinterpret_cast<xmlNsPtr>(node);
    // Allocated with libxml2's own allocator, because freeAny() releases the record through
    // xmlFreeNs.
    auto* copy = static_cast<xmlNsPtr>(xmlMalloc(sizeof(xmlNs)));
    if (!copy) return nullptr;
    // Leaves the next pointer null, so the copy belongs to no declaration list.
    std::memset(copy, 0, sizeof(xmlNs));
    copy->type = XML_NAMESPACE_DECL;
    copy->href = xmlStrdup(ns->href);
    copy->prefix = ns->prefix ? xmlStrdup(ns->prefix) : nullptr;
    return reinterpret_cast<xmlNodePtr>(copy);
}

}  // namespace xmlnode

using namespace xmlnode;

namespace {

std::string toString(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// Keeps libxml2 from printing query errors. nodesForXPath() reads the failure from the context's
// lastError instead.
void ignoreXPathError(void*, xmlErrorPtr) {}

}  // namespace

SMXMLNode::SMXMLNode(xmlNodePtr node, bool owns, std::shared_ptr<const void> keepAlive)
    : node_(node), shouldFree_(owns), keepAlive_(std::move(keepAlive)) {
    initXMLParserOnce();
}

SMXMLNode::~SMXMLNode() {
    if (shouldFree_) freeAny(node_);
}

SMXMLNodeRef SMXMLNode::wrap(xmlNodePtr node, bool owns, std::shared_ptr<const void> keepAlive) {
    // Factories pass on the result of a libxml2 call directly, so a failed allocation reaches the
    // caller as a null wrapper.
    if (!node) return nullptr;
    // Every element becomes an SMXMLElement here, and the static casts in the factories depend on
    // it.
    if (node->type == XML_ELEMENT_NODE)
        return SMXMLNodeRef(new SMXMLElement(node, owns, owns ? nullptr : std::move(keepAlive)));
    return SMXMLNodeRef(new SMXMLNode(node, owns, owns ? nullptr : std::move(keepAlive)));
}

SMXMLNodeRef SMXMLNode::nodeConsumingXMLNode(xmlNodePtr node) { return wrap(node, true, nullptr); }

SMXMLNodeRef SMXMLNode::nodeBorrowingXMLNode(xmlNodePtr node, std::shared_ptr<const void> keepAlive) {
    return wrap(node, false, std::move(keepAlive));
}

// An owning wrapper is itself what keeps the tree, while a borrowing one passes on the keeper it
// was given. So a child reached from a document's root holds the document directly and not a chain
// of wrappers.
std::shared_ptr<const void> SMXMLNode::treeOwner() const {
    if (shouldFree_) return shared_from_this();
    return keepAlive_;
}

SMXMLElementRef SMXMLNode::elementWithName(std::string_view name) {
    const std::string n(name);
    // The name is stored as given, prefix included, and without a namespace record. It is resolved
    // when the element is added to another one.
    return std::static_pointer_cast<SMXMLElement>(nodeConsumingXMLNode(xmlNewNode(nullptr, xmlText(n))));
}

SMXMLElementRef SMXMLNode::elementWithName(std::string_view name, std::string_view stringValue) {
    const std::string n(name), v(stringValue);
    xmlNodePtr element = xmlNewNode(nullptr, xmlText(n));
    if (!element) return nullptr;
    xmlNodePtr text = xmlNewText(xmlText(v));
    // No wrapper owns the two nodes yet, so both are freed by hand. If the text itself could not
    // be made, xmlFreeNode simply gets null.
    if (!text || !xmlAddChild(element, text)) {
        xmlFreeNode(text);
        xmlFreeNode(element);
        return nullptr;
    }
    return std::static_pointer_cast<SMXMLElement>(nodeConsumingXMLNode(element));
}

SMXMLElementRef SMXMLNode::elementWithNameURI(std::string_view localName, std::string_view URI) {
    return elementWithName(fakeQName(URI, localName));
}

SMXMLNodeRef SMXMLNode::attributeWithName(std::string_view name, std::string_view stringValue) {
    const std::string n(name), v(stringValue);
    // Without a parent node libxml2 makes a loose attribute, which the wrapper owns.
    // addAttribute() later copies it into an element.
    return nodeConsumingXMLNode(reinterpret_cast<xmlNodePtr>(xmlNewProp(nullptr, xmlText(n), xmlText(v))));
}

SMXMLNodeRef SMXMLNode::attributeWithNameURI(std::string_view localName, std::string_view URI,
                                             std::string_view stringValue) {
    return attributeWithName(fakeQName(URI, localName), stringValue);
}

SMXMLNodeRef SMXMLNode::textWithStringValue(std::string_view text) {
    const std::string t(text);
    return nodeConsumingXMLNode(xmlNewText(xmlText(t)));
}

SMXMLNodeRef SMXMLNode::namespaceWithName(std::string_view prefix, std::string_view URI) {
    const std::string p(prefix), u(URI);
    // A default namespace is marked by a null prefix. An empty string would make a record that a
    // search for the default namespace does not match.
    xmlNsPtr ns = xmlNewNs(nullptr, xmlText(u), p.empty() ? nullptr : xmlText(p));
    return nodeConsumingXMLNode(reinterpret_cast<xmlNodePtr>(ns));
}

std::string SMXMLNode::localNameForName(std::string_view name) {
    const size_t colon = name.find(':');
    // Splits at the first colon, unlike splitQNameReverse(): "a:b" gives "b". With nothing after
    // the colon, as in "a:", the whole name is returned.
    if (colon != std::string_view::npos && colon + 1 < name.size()) return std::string(name.substr(colon + 1));
    return std::string(name);
}

std::optional<std::string> SMXMLNode::prefixForName(std::string_view name) {
    const size_t colon = name.find(':');
    // No colon means no prefix at all, whereas ":b" gives an empty one.
    if (colon == std::string_view::npos) return std::nullopt;
    return std::string(name.substr(0, colon));
}

SharedString SMXMLNode::stringFromXMLString(const xmlChar* text) const {
    if (!text) return nullptr;
    // The type is tested before doc is read, because a namespace record has no such field. Types
    // not listed, and documents without a cache, get a string of their own.
    if (node_ && (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE || node_->type == XML_TEXT_NODE))
        if (XMLStringCache* cache = XMLStringCache::of(node_->doc)) return cache->stringFor(text);
    return std::make_shared<const std::string>(reinterpret_cast<const char*>(text));
}

SharedString SMXMLNode::stringValue() const {
    if (!node_) return nullptr;
    if (isNamespace(node_)) return stringFromXMLString(reinterpret_cast<xmlNsPtr>(node_)->href);
    // For an element this joins the text of everything below it: the text "x" followed by a child
    // holding "y" gives "xy". The buffer is ours to free, but only after the string has been made
    // from it.
    xmlChar* content = xmlNodeGetContent(node_);
    SharedString value = stringFromXMLString(content);
    xmlFree(content);
    return value;
}

void SMXMLNode::setStringValue(std::string_view value) {
    if (!node_) return;
    // Setting new content frees an element's old children, so the cached wrappers go first. Child
    // wrappers still held elsewhere must not be used afterwards.
    releaseCachedValues();
    const std::string v(value);
    if (isNamespace(node_)) {
        auto* ns = reinterpret_cast<xmlNsPtr>(node_);
        xmlFree(const_cast<xmlChar*>(ns->href));
        // The record is changed in place, so each node that points to it is in the new namespace
        // at once.
        ns->href = xmlStrdup(xmlText(v));
    } else if (hasNamespaceField(node_)) {
        // Element and attribute content is parsed for entity references: escape the text first.
        xmlChar* escaped = xmlEncodeSpecialChars(node_->doc, xmlText(v));
        xmlNodeSetContent(node_, escaped);
        xmlFree(escaped);
    } else {
        // Text and comments take their content literally, so escaping here would become part of
        // the text.
        xmlNodeSetContent(node_, xmlText(v));
    }
}

std::string SMXMLNode::qualifiedNameForNode(xmlNodePtr node) const {
    // A namespace goes by its prefix, which is empty for a default one.
    if (isNamespace(node)) return toString(reinterpret_cast<xmlNsPtr>(node)->prefix);
    if (hasNamespaceField(node) && node->ns && node->ns->prefix)
        return toString(node->ns->prefix) + ":" + toString(node->name);
    return toString(node->name);
}

std::optional<std::string> SMXMLNode::qualifiedName() const {
    if (!node_) return std::nullopt;
    // The record is ruled out first because it has no name field. Its name may be empty, but it is
    // not absent.
    if (!isNamespace(node_) && !node_->name) return std::nullopt;
    return qualifiedNameForNode(node_);
}

std::optional<std::string> SMXMLNode::name() {
    // Worked out once and kept until releaseCachedValues().
    if (!cachedName_) cachedName_ = qualifiedName();
    return *cachedName_;
}

std::optional<std::string> SMXMLNode::localName() {
    const auto n = name();
    if (!n) return std::nullopt;
    return localNameForName(*n);
}

std::string SMXMLNode::prefix() const {
    // Both a default namespace and none at all give an empty prefix; URI() tells them apart.
    if (hasNamespaceField(node_) && node_->ns && node_->ns->prefix) return toString(node_->ns->prefix);
    return "";
}

std::optional<std::string> SMXMLNode::URI() const {
    if (hasNamespaceField(node_) && node_->ns && node_->ns->href) return toString(node_->ns->href);
    return std::nullopt;
}

// Attributes are not among the children. Later calls return the same wrappers, and the reference
// is good until the cached values are released.
const SMXMLNodes& SMXMLNode::children() {
    if (!cachedChildren_) {
        cachedChildren_.emplace();
        if (node_ && !isNamespace(node_))
            for (xmlNodePtr child = node_->children; child; child = child->next) cachedChildren_->push_back(borrow(child));
    }
    return *cachedChildren_;
}

size_t SMXMLNode::childCount() const {
    // Without a cached list the nodes are counted directly, which spares making a wrapper for
    // each.
    if (cachedChildren_) return cachedChildren_->size();
    size_t count = 0;
    if (node_ && !isNamespace(node_))
        for (xmlNodePtr child = node_->children; child; child = child->next) ++count;
    return count;
}

SMXMLNodeRef SMXMLNode::childAtIndex(size_t index) {
    const SMXMLNodes& list = children();
    // An index past the end gives null.
    return index < list.size() ? list[index] : nullptr;
}

SMXMLNode::Kind SMXMLNode::kind() const {
    if (!node_) return kInvalidKind;
    // CDATA counts as text, and fragments count as documents. A type that is not listed falls
    // through to kInvalidKind below the switch.
    switch (node_->type) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE: return kDocumentKind;
    case XML_ELEMENT_NODE: return kElementKind;
    case XML_ATTRIBUTE_NODE: return kAttributeKind;
    case XML_NAMESPACE_DECL: return kNamespaceKind;
    case XML_PI_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END: return kProcessingInstructionKind;
    case XML_COMMENT_NODE: return kCommentKind;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: return kTextKind;
    case XML_DTD_NODE: return kDTDKind;
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return kEntityDeclarationKind;
    case XML_ATTRIBUTE_DECL: return kAttributeDeclarationKind;
    case XML_ELEMENT_DECL: return kElementDeclarationKind;
    case XML_NOTATION_NODE: return kNotationDeclarationKind;
    }
    return kInvalidKind;
}

std::string SMXMLNode::XMLString() const {
    if (!node_) return "";
    std::string text;
    if (xmlBufferPtr buffer = xmlBufferCreate()) {
        // Dumped without formatting, so no indentation is added. A failed dump leaves the text
        // empty.
        if (xmlNodeDump(buffer, nullptr, node_, 0, 0) >= 0) text = toString(xmlBufferContent(buffer));
        xmlBufferFree(buffer);
    }
    // The cast is needed because isspace is undefined for negative values, which bytes of UTF-8
    // text can be where char is signed.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin])) ++begin;
    while (end > begin && space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::optional<SMXMLNodes> SMXMLNode::nodesForXPath(std::string_view xpath, Error* error) {
    return nodesForXPath(xpath, nullptr, error);
}

std::optional<SMXMLNodes> SMXMLNode::nodesForXPath(std::string_view xpath, const SMXMLNamespaceTable* namespaces,
                                                   Error* error) {
    // The error pointer may be null, and the absent result then is the only sign of failure.
    auto fail = [&](int64_t code, Value::Dictionary userInfo) -> std::optional<SMXMLNodes> {
        if (error) *error = Error(kSMXMLErrorDomain, code, std::move(userInfo));
        return std::nullopt;
    };
    // A namespace record has no document of its own to query.
    if (!node_ || isNamespace(node_)) return fail(-1, {{"error", Value("invalid node")}});

    xmlDocPtr doc = node_->doc;
    xmlDocPtr temporary = nullptr;
    xmlNodePtr top = node_;
    // XPath needs a document, which a free-standing tree lacks. Its topmost element is made the
    // root of a temporary one, for the length of this query.
    if (!doc) {
        while (top->parent) top = top->parent;
        // Only an element can be the root of the temporary document.
        if (top->type == XML_ELEMENT_NODE && (temporary = xmlNewDoc(BAD_CAST "1.0"))) {
            xmlDocSetRootElement(temporary, top);
            doc = temporary;
        }
    }
    if (!doc) return fail(-1, {{"error", Value("invalid node")}});

    std::optional<SMXMLNodes> result;
    int64_t code = -1;
    Value::Dictionary userInfo;
    if (xmlXPathContextPtr context = xmlXPathNewContext(doc)) {
        // Relative paths start at this node, while absolute ones start at the document.
        context->node = node_;
        context->error = ignoreXPathError;
        // A table given by the caller replaces the namespaces taken from the node; the two are not
        // combined.
        if (namespaces) {
            for (const auto& [prefix, uri] : *namespaces)
                xmlXPathRegisterNs(context, xmlText(prefix), xmlText(uri));
        } else {
            xmlNodePtr nsNode = node_->type == XML_DOCUMENT_NODE ? xmlDocGetRootElement(doc) : node_;
            if (hasNamespaceField(nsNode))
                for (xmlNsPtr ns = nsNode->ns; ns; ns = ns->next)
                    xmlXPathRegisterNs(context, ns->prefix ? ns->prefix : BAD_CAST kSMXMLXPathDefaultNamespacePrefix,
                                       ns->href);
        }
        const std::string expression(xpath);
        if (xmlXPathObjectPtr object = xmlXPathEval(xmlText(expression), context)) {
            // Set before the nodes are looked at, so an empty list means that nothing matched and
            // an absent one that the query failed. An expression such as "count(item)" yields no
            // node set and also gives an empty list.
            result.emplace();
            if (xmlNodeSetPtr set = object->nodesetval) {
                for (int i = 0; i < set->nodeNr; ++i) {
                    xmlNodePtr found = set->nodeTab[i];
                    // Namespace nodes of a result are copies freed with it: the wrapper owns a copy.
                    if (auto node = isNamespace(found) ? nodeConsumingXMLNode(copyNamespace(found)) : borrow(found))
                        result->push_back(std::move(node));
                }
            }
            xmlXPathFreeObject(object);
        } else {
            // The library's code takes the place of -1 when there is one.
            if (context->lastError.code != 0) code = context->lastError.code;
            if (context->lastError.str1) userInfo.emplace("error", Value(toString(BAD_CAST context->lastError.str1)));
        }
        xmlXPathFreeContext(context);
    }
    if (temporary) {
        // The tree has to leave the temporary document before that is freed, or it would be freed
        // along with it. Clearing the doc pointers then keeps its nodes from pointing to a
        // document that is gone.
        xmlUnlinkNode(top);
        xmlSetTreeDoc(top, nullptr);
        xmlFreeDoc(temporary);
    }
    // On success the caller's error is left as it was.
    if (!result) return fail(code, std::move(userInfo));
    return result;
}

bool SMXMLNode::isEqual(SMXMLNode& other) {
    if (this == &other || (node_ && node_ == other.node_)) return true;
    // A shallow comparison: values and attributes are not looked at, so two "item" elements
    // holding the texts "1" and "2" are equal.
    return kind() == other.kind() && name() == other.name() && childCount() == other.childCount();
}

// The copy owns its tree and does not depend on this one. A wrapper without a node gives null.
SMXMLNodeRef SMXMLNode::copy() const { return nodeConsumingXMLNode(XMLNodeCopy()); }

xmlNodePtr SMXMLNode::XMLNodeCopy() const {
    if (!node_) return nullptr;
    return isNamespace(node_) ? copyNamespace(node_) : xmlCopyNode(node_, 1);
}

// Clears the caches of this wrapper alone; another wrapper of the same node keeps its own. Child
// wrappers already handed out live on with their holders.
void SMXMLNode::releaseCachedValues() {
    cachedName_.reset();
    cachedChildren_.reset();
    cachedAttributes_.reset();
}

std::string SMXMLNode::description() const {
    // A wrapper without a node can still be described: its type is -1, its name "(null)" and its
    // text empty.
    const int type = node_ ? int(node_->type) : -1;
    const auto n = qualifiedName();
    return stringWithFormat("%s %p: {type:%d name:%s xml:\"%s\"}", node_ && node_->type == XML_ELEMENT_NODE
                                                                       ? "SMXMLElement"
                                                                       : "SMXMLNode",
                            static_cast<const void*>(this), type, n ? n->c_str() : "(null)", XMLString().c_str());
}

}  // namespace mv
