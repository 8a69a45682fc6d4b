#!/usr/bin/env python3
"""Loopback stand-in for the beta-testing service, for the SDK's tests.

Serves the handshake ("tokens.json"), event batches ("sessions.json") and answer batches
("answers.json") under "/<team digest>/framedeck/1.0/", on one TLS port and one plain port, the
crash reports the SDK posts over a plain socket ("/framedeck/1.0/sessions.json" with the digest
in the host name, bare line feeds, the report followed by 0a 00; logged as endpoint "crash"), and
a few fixed test paths under "/test/" for the HTTP client's edge cases. It checks what it receives by
its own means (JSON with the standard library, MessagePack with the small decoder below, written
from the public format description) and appends one JSON line per request to the log file.

Knobs: a JSON file read again at every request. Keys: "valid" (true, false, "absent" or any
non-number), "send_logs", "send_crashes", "send_checkpoints", "upgrade" (a dictionary merged into
the reply), "questions", "previous_answers", "<endpoint>_status" (an HTTP status to answer with),
"<endpoint>_delay" (seconds to wait before answering); <endpoint> is tokens, sessions or answers;
"crash_status" answers crash reports.

Usage: trialframe_service.py --workdir DIR --ready FILE --knobs FILE --log FILE
The ready file receives {"http": port, "https": port, "ca": path of the CA certificate}.
"""

import base64
import argparse
import hashlib
import json
import os
import ssl
import struct
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class MsgPackError(ValueError):
    pass


class MsgPackDecoder:
    """Decodes one MessagePack value; raw/str values become text when they are UTF-8, else
    {"$hex": their bytes in hexadecimal}."""

    def __init__(self, data, repeated_keys=False):
        self.data = data
        self.at = 0
        # Crash reports name threads by their names, which need not differ: a repeated key is
        # then kept as "<key> (<n>)" instead of refused.
        self.repeated_keys = repeated_keys

    def take(self, n):
        if self.at + n > len(self.data):
            raise MsgPackError("truncated at byte %d" % self.at)
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def uint(self, n):
        return int.from_bytes(self.take(n), "big")

    def sint(self, n):
        return int.from_bytes(self.take(n), "big", signed=True)

    def raw(self, n):
        piece = self.take(n)
        try:
            return piece.decode("utf-8")
        except UnicodeDecodeError:
            return {"$hex": piece.hex()}

    def array(self, n):
        return [self.value() for _ in range(n)]

    def map(self, n):
        result = {}
        for _ in range(n):
            key = self.value()
            if not isinstance(key, str):
                raise MsgPackError("map key is not text: %r" % (key,))
            if key in result:
                if not self.repeated_keys:
                    raise MsgPackError("map key repeated: %s" % key)
                n = 2
                while "%s (%d)" % (key, n) in result:
                    n += 1
                key = "%s (%d)" % (key, n)
            result[key] = self.value()
        return result

    def value(self):
        b = self.uint(1)
        if b <= 0x7F:
            return b
        if b >= 0xE0:
            return b - 0x100
        if 0x80 <= b <= 0x8F:
            return self.map(b & 0x0F)
        if 0x90 <= b <= 0x9F:
            return self.array(b & 0x0F)
        if 0xA0 <= b <= 0xBF:
            return self.raw(b & 0x1F)
        simple = {0xC0: None, 0xC2: False, 0xC3: True}
        if b in simple:
            return simple[b]
        if b == 0xCA:
            return struct.unpack(">f", self.take(4))[0]
        if b == 0xCB:
            return struct.unpack(">d", self.take(8))[0]
        unsigned = {0xCC: 1, 0xCD: 2, 0xCE: 4, 0xCF: 8}
        if b in unsigned:
            return self.uint(unsigned[b])
        signed = {0xD0: 1, 0xD1: 2, 0xD2: 4, 0xD3: 8}
        if b in signed:
            return self.sint(signed[b])
        sized = {0xD9: (1, self.raw), 0xDA: (2, self.raw), 0xDB: (4, self.raw),
                 0xC4: (1, self.raw), 0xC5: (2, self.raw), 0xC6: (4, self.raw),
                 0xDC: (2, self.array), 0xDD: (4, self.array),
                 0xDE: (2, self.map), 0xDF: (4, self.map)}
        if b in sized:
            width, read = sized[b]
            return read(self.uint(width))
        raise MsgPackError("unknown type byte 0x%02x at %d" % (b, self.at - 1))

    def whole(self):
        result = self.value()
        if self.at != len(self.data):
            raise MsgPackError("%d bytes after the value" % (len(self.data) - self.at))
        return result


