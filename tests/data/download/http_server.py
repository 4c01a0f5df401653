#!/usr/bin/env python3
"""Loopback HTTP server for the download tests.

The trickling routes send a little every TRICKLE seconds: tests that use them shorten
IdleTimeout and raise MinRate so that they are given up within a second or two.

Usage: http_server.py PORTFILE [SECONDS]. Binds 127.0.0.1 on a free port, and a second one
for HTTPS with a certificate for 127.0.0.1 signed by a test CA made afresh in PORTFILE's
folder (ca.pem; 0 when openssl is missing), and a third port that takes no connection
(its queue is full, so connecting waits); writes "port tlsport deadport" to PORTFILE and
serves the fixed routes below on both (each request of /counted/NAME is noted in requests.txt
in that folder); it ends itself after SECONDS (120) so a crashed test never leaves it behind,
and so does every response that would otherwise never end.
"""
import base64
import gzip
import http.server
import os
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import zlib

PORTS = {}
REQUESTS = [None]  # the file that notes the requests of /counted/..., beside PORTFILE
LIFETIME = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0
LOGINS = {"/auth": (b"reader:s3cret", b"members only"), "/auth-odd": (b"odd:p/w#?@x", b"odd members only")}
GZIP_BIG = gzip.compress(b"z" * (4 << 20))
CSV = b"id,name\n" + b"".join(b"%d,name %d\n" % (i, i) for i in range(1, 2001))

