/*
 * Edits elements and finds their children and attributes by name, where a name can be in one of
 * two states. A resolved node points to a namespace record and holds its local name; a pending one
 * has no record and holds "prefix:name" or "{URI}:name" as its whole name. Adding a node copies it
 * into this tree and then resolves the pending names against the namespaces in scope there.
 * Lookups by URI therefore try both forms. Methods that change the tree drop the cached lists, and
 * lent wrappers of freed records must not be used again.
 */
#include "online/xml/SMXMLElement.h"

#include <cstring>
#include <map>

#include "online/xml/SMXMLDocument.h"

namespace mv {

using namespace xmlnode;

namespace {

using NamespaceMap = std::map<xmlNsPtr, xmlNsPtr>;

// Splits at the last colon: prefix (absent when the colon is first) and local name. Absent
// local name when the colon is the last character.
bool splitQNameReverse(std::string_view qname, std::optional<std::string>& prefix, std::string& local) {
    // The last colon is the one that counts because a URI in braces may hold colons itself:
    // "{urn:a}:b" splits into "{urn:a}" and "b".
    const size_t colon = qname.rfind(':');
    if (colon == std::string_view::npos) {
        local = std::string(qname);
        return true;
    }
    // A name such as "a:" has no local part, and the caller then leaves it as it is.
    if (colon + 1 == qname.size()) return false;
    if (colon > 0) prefix = std::string(qname.substr(0, colon));
    local = std::string(qname.substr(colon + 1));
    return true;
}

void fixQualifiedName(xmlNodePtr node, xmlNodePtr graftPoint) {
    // A node that already has a namespace record is resolved and must not be split again.
    if (node->ns || !node->name) return;
    std::optional<std::string> prefix;
    std::string local;
    if (!splitQNameReverse(reinterpret_cast<const char*>(node->name), prefix, local)) return;
    xmlNsPtr found = nullptr;
    // There has to be something between the braces; "{}" is treated as an ordinary prefix.
    if (prefix && prefix->size() > 2 && prefix->front() == '{' && prefix->back() == '}') {
        const std::string uri = prefix->substr(1, prefix->size() - 2);
        found = xmlSearchNsByHref(graftPoint->doc, graftPoint, xmlText(uri));
    }
    // Also the fallback when the URI is not in scope. A name without a prefix passes null here and
    // so asks for the default namespace.
    if (!found) found = xmlSearchNs(graftPoint->doc, graftPoint, prefix ? xmlText(*prefix) : nullptr);
    // When nothing is found the full name stays, so a later call can still resolve it once the
    // namespace has been declared.
    if (found) {
        xmlSetNs(node, found);
        xmlNodeSetName(node, xmlText(local));
    }
}

// Removes declarations under node that repeat one in scope at graftPoint. The map leads from each
// freed record to its replacement, for nodes further down that still point to the old one, so
// parents have to be handled before their children.
void fixDuplicateNamespaces(xmlNodePtr node, xmlNodePtr graftPoint, NamespaceMap& map) {
    if (node->type == XML_ELEMENT_NODE) {
        xmlNsPtr previous = nullptr;
        for (xmlNsPtr def = node->nsDef; def;) {
            // Taken now, because def may be freed before the loop moves on.
            xmlNsPtr next = def->next;
            xmlNsPtr found = xmlSearchNsByHref(graftPoint->doc, graftPoint, def->href);
            // When node is its own graft point the search can return def itself, which must stay.
            // The prefixes must agree too, or the qualified names below would change.
            if (found && found != def && xmlStrEqual(found->prefix, def->prefix)) {
                map[def] = found;
                (previous ? previous->next : node->nsDef) = next;
                // The node itself may use the record: point it at the one in scope before freeing.
                if (node->ns == def) xmlSetNs(node, found);
                xmlFreeNs(def);
            } else {
                previous = def;
            }
            def = next;
        }
    }
    // The old record may be freed already. Its address serves only as a key here and is not
    // followed.
    if (node->ns)
        if (const auto it = map.find(node->ns); it != map.end()) xmlSetNs(node, it->second);
}

void fixUp(xmlNodePtr node, xmlNodePtr graftPoint, NamespaceMap& map) {
    if (node->type == XML_ELEMENT_NODE) {
        // The node comes before its children and attributes, so the map already holds the
        // replacements they need. Every level is resolved against the same graftPoint.
        fixQualifiedName(node, graftPoint);
        fixDuplicateNamespaces(node, graftPoint, map);
        for (xmlNodePtr child = node->children; child; child = child->next) fixUp(child, graftPoint, map);
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
            fixUp(reinterpret_cast<xmlNodePtr>(attribute), graftPoint, map);
    } else if (node->type == XML_ATTRIBUTE_NODE) {
        fixQualifiedName(node, graftPoint);
        fixDuplicateNamespaces(node, graftPoint, map);
    }
}

// Points every reference under node to one of the namespace records in `old` at an equal
// declaration in scope, declaring it again on node when there is none.
void repointNamespaces(xmlNodePtr top, xmlNodePtr node, xmlNsPtr old) {
    auto repoint = [&](xmlNodePtr n) {
        bool listed = false;
        // Compares addresses and not contents, because what matters is whether the node uses a
        // record that is about to be freed.
        for (xmlNsPtr o = old; o && !listed; o = o->next) listed = n->ns == o;
        if (!listed) return;
        xmlNsPtr in = xmlSearchNs(top->doc, top, n->ns->prefix);
        // A prefix alone is not enough: bound to another URI, it would move the node into a
        // different namespace.
        if (!in || !xmlStrEqual(in->href, n->ns->href)) in = xmlNewNs(top, n->ns->href, n->ns->prefix);
        n->ns = in;
    };
    repoint(node);
    for (xmlAttrPtr a = node->properties; a; a = a->next) repoint(reinterpret_cast<xmlNodePtr>(a));
    // top is passed down unchanged, so a declaration that has to be made again lands on the edited
    // element, where the whole subtree can see it.
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) repointNamespaces(top, child, old);
}

}  // namespace

