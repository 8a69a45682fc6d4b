"""Stand-in for the micro-blog service: the OAuth token endpoints and the REST interface's
status paths. Signed requests are checked by recomputing their HMAC-SHA1 signature from what
arrived (401 on a mismatch); unsigned ones by their Basic credentials. The source token, the
body pairs and the verifier are checked too."""

import base64
import binascii
import hashlib
import hmac
from urllib.parse import quote, unquote
from xml.sax.saxutils import escape

import standin

CONSUMER_KEY = "mv-consumer"
CONSUMER_SECRET = "mv-consumer-secret"
USER = "alice"
PASSWORD = "s3cret"
PIN = "4815162"
SOURCE = "source=wqtwitterengine"
REQUEST_TOKEN = ("rt-token", "rt-secret")
ACCESS_TOKEN = ("at-token", "at-secret")
TOKEN_SECRETS = dict([REQUEST_TOKEN, ACCESS_TOKEN])

STATUS = b"""<?xml version="1.0" encoding="UTF-8"?>
<status><created_at>Sat Dec 12 23:00:00 +0000 2026</created_at><id>1001</id><text>%s</text>
<user><id>7</id><screen_name>alice</screen_name></user></status>"""
STATUSES = b"""<?xml version="1.0" encoding="UTF-8"?>
<statuses type="array"><status><id>1</id><text>one</text></status><status><id>2</id><text>two</text>
</status></statuses>"""


def encode(text):
    return quote(text, safe="-._~")


def normalise(text):
    return encode(unquote(text))


def oauth_items(header):
    items = {}
    for item in header[len("OAuth "):].split(", "):
        name, _, value = item.partition("=")
        items[name] = value.strip('"')
    return items


def form_pairs(text):
    return [piece.split("=") + [""] for piece in text.split("&") if piece] if text else []


class Twitter(standin.Handler):
    def signature_problems(self, body, path):
        header = self.headers.get("Authorization", "")
        if not header.startswith("OAuth "):
            return ["no OAuth header"]
        items = oauth_items(header)
        if unquote(items.get("oauth_consumer_key", "")) != CONSUMER_KEY:
            return ["wrong consumer key"]
        token = unquote(items.get("oauth_token", ""))
        pairs = []
        for name in ("oauth_consumer_key", "oauth_signature_method", "oauth_timestamp", "oauth_nonce",
                     "oauth_version", "oauth_token", "oauth_verifier"):
            if items.get(name):
                pairs.append(encode(name) + "=" + encode(unquote(items[name])))
        query = path.partition("?")[2]
        text = query if self.command in ("GET", "DELETE") else body.decode("latin-1")
        for piece in form_pairs(text):
            pairs.append(encode(normalise(piece[0])) + "=" + encode(normalise(piece[1])))
        url = "http://%s%s" % (self.headers.get("Host"), path.partition("?")[0])
        base = "&".join([self.command, normalise(url), normalise("&".join(sorted(pairs)))])
        key = normalise(CONSUMER_SECRET) + "&" + normalise(TOKEN_SECRETS.get(token, ""))
        digest = hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()
        if base64.b64encode(digest).decode() != unquote(items.get("oauth_signature", "")):
            return ["signature mismatch"]
        return []

    def basic_problems(self):
        header = self.headers.get("Authorization", "")
        try:
            pair = base64.b64decode(header[len("Basic "):], validate=True).decode()
        except (binascii.Error, UnicodeDecodeError):
            return ["undecodable Basic credentials"]
        return [] if header.startswith("Basic ") and pair == "%s:%s" % (USER, PASSWORD) else ["wrong credentials"]

    def handle_any(self):
        body = self.read_body()
        path = self.path.partition("?")[0]
        text = body.decode("latin-1")
        status, reply, problems, content = 200, b"", [], "text/xml; charset=utf-8"
        signed = path.startswith("/oauth/") or path.startswith("/1/")
        if signed:
            problems = self.signature_problems(body, self.path)
        if path == "/oauth/request_token":
            reply, content = ("oauth_token=%s&oauth_token_secret=%s" % REQUEST_TOKEN).encode(), "text/plain"
        elif path == "/oauth/access_token":
            items = oauth_items(self.headers.get("Authorization", ""))
            if items.get("oauth_token") != REQUEST_TOKEN[0] or items.get("oauth_verifier") != PIN:
                problems.append("no request token with the right verifier")
            reply = ("oauth_token=%s&oauth_token_secret=%s&user_id=7&screen_name=%s"
                     % (ACCESS_TOKEN + (USER,))).encode()
            content = "text/plain"
        elif path in ("/statuses/update.xml", "/1/statuses/update.xml"):
            if not signed:
                problems += self.basic_problems()
            if not text.endswith("&" + SOURCE):
                problems.append("body does not end in the source pair")
            pairs = dict((p[0], unquote(p[1])) for p in form_pairs(text))
            reply = STATUS % escape(pairs.get("status", "")).encode("utf-8")
        elif path.startswith("/statuses/destroy/"):
            if text != "?" + SOURCE:
                problems.append("body is not the source pair alone")
            reply = STATUS % b"gone"
        elif path == "/statuses/friends_timeline.xml":
            status = 304
        elif path == "/statuses/public_timeline.xml":
            reply = STATUSES
        elif path == "/account/verify_credentials.xml":
            # A body the client must not read.
            status, reply = 401, b"<error>Could not authenticate you.</error>"
        else:
            status, problems = 404, ["unknown path " + path]
        if problems and status < 400:
            status, reply = 401, b"<error>refused</error>"
        self.record(body, problems)
        self.answer(status, reply, content)

    do_GET = do_POST = do_DELETE = handle_any


if __name__ == "__main__":
    standin.serve(Twitter, standin.arguments(__doc__))
