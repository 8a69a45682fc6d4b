#pragma once
// A mail message in MIME: a subject, an HTML body and attachments, written as one
// multipart/mixed message (an .eml file) that mail programs open.
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace mv {

struct MailAttachment {
    Data data;
    std::string mimeType;  // "type/subtype"; empty or malformed types go as application/octet-stream
    std::string fileName;
};

struct MimeMessage {
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;

    // The whole message, CRLF line ends, parts in Base64.
    std::string serialized() const;
};

// What goes into the message for an attachment's name and type: names are made plain file names
// (fileNameFromText: they come from palette names, and mail programs save attachments under
// them), an empty one "attachment"; types that are not one plain "type/subtype" become
// application/octet-stream.
std::string mailAttachmentFileName(const std::string& name);
std::string mailAttachmentMimeType(const std::string& type);

}  // namespace mv
