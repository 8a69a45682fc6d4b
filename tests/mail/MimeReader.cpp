/*
 * Parses a multipart message into lower-cased headers and decoded parts so that tests can compare
 * it with what was put in. readMimeMessage splits off the top headers, takes the boundary from
 * them through MimePart::parameter, and cuts the body at the delimiters. Broken structure, such as
 * a missing boundary or closing delimiter, throws, which fails the calling test.
 */
#include "MimeReader.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace mv::test {

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so bytes of UTF-8 text go through
    // unsigned char.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits "headers CRLF CRLF body"; header lines that start with white space continue the last.
std::map<std::string, std::string> readHeaders(const std::string& block) {
    std::map<std::string, std::string> headers;
    std::string last;
    size_t pos = 0;
    while (pos < block.size()) {
        size_t end = block.find("\r\n", pos);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(pos, end - pos);
        // For a last line without CRLF, end is the block's size, so pos passes it and the loop
        // ends.
        pos = end + 2;
        if (line.empty()) continue;
        if ((line[0] == ' ' || line[0] == '\t') && !last.empty()) {
            // The leading white space is kept: "a;" followed by " b" becomes "a; b".
            headers[last] += line;
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) throw std::runtime_error("header line without a colon: " + line);
        last = lower(line.substr(0, colon));
        size_t start = line.find_first_not_of(' ', colon + 1);
        headers[last] = start == std::string::npos ? "" : line.substr(start);
    }
    return headers;
}

std::string percentDecoded(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

}  // namespace

// Both names must be given in lower case. A plain parameter counts only when its value is quoted;
// a missing header or parameter gives an empty string.
std::string MimePart::parameter(const std::string& header, const std::string& name) const {
    auto it = headers.find(header);
    if (it == headers.end()) return {};
    const std::string& value = it->second;
    size_t pos = 0;
    while ((pos = value.find(';', pos)) != std::string::npos) {
        ++pos;
        size_t start = value.find_first_not_of(' ', pos);
        size_t eq = value.find('=', start);
        if (eq == std::string::npos) break;
        std::string key = lower(value.substr(start, eq - start));
        size_t end = value.find(';', eq);
        std::string raw = value.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        if (key == name && raw.size() >= 2 && raw.front() == '"') return raw.substr(1, raw.size() - 2);
        if (key == name + "*") {
            // charset'language'percent-encoded
            size_t second = raw.find('\'', raw.find('\'') + 1);
            if (lower(raw.substr(0, raw.find('\''))) != "utf-8") throw std::runtime_error("charset of " + raw);
            return percentDecoded(raw.substr(second + 1));
        }
    }
    return {};
}

std::string ReadMessage::subject() const {
    std::string value = headers.at("subject");
    const std::string prefix = "=?UTF-8?B?";
    if (value.rfind(prefix, 0) != 0) return value;
    // Takes off the 10 characters of the prefix and the closing "?=". From =?UTF-8?B?R3I=?= that
    // leaves R3I=, which decodes to "Gr".
    std::string encoded = value.substr(prefix.size(), value.size() - prefix.size() - 2);
    return QByteArray::fromBase64(QByteArray::fromStdString(encoded)).toStdString();
}

ReadMessage readMimeMessage(const std::string& text) {
    ReadMessage message;
    size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string::npos) throw std::runtime_error("no end of headers");
    message.headers = readHeaders(text.substr(0, headEnd + 2));
    MimePart top;
    top.headers = message.headers;
    std::string boundary = top.parameter("content-type", "boundary");
    if (boundary.empty()) throw std::runtime_error("no boundary");
    const std::string delimiter = "\r\n--" + boundary;
    // The added CRLF lets a delimiter at the very start of the body match the same pattern as the
    // later ones.
    std::string body = "\r\n" + text.substr(headEnd + 4);
    size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        size_t start = pos + delimiter.size();
        if (body.compare(start, 2, "--") == 0) break;  // the closing delimiter
        start = body.find("\r\n", start) + 2;
        size_t next = body.find(delimiter, start);
        if (next == std::string::npos) throw std::runtime_error("no closing delimiter");
        // The CRLF before the next delimiter belongs to the delimiter, so it is not part of the
        // content.
        std::string part = body.substr(start, next - start);
        size_t split = part.find("\r\n\r\n");
        MimePart p;
        p.headers = readHeaders(part.substr(0, split + 2));
        std::string content = part.substr(split + 4);
        // A part without this header keeps its content as it stands. fromBase64 skips the line
        // breaks of wrapped text.
        if (lower(p.headers["content-transfer-encoding"]) == "base64")
            content = QByteArray::fromBase64(QByteArray::fromStdString(content)).toStdString();
        p.body = content;
        message.parts.push_back(std::move(p));
        pos = next;
    }
    return message;
}

}  // namespace mv::test
