/*
 * Turns the events of one parse into records, with one parser class for each shape of reply. An
 * element's start opens a record, opens a map nested in it, or stores an empty text under its
 * name; the characters that follow are appended to that text. Each subclass names its own record
 * elements and calls the inherited end handler before its own steps, so the shared conversions see
 * the node while it is still current.
 */
#include <cstdlib>

#include "online/twitter/WQTwitterXMLParser.h"

namespace mv {

void WQTwitterStatusesParser::startField(const std::string& name) {
    // The empty text must be there before characters arrive, since foundCharacters creates no
    // entry. A repeated element starts again from empty.
    setInCurrentNode(name, Value(std::string()));
}

void WQTwitterStatusesParser::foundCharacters(std::string_view text) {
    if (!lastOpenedElement()) return;
    // Only a text entry takes characters; a missing entry or a map takes nothing.
    Value* entry = currentEntry(*lastOpenedElement());
    // Appending matters because one text can arrive in pieces: "a &amp;amp; b" comes as "a ", "&"
    // and " b".
    if (std::string* textEntry = entry ? entry->getString() : nullptr) textEntry->append(text);
}

void WQTwitterStatusesParser::didStartElement(const std::string& name) {
    setLastOpenedElement(name);
    if (name == "status") startRecord();
    else if (name == "user") startNestedMap(name);
    else startField(name);
}

void WQTwitterStatusesParser::didEndElement(const std::string& name) {
    WQTwitterXMLParser::didEndElement(name);
    if (name == "user") {
        makeLastRecordCurrent();
    } else if (name == "status") {
        addSource();
        leaveCurrentNode();
    }
}

void WQTwitterUsersParser::didStartElement(const std::string& name) {
    setLastOpenedElement(name);
    if (name == "user") startRecord();
    else if (name == "status") startNestedMap(name);
    else startField(name);
}

void WQTwitterUsersParser::didEndElement(const std::string& name) {
    // The inherited handler treats "status" as a record's end, so a nested status gets its source
    // entry here and no node is current afterwards. The step below then makes the user record
    // current again.
    WQTwitterStatusesParser::didEndElement(name);
    if (name == "status") {
        makeLastRecordCurrent();
    } else if (name == "user") {
        addSource();
        leaveCurrentNode();
    }
}

void WQTwitterMessagesParser::didStartElement(const std::string& name) {
    setLastOpenedElement(name);
    if (name == "direct_message") startRecord();
    else if (name == "sender" || name == "recipient") startNestedMap(name);
    else startField(name);
}

void WQTwitterMessagesParser::didEndElement(const std::string& name) {
    WQTwitterStatusesParser::didEndElement(name);
    if (name == "sender" || name == "recipient") {
        makeLastRecordCurrent();
    } else if (name == "direct_message") {
        addSource();
        leaveCurrentNode();
    }
}

void WQTwitterMiscParser::didStartElement(const std::string& name) {
    setLastOpenedElement(name);
    // The root element itself opens the record, so the root's name becomes a key too.
    if (!hasCurrentNode()) startRecord();
    startField(name);
}

void WQTwitterMiscParser::didEndElement(const std::string& name) {
    WQTwitterStatusesParser::didEndElement(name);
    if (name == "remaining_hits" && hasCurrentNode()) {
        const Value* entry = currentEntry(name);
        const std::string value = entry ? entry->toString() : "";
        // Converted at the element's end, when the text is complete: "150" becomes 150, and text
        // without leading digits becomes 0.
        setInCurrentNode(name, Value(std::atoi(value.c_str())));
    }
}

}  // namespace mv
