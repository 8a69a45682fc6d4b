// An object view of a libxml2 tree: SMXMLNode wraps any node (and is the base of SMXMLElement).
// A wrapper owns its node (new nodes, copies; freed with the wrapper) or borrows it from a tree
// that something else owns. A borrowing wrapper keeps that owner (document or owning wrapper)
// alive, so a node read out of a document stays valid while it is held.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/xml/XMLStringCache.h"
#include "platform/foundation/Error.h"

namespace mv {

inline constexpr const char* kSMXMLErrorDomain = "com.veltora.social.SMXMLErrorDomain";
// The prefix under which XPath queries name a default namespace found on the context node.
inline constexpr const char* kSMXMLXPathDefaultNamespacePrefix = "_def_ns";

class SMXMLNode;
class SMXMLElement;
using SMXMLNodeRef = std::shared_ptr<SMXMLNode>;
using SMXMLElementRef = std::shared_ptr<SMXMLElement>;
using SMXMLNodes = std::vector<SMXMLNodeRef>;
// XPath prefix -> namespace URI.
using SMXMLNamespaceTable = std::map<std::string, std::string, std::less<>>;

class SMXMLNode : public std::enable_shared_from_this<SMXMLNode> {
public:
    enum Kind : unsigned {
        kInvalidKind = 0,
        kDocumentKind,
        kElementKind,
        kAttributeKind,
        kNamespaceKind,
        kProcessingInstructionKind,
        kCommentKind,
        kTextKind,
        kDTDKind,
        kEntityDeclarationKind,
        kAttributeDeclarationKind,
        kElementDeclarationKind,
        kNotationDeclarationKind,
    };

    virtual ~SMXMLNode();
    SMXMLNode(const SMXMLNode&) = delete;
    SMXMLNode& operator=(const SMXMLNode&) = delete;

    // New unattached nodes, owned by their wrappers.
    static SMXMLElementRef elementWithName(std::string_view name);
    static SMXMLElementRef elementWithName(std::string_view name, std::string_view stringValue);
    // Named "{URI}:localName" until it is added to a tree that has the namespace in scope.
    static SMXMLElementRef elementWithNameURI(std::string_view localName, std::string_view URI);
    static SMXMLNodeRef attributeWithName(std::string_view name, std::string_view stringValue);
    static SMXMLNodeRef attributeWithNameURI(std::string_view localName, std::string_view URI,
                                             std::string_view stringValue);
    static SMXMLNodeRef textWithStringValue(std::string_view text);
    // An empty prefix declares a default namespace.
    static SMXMLNodeRef namespaceWithName(std::string_view prefix, std::string_view URI);

    // Element nodes get an SMXMLElement, every other node an SMXMLNode; nullptr for no node.
    static SMXMLNodeRef nodeConsumingXMLNode(xmlNodePtr node);
    // keepAlive: whatever owns the tree the node is in.
    static SMXMLNodeRef nodeBorrowingXMLNode(xmlNodePtr node, std::shared_ptr<const void> keepAlive = nullptr);

    static std::string localNameForName(std::string_view name);
    static std::optional<std::string> prefixForName(std::string_view name);

    // Namespace: its URI; otherwise the node's content (an element's descendant text joined).
    SharedString stringValue() const;
    void setStringValue(std::string_view value);

    std::optional<std::string> name();
    std::optional<std::string> qualifiedName() const;
    std::optional<std::string> localName();
    std::string prefix() const;
    std::optional<std::string> URI() const;

    // Borrowing wrappers of the child nodes in document order (empty when there are none).
    const SMXMLNodes& children();
    size_t childCount() const;
    SMXMLNodeRef childAtIndex(size_t index);
    Kind kind() const;

    // The node serialised without indentation, trimmed of white space at both ends.
    std::string XMLString() const;

    // Absent on failure, with *error (when given) in kSMXMLErrorDomain.
    std::optional<SMXMLNodes> nodesForXPath(std::string_view xpath, Error* error);
    std::optional<SMXMLNodes> nodesForXPath(std::string_view xpath, const SMXMLNamespaceTable* namespaces,
                                            Error* error);

    // Same node, or same kind, name and number of children.
    bool isEqual(SMXMLNode& other);
    size_t hash() const { return 0x5358; }
    // An owning wrapper of the same class around a deep copy; nullptr without a node.
    SMXMLNodeRef copy() const;

    xmlNodePtr XMLNode() const { return node_; }
    xmlNodePtr XMLNodeCopy() const;
    bool shouldFreeXMLNode() const { return shouldFree_; }
    void setShouldFreeXMLNode(bool flag) { shouldFree_ = flag; }

    virtual std::string description() const;

protected:
    SMXMLNode(xmlNodePtr node, bool owns, std::shared_ptr<const void> keepAlive);
    static SMXMLNodeRef wrap(xmlNodePtr node, bool owns, std::shared_ptr<const void> keepAlive);

    // What borrowing wrappers of nodes under this one keep alive.
    std::shared_ptr<const void> treeOwner() const;
    SMXMLNodeRef borrow(xmlNodePtr node) const { return nodeBorrowingXMLNode(node, treeOwner()); }
    void releaseCachedValues();
    // Through the document's string cache for element, attribute and text nodes.
    SharedString stringFromXMLString(const xmlChar* text) const;
    std::string qualifiedNameForNode(xmlNodePtr node) const;

    xmlNodePtr node_;
    bool shouldFree_;
    std::shared_ptr<const void> keepAlive_;
    std::optional<std::optional<std::string>> cachedName_;
    std::optional<SMXMLNodes> cachedChildren_;
    std::optional<SMXMLNodes> cachedAttributes_;

    friend class SMXMLElement;
    friend class SMXMLDocument;
};

// libxml2 node helpers shared by the wrappers.
namespace xmlnode {
bool isNamespace(xmlNodePtr node);
// The types whose struct has the node's ns field (elements and attributes).
bool hasNamespaceField(xmlNodePtr node);
// Frees a node of any type: document, namespace, attribute, DTD or plain node.
void freeAny(xmlNodePtr node);
// "{URI}:localName", the name of a node whose namespace is not in scope.
std::string fakeQName(std::string_view URI, std::string_view localName);
const xmlChar* xmlText(const std::string& s);
// An owned copy of a namespace record, the predefined "xml" one included.
xmlNodePtr copyNamespace(xmlNodePtr ns);
}  // namespace xmlnode

}  // namespace mv
