"""Stand-in for the maker's web service (the web account): account creation, sign-in, palette
upload as a form and the inspiration photo as a SOAP 1.1 request. Each request is checked with
the standard library's own parsers; the reply carries the ID as the text of the root element."""

import base64
import hashlib
import re
import time
import xml.etree.ElementTree as ElementTree
from urllib.parse import parse_qsl, unquote, urlsplit

import standin

BASE = "/webservices/webtools.asmx"
NAMESPACE = "http://www.veltora.com/"
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"


class Sequence:
    """A knob given as "a,b,c": each request takes the next value, the last one repeats."""

    def __init__(self, text):
        self.values = [int(value) for value in text.split(",")]

    def next(self):
        return self.values.pop(0) if len(self.values) > 1 else self.values[0]


def options(parser):
    parser.add_argument("--customer-id", type=Sequence, default=Sequence("42"))
    parser.add_argument("--palette-id", type=Sequence, default=Sequence("7"))
    parser.add_argument("--status", type=Sequence, default=Sequence("200"), help="status of GET and form replies")
    parser.add_argument("--image-status", type=Sequence, default=Sequence("200"))
    parser.add_argument("--drop-image", action="store_true", help="close the image upload's connection unanswered")
    parser.add_argument("--delay", type=float, default=0, help="seconds before each sign-in or account reply")


def int_reply(value):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<int xmlns="%s">%d</int>' % (NAMESPACE, value)).encode()


def pairs(raw, expected_names, problems, what):
    """Decodes "name=value&..." with urllib and checks the names and their order; returns the
    decoded values and the raw (still encoded) ones."""
    try:
        decoded = parse_qsl(raw, keep_blank_values=True, strict_parsing=True)
    except ValueError as error:
        problems.append("%s: %s" % (what, error))
        return {}, {}
    names = [name for name, _ in decoded]
    if names != expected_names:
        problems.append("%s: names %r, expected %r" % (what, names, expected_names))
    raw_values = dict(item.split("=", 1) for item in raw.split("&") if "=" in item)
    # parse_qsl reads "+" as a space; the client never writes "+", so unquote is the honest decode.
    values = {name: unquote(raw_values.get(name, "")) for name in names}
    return values, raw_values


class WebAccount(standin.Handler):
    def do_GET(self):
        problems = []
        url = urlsplit(self.path)
        if url.path == BASE + "/CreateMyVeltoraAccount":
            values, raw = pairs(url.query, ["EmailAddress", "Name", "Password"], problems, "query")
            if values.get("Name") != "No Name":
                problems.append("Name is %r" % values.get("Name"))
        elif url.path == BASE + "/GetCustomerID":
            values, raw = pairs(url.query, ["Username", "Password"], problems, "query")
        else:
            self.record(b"", ["unknown path"])
            self.answer(404)
            return
        for name, value in raw.items():
            standin.check_percent_encoded(value, name, problems)
        self.record(b"", problems, values=values)
        time.sleep(self.server.options.delay)
        self.answer(self.server.options.status.next(), int_reply(self.server.options.customer_id.next()))

    def do_POST(self):
        body = self.read_body()
        problems = []
        length = self.headers.get("Content-Length")
        if length != str(len(body)):
            problems.append("Content-Length %r for %d bytes" % (length, len(body)))
        path = urlsplit(self.path).path
        if path == BASE + "/UploadPalette":
            self.upload_palette(body, problems)
        elif path == BASE:
            self.upload_image(body, problems)
        else:
            self.record(body, ["unknown path"])
            self.answer(404)

    def upload_palette(self, body, problems):
        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            problems.append("Content-Type %r" % self.headers.get("Content-Type"))
        values, raw = pairs(body.decode("utf-8", "replace"), ["FileName", "PaletteData", "CustomerID"], problems,
                            "form")
        for name in ("FileName", "PaletteData"):
            standin.check_percent_encoded(raw.get(name, ""), name, problems)
        if not re.fullmatch(r"[0-9]+", raw.get("CustomerID", "")):
            problems.append("CustomerID %r is not plain digits" % raw.get("CustomerID"))
        self.record(body, problems, values=values)
        self.answer(self.server.options.status.next(), int_reply(self.server.options.palette_id.next()))

    def upload_image(self, body, problems):
        if self.headers.get("Content-Type") != "text/xml; charset=utf-8":
            problems.append("Content-Type %r" % self.headers.get("Content-Type"))
        if self.headers.get("SOAPAction") != '"%sUploadPaletteImageToDB"' % NAMESPACE:
            problems.append("SOAPAction %r" % self.headers.get("SOAPAction"))
        values = {}
        try:
            envelope = ElementTree.fromstring(body)
            call = envelope.find("{%s}Body/{%s}UploadPaletteImageToDB" % (SOAP, NAMESPACE))
            if call is None:
                raise ValueError("no UploadPaletteImageToDB in the SOAP body")
            for name in ("intPaletteID", "intCustomerID"):
                values[name] = call.findtext("{%s}%s" % (NAMESPACE, name))
        except (ElementTree.ParseError, ValueError) as error:
            problems.append("envelope: %s" % error)
        # The line breaks are checked on the raw bytes: an XML parser turns CR LF into LF.
        match = re.search(rb"<binImageFile>(.*)</binImageFile>", body, re.S)
        if not match:
            problems.append("no binImageFile")
        else:
            lines = match.group(1).split(b"\r\n")
            for number, line in enumerate(lines):
                last = number == len(lines) - 1
                if (not last and len(line) != 72) or (last and not 0 < len(line) <= 72) or b"\n" in line:
                    problems.append("Base64 line %d has %d characters" % (number, len(line)))
            try:
                image = base64.b64decode(b"".join(lines), validate=True)
                values["imageSHA256"] = hashlib.sha256(image).hexdigest()
                if not image.startswith(b"\x89PNG\r\n\x1a\n"):
                    problems.append("the image is no PNG")
            except ValueError as error:
                problems.append("Base64: %s" % error)
        self.record(b"", problems, values=values)
        if self.server.options.drop_image:
            # A transport failure: the connection goes away with no status line at all.
            self.close_connection = True
            return
        reply = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
                 '<UploadPaletteImageToDBResponse xmlns="%s"><UploadPaletteImageToDBResult>OK'
                 '</UploadPaletteImageToDBResult></UploadPaletteImageToDBResponse></soap:Body></soap:Envelope>'
                 % (SOAP, NAMESPACE)).encode()
        self.answer(self.server.options.image_status.next(), reply)


if __name__ == "__main__":
    standin.serve(WebAccount, standin.arguments(__doc__, options))