void SMXMLElement::fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr graftPoint) {
    NamespaceMap map;
    fixUp(node, graftPoint, map);
}

SMXMLElementRef SMXMLElement::elementWithXMLString(std::string_view text, Error* error) {
    const auto document = SMXMLDocument::initWithXMLString(text, 0, error);
    if (!document) return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(document->XMLDocument());
    if (!root) {
        if (error) *error = Error(kSMXMLErrorDomain, -1);
        return nullptr;
    }
    // The document goes away on return and takes its tree along, so the root is copied deeply and
    // the wrapper owns the copy.
    return std::static_pointer_cast<SMXMLElement>(nodeConsumingXMLNode(xmlCopyNode(root, 1)));
}

SMXMLNodes SMXMLElement::namespaces() {
    SMXMLNodes list;
    if (!node_) return list;
    // Lists the declarations made on this element alone; those inherited from ancestors are left
    // out.
    for (xmlNsPtr ns = node_->nsDef; ns; ns = ns->next)
        if (!(ns->prefix && xmlStrEqual(ns->prefix, BAD_CAST "xml"))) list.push_back(borrow(reinterpret_cast<xmlNodePtr>(ns)));
    return list;
}

void SMXMLElement::setNamespaces(const SMXMLNodes& namespaces) {
    if (!node_) return;
    releaseCachedValues();
    // The old list is taken off but not yet freed. The caller may pass wrappers obtained from
    // namespaces(), whose records are these very ones and are still read in the loop below.
    xmlNsPtr old = node_->nsDef;
    node_->nsDef = nullptr;
    for (const auto& ns : namespaces)
        if (ns && isNamespace(ns->XMLNode())) {
            const auto* record = reinterpret_cast<xmlNsPtr>(ns->XMLNode());
            xmlNewNs(node_, record->href, record->prefix);
        }
    // The old records may still be used by this element or below it: move those uses first.
    if (old) repointNamespaces(node_, node_, old);
    xmlFreeNsList(old);
    // With the element as its own graft point, pending names in it and below can now use the new
    // declarations.
    fixUpNamespacesForNode(node_, node_);
}

