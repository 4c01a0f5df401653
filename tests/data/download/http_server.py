#!/usr/bin/env python3
"""Loopback HTTP server for the download tests.

Usage: http_server.py PORTFILE. Binds 127.0.0.1 on a free port, writes the port to
PORTFILE and serves the fixed routes below; it ends itself after 120 seconds so a crashed
test never leaves it behind.
"""
import http.server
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
        elif path == "/agent":
            self.reply(200, self.headers.get("User-Agent", "<none>").encode())
        else:
            self.reply(404, b"")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Timer(120, server.shutdown).start()
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