ENDPOINTS = {"tokens.json": "tokens", "sessions.json": "sessions", "answers.json": "answers"}


class Service:
    def __init__(self, knobs_path, log_path):
        self.knobs_path = knobs_path
        self.log_path = log_path
        self.lock = threading.Lock()

    def knobs(self):
        try:
            with open(self.knobs_path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def record(self, entry):
        with self.lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None  # set by main

    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def answer(self, status, payload=b"", content_type="application/json", headers=()):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        self.dispatch(b"")

    def do_POST(self):
        self.dispatch(self.body())

    def dispatch(self, body):
        if self.path.startswith("/test/"):
            return self.test_path(body)
        parts = self.path.strip("/").split("/")
        entry = {"method": self.command, "path": self.path, "checks": [],
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        if parts == ["framedeck", "1.0", "sessions.json"]:
            return self.crash_report(body, entry)
        endpoint = ENDPOINTS.get(parts[-1]) if len(parts) == 4 and parts[1:3] == ["framedeck", "1.0"] else None
        if endpoint is None:
            entry["checks"].append("unknown path")
            self.service.record(entry)
            return self.answer(404, b"{}")
        entry["endpoint"] = endpoint
        entry["digest"] = parts[0]
        knobs = self.service.knobs()
        time.sleep(float(knobs.get(endpoint + "_delay", 0)))
        if self.command != "POST":
            entry["checks"].append("method is not POST")
        if str(len(body)) != self.headers.get("Content-Length"):
            entry["checks"].append("Content-Length does not match the body")
        reply = self.tokens(body, entry, knobs) if endpoint == "tokens" else self.batch(body, entry, endpoint)
        self.service.record(entry)
        status = int(knobs.get(endpoint + "_status", 200))
        self.answer(status, json.dumps(reply).encode() if status == 200 else b"refused")

    def tokens(self, body, entry, knobs):
        if self.headers.get("Content-Type") != "application/json":
            entry["checks"].append("Content-Type is not application/json")
        try:
            request = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as e:
            entry["checks"].append("body is not JSON: %s" % e)
            return {}
        entry["body"] = request
        if not isinstance(request, dict):
            entry["checks"].append("body is not an object")
            return {}
        token = request.get("team_token")
        if not isinstance(token, str):
            entry["checks"].append("team_token is not text")
        elif hashlib.sha1(token.encode()).hexdigest() != entry["digest"]:
            entry["checks"].append("the path's digest is not the SHA-1 of team_token")
        for key in ("device_info", "bundle_info"):
            if not isinstance(request.get(key), dict):
                entry["checks"].append("%s is not an object" % key)
        reply = {"look_and_feel_sha1": "0" * 40}
        valid = knobs.get("valid", True)
        if valid != "absent":
            reply["valid"] = valid
        for key in ("send_logs", "send_crashes", "send_checkpoints", "questions", "previous_answers"):
            if key in knobs:
                reply[key] = knobs[key]
        reply.update(knobs.get("upgrade", {}))
        return reply

    def batch(self, body, entry, endpoint):
        if "Content-Type" in self.headers:
            entry["checks"].append("a content type was sent: %s" % self.headers["Content-Type"])
        try:
            batch = MsgPackDecoder(body).whole()
        except MsgPackError as e:
            entry["checks"].append("body is not MessagePack: %s" % e)
            return {}
        entry["body"] = batch
        records = "events" if endpoint == "sessions" else "answers"
        expected = {"bundle_info", "device_info", "sdk_version", records}
        if not isinstance(batch, dict) or set(batch) != expected:
            entry["checks"].append("the batch is not the map of %s" % sorted(expected))
        elif not isinstance(batch[records], list):
            entry["checks"].append("%s is not a list" % records)
        return {}

    CRASH_EVENT_KEYS = ["type", "session_id", "timestamp", "duration", "stacktrace", "crashtype"]

    def crash_report(self, body, entry):
        entry["endpoint"] = "crash"
        if self.command != "POST":
            entry["checks"].append("method is not POST")
        if not self.raw_requestline.endswith(b"\n") or self.raw_requestline.endswith(b"\r\n"):
            entry["checks"].append("the request line does not end with a bare line feed")
        host = self.headers.get("Host", "")
        digest, _, rest = host.partition(".")
        entry["digest"] = digest
        if rest != "api.trialframe.net" or len(digest) != 40:
            entry["checks"].append("the host is not <digest>.api.trialframe.net: %s" % host)
        if str(len(body)) != self.headers.get("Content-Length"):
            entry["checks"].append("Content-Length does not match the body")
        if not body.endswith(b"\n\x00"):
            entry["checks"].append("the body does not end with 0a 00")
        try:
            report = MsgPackDecoder(body[:-2], repeated_keys=True).whole()
        except MsgPackError as e:
            # A report cut short by a second signal is still posted: logged, not judged.
            entry["cut"] = str(e)
        else:
            entry["body"] = report
            self.check_crash_report(report, entry["checks"])
        self.service.record(entry)
        # The reply ends with CR LF, which tells the SDK's reader it is complete.
        status = int(self.service.knobs().get("crash_status", 200))
        self.close_connection = True
        self.answer(status, b"{}\r\n", headers=[("Connection", "close")])

    def check_crash_report(self, report, checks):
        if not isinstance(report, dict) or list(report) != ["sdk_version", "device_info", "bundle_info", "events"]:
            checks.append("the report is not the map of sdk_version, device_info, bundle_info, events")
            return
        events = report["events"]
        if not isinstance(events, list) or len(events) != 2 or not all(isinstance(e, dict) for e in events):
            checks.append("events is not a list of two maps")
            return
        crash, end = events
        keys = list(crash)
        if len(keys) != 9 or keys[:6] != self.CRASH_EVENT_KEYS or keys[7:] != ["register_state", "image_list"] \
                or crash.get("type") != "crash" or keys[6] != crash.get("crashtype"):
            checks.append("the crash event's keys are not in order: %s" % keys)
        elif not isinstance(crash["stacktrace"], dict) or "primary_thread" not in crash["stacktrace"]:
            checks.append("the stack trace names no primary thread")
        if list(end) != ["type", "duration", "timestamp", "session_id", "log"] or end.get("type") != "session_end":
            checks.append("the second event is not the session end: %s" % list(end))

    def test_path(self, body):
        parts = self.path.strip("/").split("/")[1:]
        self.service.record({"method": self.command, "path": self.path, "checks": [],
                             "headers": {k.lower(): v for k, v in self.headers.items()}, "length": len(body)})
        kind, argument = parts[0], parts[1] if len(parts) > 1 else "0"
        if kind == "status":
            return self.answer(int(argument), b"status " + argument.encode(), "text/plain")
        if kind == "redirect":
            return self.answer(302, b"moved", "text/plain", [("Location", "/test/status/200")])
        if kind == "delay":
            time.sleep(float(argument))
            return self.answer(200, b"late", "text/plain")
        if kind == "announce":
            # Announces and sends that many bytes.
            self.send_response(200)
            self.send_header("Content-Length", argument)
            self.end_headers()
            self.stream(int(argument))
            return None
        if kind == "stream":
            # No length: the body ends when the connection closes.
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.stream(int(argument))
            self.close_connection = True
            return None
        if kind == "auth":
            # Basic authentication in the realm "framedeck": user "tester", password "secret".
            expected = "Basic " + base64.b64encode(b"tester:secret").decode()
            if self.headers.get("Authorization") != expected:
                return self.answer(401, b"who are you", "text/plain",
                                   [("WWW-Authenticate", 'Basic realm="framedeck"')])
            return self.answer(200, b"welcome", "text/plain")
        if kind == "close":
            # Announces 100 bytes, sends 10, hangs up.
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            self.close_connection = True
            return None
        return self.answer(404, b"", "text/plain")

    def stream(self, total):
        chunk = b"y" * 65536
        sent = 0
        try:
            while sent < total:
                piece = chunk[:min(len(chunk), total - sent)]
                self.wfile.write(piece)
                sent += len(piece)
            self.wfile.flush()
        except OSError:
            pass  # the client gave up, as it may


def make_certificates(workdir):
    ca_key, ca = os.path.join(workdir, "ca.key"), os.path.join(workdir, "ca.pem")
    key, csr, cert = (os.path.join(workdir, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(workdir, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    run = lambda *a: subprocess.run(["openssl", *a], check=True, capture_output=True)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
        "-subj", "/CN=Throw-away test CA")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "2",
        "-extfile", ext)
    return ca, cert, key


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    for name in ("--workdir", "--ready", "--knobs", "--log"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    Handler.service = Service(args.knobs, args.log)
    ca, cert, key = make_certificates(args.workdir)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ready = {"http": plain.server_address[1], "https": secure.server_address[1], "ca": ca}
    with open(args.ready + ".tmp", "w") as f:
        json.dump(ready, f)
    os.rename(args.ready + ".tmp", args.ready)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