void SMXMLElement::addNamespace(const SMXMLNode& ns) {
    if (!node_ || !isNamespace(ns.XMLNode())) return;
    releaseCachedValues();
    const auto* record = reinterpret_cast<xmlNsPtr>(ns.XMLNode());
    // Copies both strings, so the passed wrapper keeps its record. A prefix already declared on
    // this element keeps its present URI, as xmlNewNs refuses a second one.
    xmlNewNs(node_, record->href, record->prefix);
    fixUpNamespacesForNode(node_, node_);
}

void SMXMLElement::addChild(const SMXMLNode& child) {
    if (!node_ || !child.XMLNode()) return;
    if (child.kind() == kAttributeKind) {
        addAttribute(child);
        return;
    }
    releaseCachedValues();
    // A namespace or a whole document is no child; a node of this tree would loop.
    xmlNodePtr source = child.XMLNode();
    if (isNamespace(source) || source->type == XML_DOCUMENT_NODE || source->type == XML_HTML_DOCUMENT_NODE) return;
    // The child stays with its caller unchanged. The copy is made for this element's document, so
    // its doc pointers are right from the start.
    xmlNodePtr copy = xmlDocCopyNode(source, node_->doc, 1);
    if (!copy) return;
    xmlNodePtr added = xmlAddChild(node_, copy);
    if (!added) {
        xmlFreeNode(copy);
        return;
    }
    // A text child may have been merged into the last one: only a node of its own is fixed up.
    if (added == copy) fixUpNamespacesForNode(copy, node_);
}

void SMXMLElement::removeChild(SMXMLNode& child) {
    xmlNodePtr node = child.XMLNode();
    // Only direct children and this element's own attributes have it as their parent; a grandchild
    // or a node of another tree is ignored.
    if (!node_ || !node || isNamespace(node) || node->parent != node_) return;
    releaseCachedValues();
    xmlUnlinkNode(node);
    // Once unlinked, a borrowed node has no tree left to free it, so that is done here and the
    // wrapper is emptied. An owning wrapper keeps its node and frees it later.
    if (!child.shouldFreeXMLNode()) {
        xmlFreeNode(node);
        child.node_ = nullptr;
    }
}

SMXMLNodes SMXMLElement::elementsForName(std::string_view name) {
    SMXMLNodes list;
    if (!node_) return list;
    // A prefix in scope is turned into its URI, so "a:item" also finds a child written "b:item"
    // when both prefixes stand for the same URI. Otherwise the qualified names are compared as
    // text.
    if (const auto prefix = prefixForName(name)) {
        if (xmlNsPtr ns = xmlSearchNs(node_->doc, node_, xmlText(*prefix)))
            return elementsForLocalNameURI(localNameForName(name), reinterpret_cast<const char*>(ns->href));
    }
    for (xmlNodePtr child = node_->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && qualifiedNameForNode(child) == name) list.push_back(borrow(child));
    return list;
}

SMXMLNodes SMXMLElement::elementsForLocalNameURI(std::string_view localName, std::string_view URI) {
    SMXMLNodes list;
    if (!node_ || !node_->children) return list;
    const std::string uri(URI), local(localName), fake = fakeQName(URI, localName);
    // If the URI is in scope, matching children hold this record and the local name. If not, a
    // child can match by its pending name, such as "{urn:a}:item" with no record.
    xmlNsPtr found = xmlSearchNsByHref(node_->doc, node_, xmlText(uri));
    const std::string& expected = found ? local : fake;
    for (xmlNodePtr child = node_->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->name) continue;
        xmlNsPtr ns = found;
        const std::string* name = &expected;
        // A child with declarations of its own may reach the URI through another record, so the
        // search is repeated from the child. If "urn:a" is declared on the child alone, found is
        // null but ns is not, and the local name is compared.
        if (child->nsDef) {
            ns = xmlSearchNsByHref(child->doc, child, xmlText(uri));
            name = ns == found ? &expected : ns ? &local : &fake;
        }
        if (child->ns == ns && xmlStrEqual(child->name, xmlText(*name))) list.push_back(borrow(child));
    }
    return list;
}

