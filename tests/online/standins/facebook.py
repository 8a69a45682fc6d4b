"""Stand-in for the social network: the mobile dialog site's sign-in page, the REST methods
stream.publish and auth.expireSession, and the Graph path /me. One server answers for all three
hosts. What arrives is checked here by Python's own parsers: query strings with urllib, the
publish attachment and action links with json, multipart bodies with the email parser."""

import email.parser
import email.policy
import json
from urllib.parse import parse_qsl, quote, urlsplit

import standin

APP_ID = "118653978187232"
TOKEN = "AAQ|x7-tok"
NAME = "Robin Palette"
BOUNDARY = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f"

PAGE = """<html><head><title>Log In | Social</title></head><body>
<form id="login" method="post" action="/dialog/%(action)s/submit">
<input name="email" value="robin@example.com"><input name="pass" type="password" value="pw">
<input type="submit" id="login-button" value="Log In"></form>
<a id="cancel" href="fbconnect://cancel">Cancel</a>
<a id="help" href="/help">Help</a>
</body></html>"""


def options(parser):
    parser.add_argument("--dialog", default="success",
                        choices=["success", "error", "no-token", "no-expiry", "zero", "bad-expiry"],
                        help="where the sign-in form's submit redirects")
    parser.add_argument("--me", default="name", choices=["name", "true", "false", "error190", "notjson"],
                        help="the reply of /me")
    parser.add_argument("--publish", default="id", choices=["id", "error190", "error-msg"],
                        help="the reply of stream.publish")


def redirect_for(kind):
    token = quote(TOKEN, safe="")
    return {
        "success": "fbconnect://success#access_token=%s&expires_in=3600" % token,
        "error": "fbconnect://cancel?error_code=200&error_msg=Permissions%20error",
        "no-token": "fbconnect://success#expires_in=3600",
        "no-expiry": "fbconnect://success#access_token=%s" % token,
        "zero": "fbconnect://success#access_token=%s&expires_in=0" % token,
        "bad-expiry": "fbconnect://success#access_token=%s&expires_in=soon" % token,
    }[kind]


def multipart_fields(content_type, body, problems):
    """The parts of a multipart body, read by the email parser against the announced boundary."""
    if content_type != "multipart/form-data; boundary=" + BOUNDARY:
        problems.append("content type %r" % content_type)
        return {}
    if body.endswith(b"--" + BOUNDARY.encode() + b"--\r\n"):
        problems.append("the body ends with a closing delimiter")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    if not message.is_multipart():
        problems.append("the body is no multipart message")
        return {}
    fields = {}
    parts = list(message.iter_parts())
    # Without a closing delimiter the last boundary line opens one more, empty part.
    if parts and not parts[-1].keys() and not parts[-1].get_payload():
        parts.pop()
    for part in parts:
        disposition = part.get("Content-Disposition", "")
        params = dict(part.get_params(header="content-disposition") or [])
        key = params.get("name") or params.get("filename")
        if not key:
            problems.append("a part without a name: %r" % disposition)
            continue
        payload = part.get_payload(decode=True) or b""
        fields[key] = {"bytes": len(payload), "type": part.get_content_type(),
                       "file": "filename" in params, "text": payload.decode("utf-8", "replace")}
    return fields


