#include <cstdlib>

#include "online/twitter/WQTwitterXMLParser.h"

namespace mv {

void WQTwitterStatusesParser::startField(const std::string& name) {
    if (currentNode_) currentNode_->insert_or_assign(name, Value(std::string()));
}

void WQTwitterStatusesParser::foundCharacters(std::string_view text) {
    if (!lastOpenedElement() || !currentNode_) return;
    // Only a text entry takes characters; a missing entry or a map takes nothing.
    const auto it = currentNode_->find(*lastOpenedElement());
    if (it == currentNode_->end()) return;
    if (std::string* entry = it->second.getString()) entry->append(text);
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
        currentNode_ = nullptr;
    }
}

void WQTwitterUsersParser::didStartElement(const std::string& name) {
    setLastOpenedElement(name);
    if (name == "user") startRecord();
    else if (name == "status") startNestedMap(name);
    else startField(name);
}

void WQTwitterUsersParser::didEndElement(const std::string& name) {
    WQTwitterStatusesParser::didEndElement(name);
    if (name == "status") {
        makeLastRecordCurrent();
    } else if (name == "user") {
        addSource();
        currentNode_ = nullptr;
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
        currentNode_ = nullptr;
    }
}

void WQTwitterMiscParser::didStartElement(const std::string& name) {
    setLastOpenedElement(name);
    if (!currentNode_) startRecord();
    startField(name);
}

void WQTwitterMiscParser::didEndElement(const std::string& name) {
    WQTwitterStatusesParser::didEndElement(name);
    if (name == "remaining_hits" && currentNode_) {
        const auto it = currentNode_->find(name);
        const std::string value = it != currentNode_->end() ? it->second.toString() : "";
        currentNode_->insert_or_assign(name, Value(std::atoi(value.c_str())));
    }
}

}  // namespace mv