// The reference is good until the cached values are released, so it must not be held across a call
// that changes the element.
const SMXMLNodes& SMXMLElement::attributes() {
    if (!cachedAttributes_) {
        cachedAttributes_.emplace();
        if (node_)
            for (xmlAttrPtr a = node_->properties; a; a = a->next)
                cachedAttributes_->push_back(borrow(reinterpret_cast<xmlNodePtr>(a)));
    }
    return *cachedAttributes_;
}

void SMXMLElement::addAttribute(const SMXMLNode& attribute) {
    xmlNodePtr source = attribute.XMLNode();
    if (!node_ || !source || source->type != XML_ATTRIBUTE_NODE) return;
    releaseCachedValues();
    const auto* attr = reinterpret_cast<xmlAttrPtr>(source);
    const xmlAttrPtr existing =
        attr->ns ? xmlHasNsProp(node_, attr->name, attr->ns->href) : xmlHasProp(node_, attr->name);
    // An attribute that is already there wins: adding does not replace its value.
    if (existing) return;
    xmlNsPtr ns = nullptr;
    if (attr->ns) {
        ns = xmlSearchNsByHref(node_->doc, node_, attr->ns->href);
        // The URI is not in scope here, so it is declared on this element under the prefix the
        // attribute came with.
        if (!ns) ns = xmlNewNs(node_, attr->ns->href, attr->ns->prefix);
    }
    xmlChar* value = xmlNodeGetContent(source);
    if (xmlAttrPtr added = xmlNewNsProp(node_, ns, attr->name, value))
        fixUpNamespacesForNode(reinterpret_cast<xmlNodePtr>(added), node_);
    xmlFree(value);
}

SMXMLNodeRef SMXMLElement::attributeForName(std::string_view name) {
    if (!node_) return nullptr;
    const std::string n(name);
    // The name is first tried whole, which finds a pending "a:id". After that the prefix is
    // resolved, and "a:id" is looked up as "id" in the URI of "a".
    xmlAttrPtr found = xmlHasProp(node_, xmlText(n));
    if (!found) {
        std::string local = n;
        xmlNsPtr ns = nullptr;
        if (const auto prefix = prefixForName(name)) {
            local = localNameForName(name);
            ns = xmlSearchNs(node_->doc, node_, xmlText(*prefix));
        }
        found = xmlHasNsProp(node_, xmlText(local), ns ? ns->href : nullptr);
    }
    return found ? attributeForXMLNode(found) : nullptr;
}

SMXMLNodeRef SMXMLElement::attributeForLocalNameURI(std::string_view localName, std::string_view URI) {
    if (!node_) return nullptr;
    const std::string local(localName), uri(URI);
    xmlAttrPtr found = xmlHasNsProp(node_, xmlText(local), xmlText(uri));
    // The attribute may still be pending, with the URI as part of its name.
    if (!found) found = xmlHasProp(node_, xmlText(fakeQName(URI, localName)));
    return found ? attributeForXMLNode(found) : nullptr;
}

// Goes through the cached list, so repeated lookups return the same wrapper until the cache is
// dropped. An attribute that is not in the list gives null.
SMXMLNodeRef SMXMLElement::attributeForXMLNode(xmlAttrPtr attribute) {
    for (const auto& a : attributes())
        if (a->XMLNode() == reinterpret_cast<xmlNodePtr>(attribute)) return a;
    return nullptr;
}

std::optional<std::string> SMXMLElement::resolvePrefixForNamespaceURI(std::string_view URI) const {
    if (!node_) return std::nullopt;
    const std::string uri(URI);
    // The search climbs from this element through its ancestors, so outer declarations count as
    // well.
    xmlNsPtr ns = xmlSearchNsByHref(node_->doc, node_, xmlText(uri));
    if (!ns) return std::nullopt;
    return ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
}

}  // namespace mv
