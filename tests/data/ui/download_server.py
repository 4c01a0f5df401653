#!/usr/bin/python3
# A plain HTTP server on 127.0.0.1 for the URL page's tests. The port goes to FOLDER/port.
#   /data.csv      a small CSV file with its Content-Length
#   /nolength.csv  the same without a length (the body ends when the connection closes)
#   /slow.csv      1 MiB announced, sent in 4 KiB pieces every 50 ms (about 13 s)
#   /silent.csv    takes the request and never answers (for 60 s)
#   anything else  404
import http.server
import os
import sys
import time

folder = sys.argv[1]
DATA = b"id,name\r\n1,Ada\r\n2,Grace\r\n"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def answer(self, body):
        path = self.path.split("?")[0]
        if path == "/data.csv":
            self.send_response(200)
            self.send_header("Content-Length", str(len(DATA)))
            self.end_headers()
            if body:
                self.wfile.write(DATA)
        elif path == "/nolength.csv":
            self.send_response(200)
            self.end_headers()
            if body:
                self.wfile.write(DATA)
        elif path == "/slow.csv":
            size = 1 << 20
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            if body:
                try:
                    for _ in range(size // 4096):
                        self.wfile.write(b"x" * 4095 + b"\n")
                        self.wfile.flush()
                        time.sleep(0.05)
                except (BrokenPipeError, ConnectionResetError):
                    pass
        elif path == "/silent.csv":
            time.sleep(60)
        else:
            self.send_error(404, "File not found")

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(os.path.join(folder, "port.tmp"), "w") as port:
    port.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
