// Feeds the XML document model arbitrary bytes and walks whatever parses.
#include <cstdint>
#include <string_view>

#include "online/xml/SMXMLDocument.h"

namespace {

// Visits the tree depth first and reads each node's values for their side effects only, as a fault
// shows up as a crash. The depth limit bounds the recursion on deeply nested input, and the null
// check also covers a document without a root.
void walk(const mv::SMXMLNodeRef& node, int depth) {
    if (!node || depth > 64) return;
    (void)node->stringValue();
    (void)node->name();
    (void)node->kind();
    (void)node->URI();
    // Attributes and namespaces exist only on elements; other node kinds fail the cast and are
    // skipped.
    if (auto* element = dynamic_cast<mv::SMXMLElement*>(node.get())) {
        for (const auto& attribute : element->attributes()) (void)attribute->stringValue();
        (void)element->namespaces();
    }
    for (const auto& child : node->children()) walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto doc = mv::SMXMLDocument::initWithData(text, 0, nullptr);
    if (!doc) return 0;
    const auto root = doc->rootElement();
    walk(root, 0);
    if (root) (void)root->XMLString();
    mv::Error error;
    (void)doc->nodesForXPath("//*[last()]", &error);
    (void)doc->XMLData();
    return 0;
}
