"""What the loopback stand-ins of the online services share.

A stand-in listens on 127.0.0.1 (port 0), prints "PORT <n>" on standard output and then one JSON
line per request it received: what arrived (method, path, header fields, body) and the problems
its own checks found. The test reads those lines; the client under test never sees them.
"""

import argparse
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_print_lock = threading.Lock()


def report(record):
    with _print_lock:
        sys.stdout.write(json.dumps(record, sort_keys=True) + "\n")
        sys.stdout.flush()


def arguments(description, extra=None):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--cert", help="PEM certificate chain: serve HTTPS")
    parser.add_argument("--key", help="PEM private key of the certificate")
    if extra:
        extra(parser)
    return parser.parse_args()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        return self.rfile.read(int(length))

    def record(self, body, problems, **more):
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("latin-1"),
            "problems": problems,
        }
        entry.update(more)
        report(entry)

    def answer(self, status, body=b"", content_type="text/xml; charset=utf-8", extra_headers=()):
        self.send_response(status)
        for name, value in extra_headers:
            self.send_header(name, value)
        if body:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)


def serve(handler, options):
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.options = options
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    report_port = "PORT %d\n" % server.server_address[1]
    sys.stdout.write(report_port)
    sys.stdout.flush()
    # The test ends a stand-in by closing its standard input (or by killing it).
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


def check_percent_encoded(raw, name, problems):
    """A value of a query or form must be percent-encoded with upper-case digits: only unreserved
    characters stay as they are."""
    unreserved = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")
    i = 0
    while i < len(raw):
        c = raw[i]
        if c == "%":
            digits = raw[i + 1:i + 3]
            if len(digits) != 2 or any(d not in "0123456789ABCDEF" for d in digits):
                problems.append("%s: bad escape at %d" % (name, i))
            i += 3
            continue
        if c not in unreserved:
            problems.append("%s: %r is not encoded" % (name, c))
        i += 1
