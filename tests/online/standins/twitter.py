"""Stand-in for the micro-blog service: the OAuth token endpoints, the authorise page with its
PIN and the REST interface's status paths. Signed requests are checked by recomputing their
HMAC-SHA1 signature from what arrived (401 on a mismatch); unsigned ones by their Basic
credentials. The source token, the body pairs and the verifier are checked too.

The authorise page (GET /oauth/authorize?oauth_token=...) holds an "Authorize app" form and a
cancel form; allowing (a POST without "cancel") answers the page that shows the PIN, written as
--pin-page says: "plain" (a sentence with the PIN), "eight-seven" (a run of eight digits, a
blank, the PIN and a full stop), "end" (the PIN as the last characters of the page text), "six"
(only six digits and no form, so the client must ask for the PIN). --access-reply "no-token"
answers the access-token request with a screen name but no token, "verifier" with a reply that
names the verifier itself."""

import base64
import binascii
import hashlib
import hmac
from urllib.parse import quote, unquote
from xml.sax.saxutils import escape

import standin

# The test consumer and the application's own (its consumer key and secret).
CONSUMERS = {"mv-consumer": "mv-consumer-secret",
             "Tq4Vm9Kz2Xr7Lp3Nw8Hs1": "Hk3Pq8Zr2Vn7Xy4Lw9Ts1Md6Jb0Fc5Gu3Re8Ya2Wo"}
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


AUTHORIZE_PAGE = """<!DOCTYPE html><html><head><title>Authorize</title></head><body>
<h1>Authorize myVELTORA to use your account?</h1>
<form id="allow" method="post" action="/oauth/authorize">
<input type="hidden" name="oauth_token" value="%(token)s">
<input type="submit" id="allow-button" name="allow" value="Authorize app"></form>
<form id="deny" method="post" action="/oauth/authorize">
<input type="hidden" name="oauth_token" value="%(token)s">
<input type="submit" id="cancel-button" name="cancel" value="Cancel"></form>
</body></html>"""

PIN_TEXTS = {
    "plain": "You've granted access to myVELTORA! Next, enter this PIN %s to complete the process." % PIN,
    "eight-seven": "Reference 12345678 %s." % PIN,
    "end": "Your PIN %s" % PIN,
    "six": "Your code 481516",
}


def page(text):
    return ("<!DOCTYPE html><html><body><p>%s</p></body></html>" % escape(text)).encode()


class Twitter(standin.Handler):
    def signature_problems(self, body, path):
        header = self.headers.get("Authorization", "")
        if not header.startswith("OAuth "):
            return ["no OAuth header"]
        items = oauth_items(header)
        consumer_key = unquote(items.get("oauth_consumer_key", ""))
        if consumer_key not in CONSUMERS:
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
        scheme = "https" if self.server.options.cert else "http"
        url = "%s://%s%s" % (scheme, self.headers.get("Host"), path.partition("?")[0])
        base = "&".join([self.command, normalise(url), normalise("&".join(sorted(pairs)))])
        key = normalise(CONSUMERS[consumer_key]) + "&" + normalise(TOKEN_SECRETS.get(token, ""))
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
        # Signed API requests come under "/1/"; they reach the same paths.
        route = path[2:] if path.startswith("/1/") else path
        text = body.decode("latin-1")
        status, reply, problems, content = 200, b"", [], "text/xml; charset=utf-8"
        signed = path in ("/oauth/request_token", "/oauth/access_token") or path.startswith("/1/")
        options = self.server.options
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
            if options.access_reply == "no-token":
                reply = ("user_id=7&screen_name=%s" % USER).encode()
            elif options.access_reply == "verifier":
                reply = ("oauth_token=%s&oauth_token_secret=%s&oauth_verifier=%s&screen_name=%s"
                         % (ACCESS_TOKEN + (PIN, USER))).encode()
            content = "text/plain"
        elif path == "/oauth/authorize" and self.command == "GET":
            token = dict((p[0], p[1]) for p in form_pairs(self.path.partition("?")[2])).get("oauth_token", "")
            if token != REQUEST_TOKEN[0]:
                problems.append("authorise page asked for another token: " + token)
            reply, content = (AUTHORIZE_PAGE % {"token": escape(token)}).encode(), "text/html; charset=utf-8"
        elif path == "/oauth/authorize":
            pairs = dict((p[0], p[1]) for p in form_pairs(text))
            if pairs.get("oauth_token") != REQUEST_TOKEN[0]:
                problems.append("the form posted another token")
            # The client refuses to load the cancel form's answer; it is recorded all the same.
            text_shown = "Cancelled." if "cancel" in pairs else PIN_TEXTS[options.pin_page]
            reply, content = page(text_shown), "text/html; charset=utf-8"
        elif route == "/statuses/update.xml":
            if not signed:
                problems += self.basic_problems()
            if not text.endswith("&" + SOURCE):
                problems.append("body does not end in the source pair")
            pairs = dict((p[0], unquote(p[1])) for p in form_pairs(text))
            reply = STATUS % escape(pairs.get("status", "")).encode("utf-8")
        elif route.startswith("/statuses/destroy/"):
            if text != "?" + SOURCE:
                problems.append("body is not the source pair alone")
            reply = STATUS % b"gone"
        elif route.startswith("/statuses/show/"):
            reply = b"<status><id>3</id><text>cut short"  # a reply that stops mid-element
        elif route == "/statuses/friends_timeline.xml":
            status = 304
        elif route == "/statuses/public_timeline.xml":
            reply = STATUSES
        elif route == "/account/verify_credentials.xml":
            # A body the client must not read.
            status, reply = 401, b"<error>Could not authenticate you.</error>"
        elif path == "/favicon.ico":
            status = 404  # browsers ask for it; the service has none
        else:
            status, problems = 404, ["unknown path " + path]
        if problems and status < 400:
            status, reply = 401, b"<error>refused</error>"
        self.record(body, problems)
        self.answer(status, reply, content)

    do_GET = do_POST = do_DELETE = handle_any


def options(parser):
    parser.add_argument("--pin-page", choices=sorted(PIN_TEXTS), default="plain")
    parser.add_argument("--access-reply", choices=["token", "no-token", "verifier"], default="token")


if __name__ == "__main__":
    standin.serve(Twitter, standin.arguments(__doc__, options))
