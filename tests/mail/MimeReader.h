#pragma once
// The tests' own reading of a MIME message, written from the RFCs apart from the writer: headers
// with encoded words (RFC 2047), multipart bodies, Base64 parts and RFC 2231 parameters.
#include <map>
#include <string>
#include <vector>

namespace mv::test {

struct MimePart {
    std::map<std::string, std::string> headers;  // lower-case names, values unfolded
    std::string body;                             // decoded
    std::string parameter(const std::string& header, const std::string& name) const;
};

struct ReadMessage {
    std::map<std::string, std::string> headers;
    std::vector<MimePart> parts;
    std::string subject() const;
};

ReadMessage readMimeMessage(const std::string& text);

}  // namespace mv::test
