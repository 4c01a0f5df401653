// The loopback server of the download tests (tests/data/download/http_server.py), started
// once per test program and stopped by its pid: plain http, https with a test CA, and a
// port that never takes a connection.
#pragma once

#include <string>

namespace quarlen::test {

class TDownloadServer {
 public:
  // Starts the server; "" when it answers, else what went wrong. Proxies set in the
  // environment are dropped, so requests go to 127.0.0.1 straight.
  std::string Start();
  void Stop();
  ~TDownloadServer() { Stop(); }

  std::string Base;      // "http://127.0.0.1:port"
  std::string TlsBase;   // "https://127.0.0.1:port"; "" when openssl made no certificate
  std::string DeadBase;  // "http://127.0.0.1:port" of a port where connecting never ends
  std::string CAFile;    // the test CA that signed the https server's certificate
  std::string Folder;

 private:
  int FPid = 0;
};

}  // namespace quarlen::test