class Facebook(standin.Handler):
    def send_html(self, page):
        self.answer(200, page.encode("utf-8"), "text/html; charset=utf-8",
                    [("Set-Cookie", "datr=dialog-cookie; Path=/")])

    def check_call(self, query, problems):
        for key, wanted in (("format", "json"), ("sdk", "ios"), ("sdk_version", "2")):
            if query.get(key) != wanted:
                problems.append("%s is %r" % (key, query.get(key)))

    def check_token(self, query, problems):
        if query.get("access_token") != TOKEN:
            problems.append("access_token is %r" % query.get("access_token"))

    def handle_any(self):
        body = self.read_body()
        parts = urlsplit(self.path)
        query = dict(parse_qsl(parts.query, keep_blank_values=True))
        problems = []
        more = {"query": query}
        if self.headers.get("User-Agent") not in (None, "FacebookConnect") and not parts.path.startswith("/dialog/"):
            problems.append("user agent %r" % self.headers.get("User-Agent"))
        if self.command == "POST" and not parts.path.startswith("/dialog/"):
            fields = multipart_fields(self.headers.get("Content-Type", ""), body, problems)
            more["fields"] = fields
            for key, value in query.items():
                if key in fields and fields[key]["text"] != value:
                    problems.append("%s differs between the address and the body" % key)
        options = self.server.options
        path = parts.path

        if path.startswith("/dialog/") and path.endswith("/submit"):
            if dict(parse_qsl(body.decode("utf-8", "replace"))).get("email") != "robin@example.com":
                problems.append("the form arrived without its e-mail")
            self.record(body, problems, **more)
            self.answer(302, b"", extra_headers=[("Location", redirect_for(options.dialog))])
            return
        if path.startswith("/dialog/"):
            action = path[len("/dialog/"):]
            wanted = {"redirect_uri": "fbconnect://success", "display": "touch", "sdk": "2"}
            if action == "oauth":
                wanted.update({"client_id": APP_ID, "type": "user_agent"})
            else:
                wanted["app_id"] = APP_ID
            for key, value in wanted.items():
                if query.get(key) != value:
                    problems.append("dialog %s is %r" % (key, query.get(key)))
            more["cookie"] = self.headers.get("Cookie", "")
            self.record(body, problems, **more)
            self.send_html(PAGE % {"action": action})
            return
        if path == "/favicon.ico":
            self.answer(404)
            return
        if path == "/help":
            self.record(body, problems, **more)
            self.send_html("<html><head><title>Help</title></head><body>Help</body></html>")
            return

        self.check_call(query, problems)
        if path == "/method/stream.publish":
            self.check_token(query, problems)
            try:
                attachment = json.loads(query.get("attachment", ""))
                links = json.loads(query.get("action_links", ""))
                if not isinstance(attachment, dict) or "name" not in attachment or "href" not in attachment:
                    problems.append("attachment without name and href")
                if not isinstance(links, list) or not all(isinstance(l, dict) and "text" in l and "href" in l
                                                          for l in links):
                    problems.append("action links are no list of text and href")
                more["attachment"] = attachment
                more["action_links"] = links
            except ValueError as error:
                problems.append("JSON: %s" % error)
            self.record(body, problems, **more)
            reply = {"id": b'"100001_200002"',
                     "error190": b'{"error_code":190,"error_msg":"Invalid OAuth 2.0 Access Token"}',
                     "error-msg": b'{"error_msg":"Something went wrong"}'}[options.publish]
            self.answer(200, reply, "application/json")
            return
        if path == "/method/auth.expireSession":
            self.record(body, problems, **more)
            self.answer(200, b"true", "application/json")
            return
        if path == "/me":
            self.check_token(query, problems)
            self.record(body, problems, **more)
            reply = {"name": json.dumps({"id": "4", "name": NAME}).encode(),
                     "true": b"true",
                     "false": b"false",
                     "error190": b'{"error_code":190,"error_msg":"Session has expired"}',
                     "notjson": b"<html>not json</html>"}[options.me]
            self.answer(200, reply, "application/json")
            return
        if path.startswith("/upload"):
            # A POST of any fields, for the multipart body's own checks.
            self.record(body, problems, **more)
            self.answer(200, b'{"ok":true}', "application/json")
            return
        problems.append("unknown path %s" % path)
        self.record(body, problems, **more)
        self.answer(404, b'{"error":{"message":"unknown path"}}', "application/json")

    do_GET = do_POST = handle_any


if __name__ == "__main__":
    standin.serve(Facebook, standin.arguments(__doc__, options))
