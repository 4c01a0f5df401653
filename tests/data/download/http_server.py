#!/usr/bin/env python3
"""Loopback HTTP server for the download tests.

Usage: http_server.py PORTFILE. Binds 127.0.0.1 on a free port, and a second one for
HTTPS with a freshly made self-signed certificate (0 when openssl is missing), writes
"port tlsport" to PORTFILE and serves the fixed routes below on both; it ends itself after
120 seconds so a crashed test never leaves it behind.
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading

BODY = bytes((i * 7 + i // 251) % 256 for i in range(300000))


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

    def do_HEAD(self):
        self.route()

    def do_GET(self):
        self.route()

    def route(self):
        head = self.command == "HEAD"
        path = self.path
        if path == "/data.bin":
            self.reply(200, BODY)
        elif path == "/redirect":
            self.reply(302, b"moved to /data.bin", headers=[("Location", "/data.bin")])
        elif path == "/redirect-file":
            self.reply(302, b"", headers=[("Location", "file:///etc/hostname")])
        elif path == "/nolength":
            self.reply(200, BODY[:5000], length=None)
        elif path == "/missing":
            self.reply(404, b"not here")
        elif path == "/head405":
            self.reply(405 if head else 200, b"data")
        elif path == "/getfails":
            self.reply(200 if head else 404, b"error page")
        elif path == "/shorter":
            self.reply(200, b"x" * 5000 if head else b"0123456789")
        elif path == "/broken":
            # Announces the whole body, sends a part and closes the connection.
            self.send_response(200)
            self.send_header("Content-Length", str(len(BODY)))
            self.end_headers()
            if not head:
                self.wfile.write(BODY[:1000])
                self.wfile.flush()
                self.close_connection = True
        elif path == "/auth":
            # Basic authentication as user "reader", password "s3cret".
            if self.headers.get("Authorization") == "Basic cmVhZGVyOnMzY3JldA==":
                self.reply(200, b"members only")
            else:
                self.reply(401, b"", headers=[("WWW-Authenticate", 'Basic realm="x"')])
        elif path == "/agent":
            self.reply(200, self.headers.get("User-Agent", "<none>").encode())
        else:
            self.reply(404, b"")


def start_tls_server(folder):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    made = subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                           "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if made.returncode != 0:
        return 0
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Timer(120, server.shutdown).start()
    return server.server_address[1]


def main():
    port_file = sys.argv[1]
    tls_port = start_tls_server(os.path.dirname(os.path.abspath(port_file)))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Timer(120, server.shutdown).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(f"{server.server_address[1]} {tls_port}")
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
