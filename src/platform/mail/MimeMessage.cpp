/*
 * Builds a complete MIME message as one string, from the subject, body and attachments held in the
 * struct. The serialized method writes the headers first, then the body as the first part, then
 * one part for each attachment, and ends with the closing boundary. Text that could break a header
 * line is encoded on the way, and names and types of attachments are cleaned before use. Nothing
 * is kept between calls, but the date and the boundary are made anew, so two calls give different
 * text.
 */
#include "platform/mail/MimeMessage.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Paths.h"

#include <ctime>

namespace mv {

namespace {

bool isTokenCharacter(unsigned char c) {
    // RFC 2045 token: printable ASCII other than space and the tspecials.
    static const std::string tspecials = "()<>@,;:\\\"/[]?=";
    // The parameter is unsigned so that UTF-8 bytes compare as 128 and above, not as negative
    // numbers.
    return c > 32 && c < 127 && tspecials.find(char(c)) == std::string::npos;
}

bool isPlainAscii(const std::string& text) {
    // Control characters count as not plain, so a line break in a subject gets encoded instead of
    // ending the header line.
    for (unsigned char c : text)
        if (c < 32 || c >= 127) return false;
    return true;
}

// RFC 2047 encoded word for header text that is not plain ASCII.
std::string headerText(const std::string& text) {
    if (isPlainAscii(text)) return text;
    // A subject of "é" (bytes C3 A9) becomes "=?UTF-8?B?w6k=?=".
    return "=?UTF-8?B?" + base64EncodedString({reinterpret_cast<const uint8_t*>(text.data()), text.size()}) + "?=";
}

// A parameter value: quoted when plain ASCII, else RFC 2231 (charset, no language, percent escapes).
std::string parameter(const std::string& name, const std::string& value) {
    bool plain = true;
    // A quote would end the quoted form early, so a value holding one takes the escaped form, as
    // does one with a percent sign.
    for (unsigned char c : value)
        if (c < 32 || c >= 127 || c == '"' || c == '%') plain = false;
    if (plain) return name + "=\"" + value + "\"";
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : value) {
        // These three are token characters but have a meaning of their own in the extended form.
        // "été.png" comes out as %C3%A9t%C3%A9.png.
        if (isTokenCharacter(c) && c != '*' && c != '\'' && c != '%') encoded += char(c);
        else encoded += {'%', hex[c >> 4], hex[c & 15]};
    }
    return name + "*=UTF-8''" + encoded;
}

// Base64 in lines of 76 characters.
std::string base64Lines(std::span<const uint8_t> bytes) {
    std::string text = base64EncodedString(bytes), out;
    // 100 bytes give 136 characters, so lines of 76 and 60. Each line ends in CRLF, which lets the
    // next boundary start on a line of its own; empty input gives no lines.
    for (size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\r\n";
    return out;
}

std::string rfc2822Date() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Taken in UTC to agree with the fixed +0000 below.
    gmtime_r(&now, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buffer;
}

}  // namespace

std::string mailAttachmentFileName(const std::string& name) { return fileNameFromText(name, "attachment"); }

std::string mailAttachmentMimeType(const std::string& type) {
    size_t slash = type.find('/');
    bool valid = slash != std::string::npos && slash > 0 && slash + 1 < type.size();
    // A second slash is not a token character, so "a/b/c" is refused, and so is a type with
    // parameters, because of its semicolon.
    for (size_t i = 0; valid && i < type.size(); ++i)
        if (i != slash && !isTokenCharacter(static_cast<unsigned char>(type[i]))) valid = false;
    return valid ? type : "application/octet-stream";
}

std::string MimeMessage::serialized() const {
    // Base64 never holds "=_", so no part can contain the boundary.
    const std::string boundary = "=_myVELTORA_" + Uuid::generate().string();
    std::string m;
    m += "MIME-Version: 1.0\r\n";
    m += "Date: " + rfc2822Date() + "\r\n";
    m += "Subject: " + headerText(subject) + "\r\n";
    // Mail programs open an unsent message as a draft to send.
    m += "X-Unsent: 1\r\n";
    // The boundary is quoted because it holds "=", which a bare token may not.
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += std::string("Content-Type: ") + (bodyIsHTML ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
    for (const MailAttachment& a : attachments) {
        std::string name = mailAttachmentFileName(a.fileName);
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + mailAttachmentMimeType(a.mimeType) + "; " + parameter("name", name) + "\r\n";
        m += "Content-Disposition: attachment; " + parameter("filename", name) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += base64Lines(a.data);
    }
    // The trailing "--" marks the end of the last part.
    m += "--" + boundary + "--\r\n";
    return m;
}

}  // namespace mv
