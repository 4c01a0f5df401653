// An SSH tunnel for the database framework (libssh): connects and authenticates to an SSH
// server, checks its host key, and forwards a local port on 127.0.0.1 to the database port
// behind the server.
//
// Host keys are never trusted on first use without a person: in batch mode an unknown key is
// refused and logged with the host and its SHA-256 fingerprint; in the GUI the user is asked.
// Accepted keys are kept per host and port in the owner-only folder "ssh" of the per-user
// data folder. A changed key is always refused.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quarlen {

class TSSHConnection {
 public:
  TSSHConnection();
  ~TSSHConnection();
  TSSHConnection(const TSSHConnection&) = delete;
  TSSHConnection& operator=(const TSSHConnection&) = delete;

  std::string HostName;
  int Port = 0;
  std::string UserName;
  std::string AuthenticationKind = "Password";  // any other text: key authentication
  std::string Password;                          // or the key's passphrase
  std::string KeyName;                           // a key file in the key folder, or a path
  int LocalPort = 4217;
  int DestPort = 0;

  // Connects, checks the host key, authenticates and starts forwarding LocalPort (tried
  // three times, one port higher each). Raises Exception with the reason.
  void Connect();
  void Disconnect();
  bool Connected() const { return FWorker.joinable(); }

  // The folder of accepted host keys and of key files ("ssh" in the per-user data folder).
  static std::string KeyStorageFolder();
  // Asks whether an unknown host key may be trusted; by default the user-interface agent's
  // question in the GUI and a refusal in batch mode. Tests replace it.
  static std::function<bool(const std::string& question)> ConfirmUnknownKey;

 private:
  void Forward();
  struct TSession;
  std::unique_ptr<TSession> FSession;
  int FListener = -1;
  std::atomic<bool> FStop{false};
  std::thread FWorker;
};

}  // namespace quarlen
