// SSH tunnel over libssh: host-key check, authentication and one forwarding thread that
// owns the session while the tunnel is up.
#include "writers/USSHConnection.h"

#include <arpa/inet.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "app/UAppGlobals.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/UUIAgent.h"

namespace quarlen {

// Owns the libssh session. Connect keeps it in a unique_ptr until every check passes, so a throw
// on the way disconnects and frees it.
struct TSSHConnection::TSession {
  ssh_session Session = nullptr;
  ~TSession() {
    if (Session) {
      ssh_disconnect(Session);
      ssh_free(Session);
    }
  }
};

// By default it answers no when no GUI or UI agent is running, so an unknown host key is refused
// when no one can be asked. It is a replaceable function object.
std::function<bool(const std::string&)> TSSHConnection::ConfirmUnknownKey = [](const std::string& question) {
  if (!GUIRunning || !GlobalUIAgent) return false;
  return GlobalUIAgent->Confirm(question);
};

std::string TSSHConnection::KeyStorageFolder() {
  std::string folder = GetAppDataFolder("Quarlen") + "ssh/";
  // mkdir fails without harm when the folder exists; chmod then sets 0700 on a new or an old
  // folder.
  mkdir(folder.c_str(), 0700);
  chmod(folder.c_str(), 0700);
  return folder;
}

TSSHConnection::TSSHConnection() = default;

TSSHConnection::~TSSHConnection() { Disconnect(); }

namespace {

std::string SessionError(ssh_session session) { return ssh_get_error(session); }

// Frees the key when the scope ends, throws included.
struct TKey {
  ssh_key Key = nullptr;
  ~TKey() { ssh_key_free(Key); }
};

// The key's size in bits: fixed for the curves, the modulus length for RSA.
int KeyBits(ssh_key key) {
  switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519: return 256;
    case SSH_KEYTYPE_ECDSA_P256: return 256;
    case SSH_KEYTYPE_ECDSA_P384: return 384;
    case SSH_KEYTYPE_ECDSA_P521: return 521;
    case SSH_KEYTYPE_RSA: {
      // Public blob (base64): string "ssh-rsa", mpint e, mpint n.
      char* base64 = nullptr;
      // The base64 text is decoded by hand. Then the type name and the exponent are skipped, and
      // the length of the modulus field is read.
      if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) return 0;
      std::string p;
      unsigned value = 0;
      int count = 0;
      for (const char* c = base64; *c; ++c) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, *c);
        if (!at || *c == '=') break;
        value = (value << 6) | static_cast<unsigned>(at - digits);
        // Each character adds 6 bits; once 8 or more are pending, the top 8 become a byte.
        if ((count += 6) >= 8) p += static_cast<char>((value >> (count -= 8)) & 0xFF);
      }
      ssh_string_free_char(base64);
      size_t at = 0;
      // Reads a 4-byte big-endian length. It is false when the length or its field would run past
      // the blob.
      auto skip = [&](size_t& length) {
        if (at + 4 > p.size()) return false;
        length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(p[at + i]);
        at += 4;
        return at + length <= p.size();
      };
      size_t length = 0;
      if (!skip(length)) return 0;
      at += length;
      if (!skip(length)) return 0;
      at += length;
      if (!skip(length)) return 0;
      while (length > 0 && p[at] == 0) ++at, --length;
      if (length == 0) return 0;
      int bits = static_cast<int>(length * 8);
      // Takes off the leading zero bits of the top byte. For example, 257 bytes with a leading
      // 0x00 leave 256 bytes, or 2048 bits. A top byte of 0xC3 keeps 2048, and 0x7F gives 2047.
      for (unsigned char top = static_cast<unsigned char>(p[at]); !(top & 0x80); top = static_cast<unsigned char>(top << 1)) --bits;
      return bits;
    }
    default: return 0;
  }
}

}  // namespace

