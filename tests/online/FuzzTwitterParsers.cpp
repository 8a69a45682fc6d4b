// Feeds the micro-blog reply parsers arbitrary bytes: each must report exactly once.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/twitter/WQTwitterLibXMLParser.h"
#include "online/twitter/WQTwitterXMLParser.h"

namespace {

// Success and failure raise the same count, because arbitrary bytes may lead to either and only
// the number of reports matters.
struct Counter : mv::WQTwitterParserDelegate {
    int calls = 0;
    void parsingSucceededForRequest(const std::string&, int, const mv::Value::Array&) override { ++calls; }
    void parsingFailedForRequest(const std::string&, int, const mv::Error&) override { ++calls; }
};

template <typename P>
void run(std::string_view xml) {
    // The count is read as soon as the parser call returns, so the report has to arrive during
    // that call. One that came later would count as missing.
    auto counter = std::make_shared<Counter>();
    mv::WQTwitterXMLParser::parserWithXML<P>(xml, counter, "fuzz", 1, 0);
    if (counter->calls != 1) std::abort();
}

// The text-reader family reports once when a reader opens, never otherwise.
template <typename P>
void read(std::string_view xml) {
    auto counter = std::make_shared<Counter>();
    // A null result means that no reader was opened, and then the delegate must have heard nothing
    // at all.
    const bool opened = mv::WQTwitterLibXMLParser::parserWithXML<P>(xml, counter, "fuzz", 1, 0, "http://127.0.0.1/") != nullptr;
    if (counter->calls != (opened ? 1 : 0)) std::abort();
}

}  // namespace

// The same bytes go through all four reply kinds in both families, each with a fresh counter, so
// one input cannot carry a count over to the next parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    run<mv::WQTwitterStatusesParser>(xml);
    run<mv::WQTwitterUsersParser>(xml);
    run<mv::WQTwitterMessagesParser>(xml);
    run<mv::WQTwitterMiscParser>(xml);
    read<mv::WQTwitterStatusesLibXMLParser>(xml);
    read<mv::WQTwitterUsersLibXMLParser>(xml);
    read<mv::WQTwitterMessagesLibXMLParser>(xml);
    read<mv::WQTwitterMiscLibXMLParser>(xml);
    return 0;
}
