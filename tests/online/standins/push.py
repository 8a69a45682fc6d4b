"""Stand-in for the hosted push service's REST interface, over TLS. Every request first meets a
401 with a Basic challenge; an answer is checked against the application key and secret, then
the method, the token path, the JSON body and its content type are checked."""

import base64
import binascii
import json
import re

import standin

KEY = "Pv7Rk2Wq9Zm4Ty8Ln3Xb6D"
SECRET = "Jd5Hs1Qe8Uc3Fo7Ig2Ka9W"


def options(parser):
    parser.add_argument("--status", type=int, default=200, help="status of accepted requests")


class Push(standin.Handler):
    def credentials(self):
        header = self.headers.get("Authorization")
        if not header or not header.startswith("Basic "):
            return None
        try:
            return base64.b64decode(header[6:], validate=True).decode("utf-8")
        except (binascii.Error, UnicodeDecodeError):
            return "?"

    def handle_any(self):
        body = self.read_body()
        credentials = self.credentials()
        if credentials != KEY + ":" + SECRET:
            self.record(body, [], auth="none" if credentials is None else "wrong")
            self.answer(401, b"Unauthorized", "text/plain", [("WWW-Authenticate", 'Basic realm="push"')])
            return
        problems = []
        if self.command in ("PUT", "DELETE"):
            if not re.fullmatch(r"/api/device_tokens/[0-9a-f]+", self.path):
                problems.append("path %r is no lower-case hexadecimal token" % self.path)
        elif self.command == "POST":
            if self.path != "/api/push/":
                problems.append("path %r" % self.path)
        else:
            problems.append("method %s" % self.command)
        if self.command in ("PUT", "POST"):
            if (self.headers.get("Content-Type") or "").lower() != "application/json":
                problems.append("content type %r" % self.headers.get("Content-Type"))
            if self.headers.get("Content-Length") != str(len(body)):
                problems.append("content length %r" % self.headers.get("Content-Length"))
            try:
                document = json.loads(body.decode("utf-8"))
                if self.command == "PUT" and (set(document) != {"tags"} or
                                              not all(isinstance(t, str) for t in document["tags"])):
                    problems.append("body is no {\"tags\": [...]}")
            except ValueError as error:
                problems.append("JSON: %s" % error)
        elif body:
            problems.append("DELETE with a body")
        self.record(body, problems, auth="ok")
        self.answer(self.server.options.status, b'{"ok":true}', "application/json")

    do_PUT = do_DELETE = do_POST = do_GET = handle_any


if __name__ == "__main__":
    standin.serve(Push, standin.arguments(__doc__, options))
