#!/usr/bin/python3
# A stand-in for the maker's version-check service, for the update-check tests: HTTPS on
# 127.0.0.1 with the certificate in FOLDER (cert.pem, key.pem). The port goes to FOLDER/port.
# Every request appends "path<TAB>User-Agent" to FOLDER/requests.txt; the answer is read
# from FOLDER/answer.txt at each request: first line the status, with a reason phrase of its
# own after a space ("sleep" waits 3 s and answers nothing), the rest the body.
import http.server
import os
import ssl
import sys
import time

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(folder, "requests.txt"), "a") as log:
            log.write(self.path + "\t" + self.headers.get("User-Agent", "") + "\n")
        status, body = "200", ""
        try:
            with open(os.path.join(folder, "answer.txt"), newline="") as answer:
                status, _, body = answer.read().partition("\n")
        except FileNotFoundError:
            pass
        if status == "sleep":
            time.sleep(3)
            return
        data = body.encode()
        code, _, reason = status.partition(" ")
        self.send_response(int(code), reason or None)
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