BODY = bytes((i * 7 + i // 251) % 256 for i in range(300000))
TRICKLE = 0.3
HEAD_REFUSED_CSV = b"id,name\n1,head refused\n"
LENGTHS = {"/two-lengths": [b"23", b"42"], "/hex-length": [b"0x17"],
           "/same-lengths": [b"23", b"023, 23"], "/negative-length": [b"-1"], "/empty-length": [b""],
           "/huge-length": [b"99999999999999999999"], "/long-length": [b"9" * 300]}
# Reasons of a status line: 20,000 "clear the screen", and characters that turn the direction
# of text or break its line ("501 Not Implemented" would read "501 Not.detnemelpmI").
REASONS = {"/long-reason": b"404 " + b"\x1b[2J" * 20000,
           "/bidi-reason": "501 Not\u202eImplemented \u2066x\u2069 \u2028end".encode()}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", length=True, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length is True:
            self.send_header("Content-Length", str(len(body)))
        elif length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def part_of_body(self, head):
        """Announces the whole body and sends its first 1000 bytes."""
        self.send_response(200)
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        if not head:
            self.wfile.write(BODY[:1000])
            self.wfile.flush()

    def raw(self, data):
        """Writes bytes as they stand; False once the client has gone."""
        try:
            self.wfile.write(data)
            self.wfile.flush()
            return True
        except OSError:
            return False

    def trickle(self, start, piece):
        """Sends `start`, then `piece` every TRICKLE seconds until the client gives up."""
        self.close_connection = True
        if not self.raw(start):
            return
        for _ in range(int(LIFETIME / TRICKLE)):
            time.sleep(TRICKLE)
            if not self.raw(piece):
                return

    def trickle_bytes(self, data):
        """Sends `data` one byte every TRICKLE seconds, until the client gives up."""
        self.close_connection = True
        for i in range(len(data)):
            if i:
                time.sleep(TRICKLE)
            if not self.raw(data[i:i + 1]):
                return

    def unanswered_head(self, how):
        """Leaves a HEAD without an answer: closed, reset, or silent."""
        self.close_connection = True
        if how == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
        elif how == "silent":
            time.sleep(LIFETIME)

    def do_HEAD(self):
        self.route()

    def do_GET(self):
        self.route()

    def route(self):
        head = self.command == "HEAD"
        path = self.path.split("?")[0]
        if path == "/data.bin":
            self.reply(200, BODY)
        elif path == "/":
            self.reply(200, HEAD_REFUSED_CSV)
        elif path.startswith("/head-") and path[6:] in ("close", "reset", "silent"):
            # GET serves the data; HEAD gets no answer.
            if head:
                self.unanswered_head(path[6:])
            else:
                self.reply(200, HEAD_REFUSED_CSV)
        elif path == "/evil-status":
            # A reason that would clear the terminal, colour it, and overwrite the line.
            self.close_connection = True
            self.raw(b"HTTP/1.1 404 \x1b[2J\x1b[31mNot\rFAKE\x07 \xc2\x9b0m Found\r\nContent-Length: 0\r\n\r\n")
        elif path in REASONS:
            self.close_connection = True
            self.raw(b"HTTP/1.1 " + REASONS[path] + b"\r\nContent-Length: 0\r\n\r\n")
        elif path in LENGTHS or (path.startswith("/head-only/") and path[10:] in LENGTHS):
            # Content-Length headers as written, then 23 bytes of data; under /head-only only
            # the answer to HEAD has them, the answer to GET says 23.
            self.close_connection = True
            values = LENGTHS[path] if path in LENGTHS else LENGTHS[path[10:]] if head else [b"23"]
            lines = b"".join(b"Content-Length: %s\r\n" % value for value in values)
            self.raw(b"HTTP/1.1 200 OK\r\n" + lines + b"\r\n" + (b"" if head else b"id,name\n1,twenty-three\n"))
        elif path == "/redirect":
            self.reply(302, b"moved to /data.bin", headers=[("Location", "/data.bin")])
        elif path.startswith("/redirect-to/"):
            # To the route the rest of the path names.
            self.reply(302, b"", headers=[("Location", path[12:])])
        elif path.startswith("/redirect-abs/"):
            # To the address the rest of the target names ("/redirect-abs/http://127.0.0.1:1/x").
            self.reply(302, b"", headers=[("Location", self.path[14:])])
        elif path.startswith("/redirect-long/"):
            # To the route the rest of the path names, with a query that makes the address
            # 60,000 characters longer.
            self.reply(302, b"", headers=[("Location", path[14:] + "?pad=" + "x" * 60000)])
        elif path == "/redirect-file-long":
            self.reply(302, b"", headers=[("Location", "file:///" + "x" * 60000)])
        elif path == "/redirect-query":
            # To /y.csv, which is missing, with the query asked for.
            self.reply(302, b"", headers=[("Location", "/y.csv?" + self.path.partition("?")[2])])
        elif path == "/close":
            # Takes the request and closes the connection without a word.
            self.close_connection = True
        elif path == "/empty":
            self.reply(200, b"")
        elif path == "/empty-close":
            # No length, and the connection closes at once: no data at all.
            self.reply(200, b"", length=None)
        elif path == "/redirect-file":
            self.reply(302, b"", headers=[("Location", "file:///etc/hostname")])
        elif path == "/nolength":
            self.reply(200, BODY[:5000], length=None)
        elif path == "/missing":
            self.reply(404, b"not here")
        elif path == "/head405":
            self.reply(405 if head else 200, b"data")
        elif path.startswith("/headstatus/"):
            # HEAD answers with the status the path names; GET serves the data.
            self.reply(int(path[12:]) if head else 200, HEAD_REFUSED_CSV)
        elif path == "/head405-huge":
            # HEAD refused, GET announces far more than it may bring.
            self.reply(405 if head else 200, b"x" * 1000, length=10000000000)
        elif path == "/fake-length":
            # The true length beside headers whose names contain "Content-Length".
            self.reply(200, BODY[:2048], headers=[("X-Original-Content-Length", "10000000000"),
                                                  ("Content-Length-Hint", "10000000000")])
        elif path == "/lower-length":
            self.reply(200, BODY[:300], length=None, headers=[("content-length", "300")])
        elif path.startswith("/echo") or "@" in path:
            # The request line's target as the server got it.
            self.reply(200, self.path.encode())
        elif path == "/trickle-body":
            if head:
                self.reply(200, length=100000)
            else:
                self.trickle(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", b"x")
        elif path == "/trickle-headers":
            self.trickle(b"HTTP/1.1 200 OK\r\n", b"X-Slow: 1\r\n")
        elif path == "/trickle-status":
            self.trickle_bytes(b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndata")
        elif path == "/trickle-interim":
            self.trickle(b"", b"HTTP/1.1 102 Processing\r\n\r\n")
        elif path == "/half":
            # Half a status line, then silence. It comes a moment after the request, as from a
            # server across a network: on loopback an instant answer may be taken in by the
            # client together with its request, before a look at the connection could see it.
            self.close_connection = True
            time.sleep(0.2)
            self.raw(b"HTTP/1.1 20")
            time.sleep(LIFETIME)
        elif path == "/partial-headers":
            # 26 bytes of headers, then silence.
            self.close_connection = True
            self.raw(b"HTTP/1.1 200 OK\r\nX-A: b\r\n")
            time.sleep(LIFETIME)
        elif path == "/big-headers":
            lines = b"".join(b"X-Line-%d: %s\r\n" % (i, b"h" * 1000) for i in range(150))
            self.close_connection = True
            self.raw(b"HTTP/1.1 200 OK\r\n" + lines + b"Content-Length: 2\r\n\r\nok")
        elif path == "/big-header-line":
            self.close_connection = True
            self.raw(b"HTTP/1.1 200 OK\r\nX-Big: " + b"h" * (200 * 1024) + b"\r\nContent-Length: 2\r\n\r\nok")
        elif path == "/reset":
            # Announces the whole body, sends a part and resets the connection.
            self.part_of_body(head)
            if not head:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
        elif path == "/getfails":
            self.reply(200 if head else 404, b"error page")
        elif path == "/shorter":
            self.reply(200, b"x" * 5000 if head else b"0123456789")
        elif path == "/broken":
            # Announces the whole body, sends a part and closes the connection.
            self.part_of_body(head)
            self.close_connection = True
        elif path in LOGINS:
            # Basic authentication: "reader" with "s3cret"; "odd" with "p/w#?@x", which an
            # address holds unencoded.
            login, body = LOGINS[path]
            if self.headers.get("Authorization") == "Basic " + base64.b64encode(login).decode():
                self.reply(200, body)
            else:
                self.reply(401, b"", headers=[("WWW-Authenticate", 'Basic realm="x"')])
        elif path == "/agent":
            self.reply(200, self.headers.get("User-Agent", "<none>").encode())
        elif path == "/silent":
            # Takes the request and never answers.
            time.sleep(LIFETIME)
        elif path == "/stall":
            # Announces the whole body, sends a part, then sends nothing more.
            self.part_of_body(head)
            if not head:
                time.sleep(LIFETIME)
        elif path == "/endless":
            # A body without a length that never ends (until the client gives up).
            self.send_response(200)
            self.end_headers()
            if not head:
                chunk = b"x" * 65535 + b"\n"
                ends = time.monotonic() + LIFETIME
                try:
                    while time.monotonic() < ends:
                        self.wfile.write(chunk)
                except OSError:
                    pass
        elif path == "/huge-announce":
            # Announces 2,000,000,000 bytes and trickles the first ones.
            self.send_response(200)
            self.send_header("Content-Length", "2000000000")
            self.end_headers()
            if not head:
                try:
                    for _ in range(int(LIFETIME * 10)):
                        self.wfile.write(b"y" * 1000)
                        self.wfile.flush()
                        time.sleep(0.1)
                except OSError:
                    pass
        elif path in ("/gzip", "/deflate"):
            body = gzip.compress(CSV) if path == "/gzip" else zlib.compress(CSV)
            self.reply(200, body, headers=[("Content-Encoding", path[1:])])
        elif path == "/gzip-big":
            # 4 KiB on the wire, 4 MiB decoded.
            self.reply(200, GZIP_BIG, headers=[("Content-Encoding", "gzip")])
        elif path == "/redirect-gzip":
            self.reply(302, b"", headers=[("Location", "/gzip")])
        elif path == "/to-http":
            self.reply(302, b"", headers=[("Location", "http://127.0.0.1:%d/data.bin" % PORTS["http"])])
        elif path == "/to-https":
            self.reply(302, b"", headers=[("Location", "https://127.0.0.1:%d/data.bin" % PORTS["https"])])
        elif path.startswith("/counted/"):
            # Each request is noted, so that a test can tell that none came.
            with open(REQUESTS[0], "a") as f:
                f.write("%s %s\n" % (self.command, path))
            self.reply(200, CSV)
        else:
            self.reply(404, b"")


def make_certificates(folder):
    """A test CA (ca.pem) and a certificate for 127.0.0.1 that it signed (cert.pem)."""
    path = lambda name: os.path.join(folder, name)
    with open(path("ext.cnf"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    steps = [
        ["openssl", "req", "-x509"] + ec + ["-days", "1", "-subj", "/CN=Quarlen Test CA", "-keyout", path("ca.key"),
                                            "-out", path("ca.pem")],
        ["openssl", "req"] + ec + ["-subj", "/CN=127.0.0.1", "-keyout", path("key.pem"), "-out", path("cert.csr")],
        ["openssl", "x509", "-req", "-in", path("cert.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
         "-CAcreateserial", "-days", "1", "-extfile", path("ext.cnf"), "-out", path("cert.pem")],
    ]
    for step in steps:
        if subprocess.run(step, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            return None
    return path("key.pem"), path("cert.pem")


def start_dead_port():
    """A port whose accept queue is full: a new connection waits for ever."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    waiting = []
    for _ in range(3):
        client = socket.socket()
        client.setblocking(False)
        try:
            client.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        waiting.append(client)
    time.sleep(0.2)
    return port, (listener, waiting)


def start_tls_server(folder):
    made = make_certificates(folder)
    if not made:
        return 0
    key, cert = made
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # TLS 1.3 with session tickets, as nginx, Apache and Python serve by default: the tickets
    # reach the client after the handshake, before any answer.
    context.minimum_version = ssl.TLSVersion.TLSv1_3
    context.num_tickets = 2
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Timer(LIFETIME, server.shutdown).start()
    return server.server_address[1]


def main():
    port_file = sys.argv[1]
    REQUESTS[0] = os.path.join(os.path.dirname(os.path.abspath(port_file)), "requests.txt")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    PORTS["http"] = server.server_address[1]
    tls_port = start_tls_server(os.path.dirname(os.path.abspath(port_file)))
    PORTS["https"] = tls_port
    dead_port, kept = start_dead_port()
    threading.Timer(LIFETIME, server.shutdown).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(f"{server.server_address[1]} {tls_port} {dead_port}")
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
