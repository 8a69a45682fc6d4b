/*
 * Parses short XML texts, reads, queries and edits the resulting trees, and compares nodes, errors
 * and written text with exact expectations. Reading starts from a document and goes through its
 * root element to children, attributes and namespaces, whereas building starts from loose nodes
 * that are grafted onto one another and may end up in a document. Failed parses return null and
 * fill the caller's Error, so each check of a refusal looks at both. Lifetime matters throughout:
 * a node keeps its tree alive, and a removed node loses its link to it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "online/xml/SMXMLDocument.h"

namespace mv {
namespace {

std::shared_ptr<SMXMLDocument> parse(std::string_view text, Error* error = nullptr) {
    return SMXMLDocument::initWithXMLString(text, 0, error);
}

TEST(XMLDocumentTest, ReadsTheLastChildOfTheRootAsTheWebServiceRepliesAreRead) {
    // Blank text between elements is dropped, so the last child is the last element.
    const auto doc = parse("<?xml version=\"1.0\"?>\n<root>\n  <a>x</a>\n  <int xmlns=\"urn:t\">42</int>\n</root>\n");
    ASSERT_TRUE(doc);
    const auto root = doc->rootElement();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children().size(), 2u);
    EXPECT_EQ(root->childCount(), 2u);
    EXPECT_EQ(*root->children().back()->stringValue(), "42");
    // Valid indexes are 0 and 1 here; an index equal to the count gives null, not a failure.
    EXPECT_EQ(root->childAtIndex(2), nullptr);

    // A node read out of a document stays valid after the document's last name goes.
    auto last = parse("<r><v>7</v></r>")->rootElement()->childAtIndex(0);
    EXPECT_EQ(*last->stringValue(), "7");
    EXPECT_EQ(last->kind(), SMXMLNode::kElementKind);
}

TEST(XMLDocumentTest, CDATAIsTextAndEqualTextsShareOneString) {
    const auto doc = parse("<r><a><![CDATA[<b>&]]></a><b>same</b><c>same</c></r>");
    ASSERT_TRUE(doc);
    const auto root = doc->rootElement();
    const auto text = root->childAtIndex(0)->childAtIndex(0);
    EXPECT_EQ(text->kind(), SMXMLNode::kTextKind);
    EXPECT_EQ(*text->stringValue(), "<b>&");
    // The pointers are compared, not the texts: both elements must hand out the very same string
    // object.
    EXPECT_EQ(root->childAtIndex(1)->stringValue().get(), root->childAtIndex(2)->stringValue().get());
    // The hash starts at 5381 and, for each byte, multiplies by 33 and adds the byte: 177573 + 97
    // = 177670 for "a".
    EXPECT_EQ(XMLStringCache::djb2("a"), 5381u * 33 + 'a');
    // Bytes count as signed, so FF adds -1 and gives 177572. Treating them as unsigned would
    // change the hash of non-ASCII text.
    EXPECT_EQ(XMLStringCache::djb2("\xFF"), 5381u * 33 - 1);
}

TEST(XMLDocumentTest, MalformedTruncatedAndHostileDocumentsAreRefused) {
    // From lol2 on, each entity repeats the one before ten times, so lol9 would expand to 100
    // million copies of "lol", or 300 million characters.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">]>"
        "<lolz>&lol9;</lolz>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
    for (const std::string& hostile : {bomb, external, std::string("<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>")}) {
        Error error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(parse(hostile, &error));
        // The limit shows that nothing was expanded and no remote definition was waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.domain, kSMXMLErrorDomain);
        // All three documents give the same message, because the declaration itself is refused,
        // whatever it contains.
        EXPECT_EQ(error.localizedDescription(), "Document type declarations are not accepted");
    }
    // The last text is given its length of 8 so that the NUL in the middle is part of it. Without
    // the length it would end there and merely repeat the unclosed "<r>".
    for (const std::string_view bad : std::initializer_list<std::string_view>{"", "   ", "not xml", "<r>", "<r><a></r>", "<r>&undefined;</r>", "<r a=1/>",
                                       "<?xml version=\"1.0\"?>", "<r/><r/>", std::string_view("<r>\0</r>", 8)}) {
        Error error;
        EXPECT_FALSE(parse(bad, &error)) << bad;
        EXPECT_EQ(error.code, -1) << bad;
        // Ordinary syntax errors share the code -1 with refused declarations but carry no details.
        EXPECT_TRUE(error.userInfo.empty()) << bad;
    }
    Error error;
    EXPECT_FALSE(SMXMLElement::elementWithXMLString("<r", &error));
    EXPECT_EQ(error.code, -1);
    EXPECT_TRUE(parse("<r>&amp;&lt;&#233;</r>")) << "predefined and character references stay";
}

// A name splits at its first colon, and further colons stay in the local part. If nothing follows
// the colon, the whole name counts as local, so a local name is never empty for "a:".
TEST(XMLDocumentTest, NamesSplitAtTheirColons) {
    EXPECT_EQ(SMXMLNode::prefixForName("a:b:c"), "a");
    EXPECT_EQ(SMXMLNode::localNameForName("a:b:c"), "b:c");
    EXPECT_EQ(SMXMLNode::localNameForName("a:"), "a:");
    EXPECT_EQ(SMXMLNode::prefixForName("plain"), std::nullopt);
    EXPECT_EQ(SMXMLNode::localNameForName("plain"), "plain");

    const auto doc = parse("<s:Envelope xmlns:s=\"urn:s\" a=\"1\"><s:Body/></s:Envelope>");
    const auto root = doc->rootElement();
    EXPECT_EQ(root->name(), "s:Envelope");
    EXPECT_EQ(root->localName(), "Envelope");
    EXPECT_EQ(root->prefix(), "s");
    EXPECT_EQ(root->URI(), "urn:s");
    ASSERT_EQ(root->namespaces().size(), 1u);
    EXPECT_EQ(root->namespaces()[0]->kind(), SMXMLNode::kNamespaceKind);
    EXPECT_EQ(root->namespaces()[0]->name(), "s");
    EXPECT_EQ(*root->namespaces()[0]->stringValue(), "urn:s");
    EXPECT_EQ(root->resolvePrefixForNamespaceURI("urn:s"), "s");
    EXPECT_EQ(root->resolvePrefixForNamespaceURI("urn:none"), std::nullopt);
    EXPECT_EQ(root->elementsForName("s:Body").size(), 1u);
    EXPECT_EQ(root->elementsForLocalNameURI("Body", "urn:s").size(), 1u);
    // A search by name compares the full name as written, prefix included. To find an element
    // whatever its prefix, search by local name and URI.
    EXPECT_TRUE(root->elementsForName("Body").empty());
    EXPECT_EQ(*root->attributeForName("a")->stringValue(), "1");
    EXPECT_EQ(root->attributeForName("b"), nullptr);
}

TEST(XMLDocumentTest, XPathFindsDefaultNamespacesAndReportsBadExpressions) {
    const auto doc = parse("<r xmlns=\"urn:d\"><return>CxF:1</return><return>2</return></r>");
    Error error;
    // In XPath 1.0 a name without a prefix matches only elements in no namespace, so "//return"
    // would find nothing here. The prefix _def_ns stands for the default namespace.
    auto found = doc->nodesForXPath("//_def_ns:return", &error);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ(*(*found)[0]->stringValue(), "CxF:1");

    // The prefix belongs to the query alone. The document never declares d; only the URI has to
    // match.
    const SMXMLNamespaceTable table{{"d", "urn:d"}};
    found = doc->rootElement()->nodesForXPath("d:return[2]", &table, &error);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(*(*found)[0]->stringValue(), "2");
    // No match is an empty list with a value, while a malformed expression gives no list at all.
    // Callers have to tell the two apart.
    EXPECT_TRUE(doc->nodesForXPath("//nothing", &error)->empty());

    EXPECT_FALSE(doc->nodesForXPath("//[", &error));
    EXPECT_EQ(error.domain, kSMXMLErrorDomain);
    // XPath errors have positive codes, unlike the -1 of a failed parse.
    EXPECT_GT(error.code, 0);

    // Namespace nodes of a result outlive the query that found them.
    found = doc->nodesForXPath("//namespace::*", &error);
    ASSERT_TRUE(found);
    ASSERT_FALSE(found->empty());
    EXPECT_EQ((*found)[0]->kind(), SMXMLNode::kNamespaceKind);
    EXPECT_FALSE((*found)[0]->stringValue()->empty());
}

TEST(XMLDocumentTest, BuildsDocumentsAndResolvesNamesWhenGrafted) {
    const auto root = SMXMLNode::elementWithName("root");
    // The namespace has to be on the root before the item and the id are added: they know only its
    // URI and take the prefix p from the declaration they find when grafted.
    root->addNamespace(*SMXMLNode::namespaceWithName("p", "urn:p"));
    root->addChild(*SMXMLNode::elementWithNameURI("item", "urn:p"));
    // No declaration exists for q, so the name is kept as written. The ampersand is escaped only
    // on output.
    root->addChild(*SMXMLNode::elementWithName("q:other", "a & b"));
    // Attributes may also be passed to addChild. They land among the attributes and do not count
    // as children.
    root->addChild(*SMXMLNode::attributeWithNameURI("id", "urn:p", "9"));
    root->addChild(*SMXMLNode::attributeWithName("n", "v"));
    root->addAttribute(*SMXMLNode::attributeWithName("n", "an attribute of that name is there: ignored"));
    root->addChild(*SMXMLNode::textWithStringValue("tail"));

    EXPECT_EQ(root->XMLString(),
              "<root xmlns:p=\"urn:p\" p:id=\"9\" n=\"v\"><p:item/><q:other>a &amp; b</q:other>tail</root>");
    EXPECT_EQ(root->elementsForLocalNameURI("item", "urn:p").size(), 1u);
    EXPECT_EQ(*root->attributeForLocalNameURI("id", "urn:p")->stringValue(), "9");
    EXPECT_EQ(*root->attributeForName("p:id")->stringValue(), "9");
    EXPECT_EQ(root->attributes().size(), 2u);

    // An element that declares a namespace already in scope drops its own declaration.
    const auto child = SMXMLElement::elementWithXMLString("<p:x xmlns:p=\"urn:p\"><p:y/></p:x>", nullptr);
    ASSERT_TRUE(child);
    root->addChild(*child);
    EXPECT_NE(root->XMLString().find("<p:x><p:y/></p:x>"), std::string::npos) << root->XMLString();

    const auto other = root->childAtIndex(1);
    root->removeChild(*other);
    // Removal cuts the wrapper off from its node, so it must not be used for the tree any more. Of
    // the four children, three remain.
    EXPECT_EQ(other->XMLNode(), nullptr);
    EXPECT_EQ(root->childCount(), 3u);

    // The document receives a copy: the root used here still belongs to no document at the end of
    // the test.
    const auto doc = SMXMLDocument::initWithRootElement(*root);
    doc->setCharacterEncoding("UTF-8");
    const auto data = doc->XMLData();
    ASSERT_TRUE(data);
    const std::string text(data->begin(), data->end());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root", 0), 0u) << text;

    // XPath on a node that belongs to no document runs on a temporary one.
    Error error;
    const SMXMLNamespaceTable table{{"p", "urn:p"}};
    const auto found = root->nodesForXPath("p:item", &table, &error);
    ASSERT_TRUE(found) << error;
    EXPECT_EQ(found->size(), 1u);
    // The temporary document must be detached again after the query, or the node would point to
    // one that no longer exists.
    EXPECT_EQ(root->XMLNode()->doc, nullptr);
}

TEST(XMLDocumentTest, ReplacingNamespacesKeepsTheTreeUsable) {
    const auto element = SMXMLElement::elementWithXMLString("<p:a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><q:b p:c=\"1\"/></p:a>", nullptr);
    ASSERT_TRUE(element);
    // The new list leaves out q and brings a fresh p. Names that used the old declarations must be
    // tied to the new ones, or they would refer to namespaces that were removed.
    element->setNamespaces({SMXMLNode::namespaceWithName("p", "urn:p")});
    EXPECT_EQ(element->namespaces().size(), 2u);  // q is still used below, so it is declared again
    EXPECT_EQ(element->XMLString(), "<p:a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><q:b p:c=\"1\"/></p:a>");

    const auto copy = element->copy();
    EXPECT_TRUE(copy->isEqual(*element));
    // A copy stands outside any tree and therefore owns its node and has to free it.
    EXPECT_TRUE(copy->shouldFreeXMLNode());
    EXPECT_FALSE(SMXMLNode::elementWithName("z")->isEqual(*element));
    element->setStringValue("<t>");
    // Setting the text replaces the children and escapes the markup in it. The declaration of q
    // stays, although nothing uses it any longer.
    EXPECT_EQ(element->XMLString(), "<p:a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\">&lt;t&gt;</p:a>");
    EXPECT_NE(element->description().find("type:1 name:p:a"), std::string::npos) << element->description();
}

}  // namespace
}  // namespace mv
