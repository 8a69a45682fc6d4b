#!/usr/bin/env python3
"""Reads a saved .eml with Python's own mail package and prints what a mail program would see:
the subject, the HTML body and each attachment (file name, content type, bytes in Base64), as JSON.
Independent of the program's writer, so the message is checked by another implementation."""
import base64
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)

html = message.get_body(preferencelist=("html",))
attachments = [
    {
        "filename": part.get_filename(),
        "type": part.get_content_type(),
        "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
    }
    for part in message.iter_attachments()
]
json.dump(
    {
        "subject": str(message["subject"]),
        "multipart": message.get_content_type(),
        "html": html.get_content() if html is not None else None,
        "attachments": attachments,
    },
    sys.stdout,
)