void TSSHConnection::Connect() {
  // A tunnel already up is stopped first.
  Disconnect();
  auto session = std::make_unique<TSession>();
  session->Session = ssh_new();
  if (!session->Session) throw Exception("Can not create an SSH session.");
  ssh_session s = session->Session;
  const std::string knownHosts = KeyStorageFolder() + "known_hosts";
  // Fifteen seconds for libssh; a port of zero or less becomes 22.
  long timeout = 15;
  unsigned int port = static_cast<unsigned int>(Port > 0 ? Port : 22);
  ssh_options_set(s, SSH_OPTIONS_HOST, HostName.c_str());
  ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s, SSH_OPTIONS_USER, UserName.c_str());
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
  // Only this program's known_hosts file and the options set here count. No global host list is
  // used, and no SSH config file is read.
  ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  int no = 0;
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
  if (ssh_connect(s) != SSH_OK) throw Exception("SSH connect to " + HostName + " failed: " + SessionError(s));

  // The server's key against the keys accepted before.
  TKey serverKey;
  if (ssh_get_server_publickey(s, &serverKey.Key) != SSH_OK) throw Exception("SSH: no host key from " + HostName);
  unsigned char* hash = nullptr;
  size_t hashLength = 0;
  ssh_get_publickey_hash(serverKey.Key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength);
  char* fingerprintText = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
  // An empty fingerprint when libssh gives none.
  std::string fingerprint = fingerprintText ? fingerprintText : "";
  ssh_string_free_char(fingerprintText);
  ssh_clean_pubkey_hash(&hash);
  const std::string where = HostName + ":" + std::to_string(port);
  // A known key goes on and an unknown one is put to the user. Any other result is logged and
  // refused, a changed key among them.
  switch (ssh_session_is_known_server(s)) {
    case SSH_KNOWN_HOSTS_OK:
      break;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND: {
      std::string question = "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
                             fingerprint + ".\r\nKey length: " + std::to_string(KeyBits(serverKey.Key)) +
                             " bits.\r\nAre you sure you want to continue connecting?";
      if (!ConfirmUnknownKey(question)) {
        std::string message = "The SSH host key of " + where + " is not known (" + fingerprint + "); connection refused.";
        TLog::GlobalLogger()->Error(message);
        throw Exception(message);
      }
      if (ssh_session_update_known_hosts(s) != SSH_OK) throw Exception("Can not store the SSH host key: " + SessionError(s));
      // The stored host list is made readable by the owner only.
      chmod(knownHosts.c_str(), 0600);
      break;
    }
    default: {
      std::string message = "The SSH host key of " + where + " has changed (" + fingerprint + "); connection refused.";
      TLog::GlobalLogger()->Error(message);
      throw Exception(message);
    }
  }

  int auth = SSH_AUTH_ERROR;
  // Only the exact text "Password" selects password log-on; any other kind uses a key file.
  if (AuthenticationKind == "Password") {
    auth = ssh_userauth_password(s, nullptr, Password.c_str());
  } else {
    // A bare key name is looked up in the key folder. The password doubles as the key's
    // passphrase, and an empty one means none.
    std::string path = KeyName.find('/') == std::string::npos ? KeyStorageFolder() + KeyName : KeyName;
    TKey key;
    if (ssh_pki_import_privkey_file(path.c_str(), Password.empty() ? nullptr : Password.c_str(), nullptr, nullptr,
                                    &key.Key) != SSH_OK)
      throw Exception("Can not read the SSH key " + path);
    auth = ssh_userauth_publickey(s, nullptr, key.Key);
  }
  if (auth != SSH_AUTH_SUCCESS) throw Exception("SSH authentication of " + UserName + " at " + where + " failed.");

  // The local end of the tunnel listens on the loopback address only.
  int listener = -1;
  // Up to three ports are tried, with LocalPort raised after each failure, so afterwards it holds
  // the bound port. For example, 5000 busy and 5001 free binds 5001.
  for (int attempt = 0; attempt < 3 && listener < 0; ++attempt) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(LocalPort));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 8) == 0) {
      listener = fd;
    } else {
      close(fd);
      ++LocalPort;
    }
  }
  if (listener < 0) throw Exception("Can not use SSH tunneling: bind listen port error.");
  // The listener and the session are kept only now, after every check. FStop is cleared before the
  // thread starts reading it.
  FListener = listener;
  FSession = std::move(session);
  FStop = false;
  FWorker = std::thread([this] { Forward(); });
}

