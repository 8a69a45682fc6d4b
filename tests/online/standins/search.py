"""Stand-in for the Dyewell semantic search: a SOAP request whose body must be well-formed XML
holding the escaped word, answered with a SOAP reply whose "return" element carries, as escaped
text, a colour document with "CxF:"-prefixed elements and one spectral element per curve."""

import json
import xml.etree.ElementTree as ElementTree
from urllib.parse import unquote
from xml.sax.saxutils import escape

import standin


def options(parser):
    parser.add_argument("--curves", default="[]", help="JSON list of curves, each a list of reflectances")
    parser.add_argument("--status", type=int, default=200)


def colour_document(curves):
    parts = ['<?xml version="1.0" encoding="UTF-8"?><CxF:CxF xmlns:CxF="http://colorexchangeformat.com/CxF3-core">'
             "<CxF:Resources><CxF:ObjectCollection>"]
    for number, curve in enumerate(curves):
        points = "".join('<CxF:ReflectancePoint Wavelength="%d">%s</CxF:ReflectancePoint>' % (380 + 10 * i, value)
                         for i, value in enumerate(curve))
        parts.append('<CxF:Object Id="c%d"><CxF:ColorValues><CxF:ReflectanceSpectrum>'
                     "<CxF:ColorSpaceSpectral>%s</CxF:ColorSpaceSpectral>"
                     "</CxF:ReflectanceSpectrum></CxF:ColorValues></CxF:Object>" % (number, points))
    parts.append("</CxF:ObjectCollection></CxF:Resources></CxF:CxF>")
    return "".join(parts)


class Search(standin.Handler):
    def do_POST(self):
        body = self.read_body()
        problems = []
        if self.path != "/backend/api":
            problems.append("path %r" % self.path)
        if self.headers.get("Soapaction") != "/backend/api/SemanticSearch":
            problems.append("Soapaction %r" % self.headers.get("Soapaction"))
        if self.headers.get("Content-Type") != "text/xml":
            problems.append("Content-Type %r" % self.headers.get("Content-Type"))
        if self.headers.get("Content-Length") != str(len(body)):
            problems.append("Content-Length %r" % self.headers.get("Content-Length"))
        word = None
        try:
            envelope = ElementTree.fromstring(body)
            found = [element.text or "" for element in envelope.iter() if element.tag.endswith("searchText")]
            if len(found) != 1:
                raise ValueError("%d searchText elements" % len(found))
            word = unquote(found[0], errors="strict")
        except (ElementTree.ParseError, ValueError, UnicodeDecodeError) as error:
            problems.append("body: %s" % error)
        self.record(body, problems, word=word)
        document = colour_document(json.loads(self.server.options.curves))
        reply = ('<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope '
                 'xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body>'
                 '<ns:SemanticSearchResponse xmlns:ns="http://dyewell.example/backend">'
                 "<return>CxF:%s</return></ns:SemanticSearchResponse></soapenv:Body></soapenv:Envelope>"
                 % escape(document)).encode()
        self.answer(self.server.options.status, reply)


if __name__ == "__main__":
    standin.serve(Search, standin.arguments(__doc__, options))
