#!/usr/bin/python3
# A stand-in for the maker's exception-report service, for the report tests: HTTPS on
# 127.0.0.1 with the certificate in FOLDER (cert.pem, key.pem); the port goes to FOLDER/port.
# Every POST is written to FOLDER/request-N.txt as the path, the Content-Type and the body
# (lines 1, 2 and the rest). The status answered is read from FOLDER/status.txt (200 when
# missing).
import http.server
import os
import ssl
import sys

folder = sys.argv[1]
count = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        count[0] += 1
        name = os.path.join(folder, "request-%d.txt" % count[0])
        with open(name + ".tmp", "wb") as out:
            out.write((self.path + "\n" + self.headers.get("Content-Type", "") + "\n").encode() + body)
        os.rename(name + ".tmp", name)
        status = 200
        try:
            with open(os.path.join(folder, "status.txt")) as answer:
                status = int(answer.read().strip())
        except FileNotFoundError:
            pass
        data = b"ok"
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem"))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as port:
    port.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