// The worker must be joined before the session is freed, because it uses the session until it
// stops. Calling this again does nothing more; Connect and the destructor both call it.
void TSSHConnection::Disconnect() {
  FStop = true;
  if (FWorker.joinable()) FWorker.join();
  if (FListener >= 0) close(FListener);
  FListener = -1;
  FSession.reset();
}

// Moves bytes between each accepted local connection and its forwarded channel until the
// tunnel is closed. The only user of the session while it runs.
void TSSHConnection::Forward() {
  struct TLink {
    int Socket;
    ssh_channel Channel;
  };
  std::vector<TLink> links;
  // From here until Disconnect joins, this thread is the only one that uses the session.
  ssh_session s = FSession->Session;
  char buffer[16384];
  auto closeLink = [](TLink& link) {
    close(link.Socket);
    ssh_channel_send_eof(link.Channel);
    ssh_channel_close(link.Channel);
    ssh_channel_free(link.Channel);
    link.Socket = -1;
  };
  while (!FStop) {
    // fds[0] is the listener and fds[i + 1] belongs to links[i].
    std::vector<pollfd> fds{{FListener, POLLIN, 0}};
    for (auto& link : links) fds.push_back({link.Socket, POLLIN, 0});
    // A 10 ms wait keeps FStop checked often. Channels are not polled, so each one is read without
    // blocking on every round.
    poll(fds.data(), fds.size(), 10);
    // Only the links that were polled; a link accepted below waits for the next round.
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      TLink& link = links[i];
      bool done = false;
      if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = read(link.Socket, buffer, sizeof(buffer));
        // End of file, a read error or a short channel write ends the link.
        if (n <= 0 || ssh_channel_write(link.Channel, buffer, static_cast<uint32_t>(n)) != n) done = true;
      }
      // Drains the channel until it has nothing more, writing it all to the socket.
      while (!done) {
        int n = ssh_channel_read_nonblocking(link.Channel, buffer, sizeof(buffer), 0);
        if (n < 0) done = true;
        if (n <= 0) break;
        for (int written = 0; written < n && !done;) {
          ssize_t w = write(link.Socket, buffer + written, static_cast<size_t>(n - written));
          if (w <= 0) done = true;
          else written += static_cast<int>(w);
        }
      }
      if (!done && ssh_channel_is_eof(link.Channel)) done = true;
      // Closing marks the socket -1; erase_if drops the link after the loop, so indices stay
      // matched with fds while it runs.
      if (done) closeLink(link);
    }
    std::erase_if(links, [](const TLink& link) { return link.Socket < 0; });
    if (fds[0].revents & POLLIN) {
      int client = accept(FListener, nullptr, nullptr);
      if (client >= 0) {
        ssh_channel channel = ssh_channel_new(s);
        // The server connects to HostName:DestPort, named with the loopback address and LocalPort
        // as origin.
        if (channel && ssh_channel_open_forward(channel, HostName.c_str(), DestPort,
                                                "127.0.0.1", LocalPort) == SSH_OK) {
          links.push_back({client, channel});
        } else {
          LogDebug("SSH forward failed: " + SessionError(s));
          if (channel) ssh_channel_free(channel);
          close(client);
        }
      }
    }
  }
  // On stop, every open link's socket and channel are closed.
  for (auto& link : links) closeLink(link);
}

}  // namespace quarlen
