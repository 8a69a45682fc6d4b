// An element of an XML tree: namespaces, children by name, attributes.
#pragma once

#include "online/xml/SMXMLNode.h"

namespace mv {

class SMXMLElement : public SMXMLNode {
public:
    // Parses the text as SMXMLDocument does and keeps an owned copy of its root element; nullptr
    // with an error of code -1 when it does not parse or has no root.
    static SMXMLElementRef elementWithXMLString(std::string_view text, Error* error);

    // Borrowing wrappers of the namespaces declared here (not "xml"); empty when none.
    SMXMLNodes namespaces();
    void setNamespaces(const SMXMLNodes& namespaces);
    void addNamespace(const SMXMLNode& ns);

    // An attribute goes through addAttribute; any other node is deep-copied and appended.
    void addChild(const SMXMLNode& child);
    void removeChild(SMXMLNode& child);

    SMXMLNodes elementsForName(std::string_view name);
    SMXMLNodes elementsForLocalNameURI(std::string_view localName, std::string_view URI);

    const SMXMLNodes& attributes();
    void addAttribute(const SMXMLNode& attribute);
    SMXMLNodeRef attributeForName(std::string_view name);
    SMXMLNodeRef attributeForLocalNameURI(std::string_view localName, std::string_view URI);
    SMXMLNodeRef attributeForXMLNode(xmlAttrPtr attribute);

    // The prefix of the namespace with that URI in scope ("" for a default one), absent when none.
    std::optional<std::string> resolvePrefixForNamespaceURI(std::string_view URI) const;

    // Takes the namespaces in scope at graftPoint for the names and declarations under node.
    static void fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr graftPoint);

private:
    using SMXMLNode::SMXMLNode;
    friend class SMXMLNode;
};

}  // namespace mv
