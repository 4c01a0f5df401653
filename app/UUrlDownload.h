// Downloads a URL source into a local data file over HTTP or HTTPS (libcurl), reporting
// the percentage written to a progress monitor and keeping the windows responsive.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/USecrets.h"
#include "app/UStreams.h"

namespace quarlen {

class TProgressMonitor;

// The byte stream the download writes through.
class TByteStream {
 public:
  virtual ~TByteStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;  // the new position
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t size) = 0;
  int64_t GetPosition() { return Seek(0, soCurrent); }
};

// A file written through a C stream that it takes over (the download's temporary file).
class TFileByteStream : public TByteStream {
 public:
  // Takes over an open C stream; `fileName` names it in messages.
  TFileByteStream(std::FILE* file, const std::string& fileName) : FFileName(fileName), FFile(file) {}
  ~TFileByteStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  // False, with the system's error number, when buffered bytes cannot be written.
  bool Close(int& error);

 private:
  std::string FFileName;
  FILE* FFile = nullptr;
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

// Wraps a stream and reports, after every read and write, how much of the expected size is
// done (100 when the size is unknown or passed).
class TStreamAdapter : public TByteStream {
 public:
  // Moves to the start of the inner stream. The expected size only scales the progress: an
  // announced length is no reason to grow a file before its bytes have arrived.
  TStreamAdapter(std::unique_ptr<TByteStream> inner, int64_t expectedSize);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override { return Inner->GetSize(); }
  void SetSize(int64_t size) override { Inner->SetSize(size); }
  virtual void DoProgress();

  std::function<void(TStreamAdapter* sender, int64_t percent)> OnProgress;
  int64_t Percent = 0;
  std::unique_ptr<TByteStream> Inner;
  int64_t ExpectedSize = 0;
};

// Section [Download] of config.ini in the per-user folder, read at every download.
struct TDownloadSettings {
  int32_t ConnectTimeout = 30;                   // seconds to make the connection
  int32_t IdleTimeout = 60;                      // seconds a transfer may receive nothing
  // The fewest bytes (headers and interim responses included) a transfer must bring in every
  // IdleTimeout seconds; a slower one is given up, so that every download ends.
  int64_t MinRate = 1024;
  int64_t MaxSize = int64_t(4) << 30;            // bytes a download may bring
  std::string CAFile;                            // certificates (PEM) trusted instead of the system bundle
  static TDownloadSettings Read();
};

// The most bytes of response headers a request takes in (all responses of its redirects and
// interim responses together): as much as the HTTP library takes in one header line.
constexpr int64_t kMaxHeaderBytes = 100 * 1024;

// Free space a download leaves on the target's disk.
constexpr int64_t kDownloadDiskReserve = int64_t(256) << 20;
// The most bytes a download may write: the setting, and never more than the free space
// less kDownloadDiskReserve (`freeSpace` < 0: unknown, only the setting counts).
int64_t DownloadSizeLimit(int64_t maxSize, int64_t freeSpace);

// What curl_global_sslset answers, once libcurl is set up, when asked for OpenSSL: whether it
// is the TLS layer in use (Unknown: a libcurl without the function).
enum class TCurlOpenSslAnswer { Unknown, InUse, NotInUse };

// Whether the TLS layer libcurl runs on is OpenSSL itself, so that the context it hands to
// CURLOPT_SSL_CTX_FUNCTION is an SSL_CTX of the OpenSSL whose functions are called on it.
// libcurl hands over the contexts of wolfSSL, mbedTLS and BearSSL the same way; LibreSSL,
// BoringSSL and AWS-LC share OpenSSL's names but not all of its interface. `sslVersion` is the
// ssl_version text of curl_version_info ("OpenSSL/3.0.2"; with several layers built in, the
// one in use stands without parentheses: "(GnuTLS/3.7.9) OpenSSL/3.0.2").
bool CurlTlsIsOpenSsl(std::string_view sslVersion, TCurlOpenSslAnswer sslSet);

class TFileDownloader {
 public:
  TFileDownloader();
  ~TFileDownloader();
  TFileDownloader(const TFileDownloader&) = delete;
  TFileDownloader& operator=(const TFileDownloader&) = delete;

  void SetProgressMonitor(TProgressMonitor* monitor) { Monitor = monitor; }

  // Fetches `url` (http or https only, read by ParseUrl; the fragment is not sent) into
  // `fileName`. The body goes to a temporary file beside the target, which replaces the
  // target only after a complete transfer with status 200, taking over the read, write and
  // run bits of the target's mode; otherwise the temporary file is deleted and an older
  // target stays as it was (temporary files that a killed run left for the same target are
  // deleted first). A target that is a link stays one: the file it leads to is replaced.
  // A HEAD request sizes the progress first; a server that refuses it, or does not answer
  // it, is asked with GET all the same. Returns true when the file was replaced, false when
  // Stop ended the transfer; raises Exception, naming the address as ShownUrl shows it and
  // the cause, on a refused URL (UrlFormProblem), a local name that is empty or no regular
  // file, or one of the program's own files (IsProgramOwnFile), before anything is fetched;
  // on a status other than 200, a time-out or a transfer slower than MinRate
  // (TDownloadSettings), headers larger than kMaxHeaderBytes, lengths that differ or do not
  // read (named as sent), a body past DownloadSizeLimit, an empty body, a redirect to a
  // refused scheme, or a network, TLS or file failure. Compressed bodies (gzip, deflate) are
  // stored decoded.
  bool Download(const std::string& url, const std::string& fileName);
  // Ends the running transfer; called from the message pump while Download runs.
  void Stop() { Stopped = true; }

  // Lets the user interface handle pending messages, several times a second while a
  // request runs (the only moment Stop can be called), whether or not data arrives; unset
  // means the program's user-interface agent.
  std::function<void()> ProcessMessages;

  void* HttpClient = nullptr;  // the libcurl handle
  TProgressMonitor* Monitor = nullptr;
  int64_t ContentLength = 0;
  double LastPumpTick = 0;
  bool Stopped = false;
  std::string FinalUrl;  // where the last download came from after redirects
  bool Redirected = false;  // the server sent it to another address than the one asked for

  // Callbacks of the HTTP library; public only for the C callback glue.
  size_t OnHeaderLine(const char* data, size_t size);
  size_t OnBody(const char* data, size_t size);
  // A TLS record of application data was read: bytes of the answer arrived.
  void OnTlsApplicationData();

 private:
  // What Transfer returns for a request given up for silence or slowness (FAbortReason).
  static constexpr int kGivenUp = -1;
  std::string ReplacedFile(const std::string& fileName) const;
  // Forgets what the previous request learnt (status, headers, counts, errors).
  void ClearResponse();
  void Request(bool head);
  int Transfer();
  std::string UnansweredHead(int code, long status) const;
  // The library ended the request for a Content-Length it could not read.
  bool LengthRefused() const;
  std::string RefusedLengthText() const;  // the library's words, following "the server "
  // What the server announced in the length the library refused, in words that follow
  // "the server ".
  std::string RefusedLength();
  // Where the library went after redirects; "" when the server did not redirect.
  std::string RedirectTarget() const;
  // "it was redirected to <address>, and " before the words on what the server redirected to
  // did; "" when the server did not redirect.
  std::string RedirectedText() const;
  std::string FailedText() const;  // "The download from <address> failed: "
  // The failure of a write of the data, with the system's reason (an error number).
  std::string NotWrittenText(int error) const;
  [[noreturn]] void RaiseFailure(int code);
  std::string GiveUpReason(int64_t idle, int64_t window, int64_t windowBytes, int64_t elapsed) const;
  // What the address the request went to sent (after its redirects).
  std::string ArrivedText() const;
  std::string HeadersTooLargeText() const;
  // "Could not connect to <address>" and `why`, naming the address a redirect led to and the
  // one asked for.
  std::string NotConnectedText(const std::string& why) const;
  // `length` as the server wrote it, which may be past what int64 holds.
  std::string TooLargeAnnouncementText(const std::string& length) const;
  void OnStreamProgress(int64_t percent);
  void PumpMessages();
  void* FMulti = nullptr;  // the libcurl multi handle that runs each request
  TDownloadSettings FSettings;
  std::string FDefaultCAFile;
  std::string FShownUrl;  // the address as messages name it (ShownUrl)
  std::string FFileName;  // the file the download replaces (the file a link leads to)
  bool FHttps = false;
  std::string FStatusLine;
  std::string FHeaders;   // header lines of the last response, LF-separated
  std::string FLocation;  // the Location header of the last response
  bool FHeadersComplete = false;  // the headers of a final (not interim) response ended
  bool FHeadersOnly = false;      // a request ends with the headers of its final response
  int64_t FHeaderBytes = 0, FBodyBytes = 0;  // what the running request brought
  // The redirects the running request followed, and the header bytes of the answers that
  // redirected it: what the address it went to answered is told apart from those.
  long FRedirects = 0;
  int64_t FRedirectHeaderBytes = 0;
  // The bytes of headers the address the request went to sent (after its redirects).
  int64_t AnswerHeaderBytes() const { return FHeaderBytes - FRedirectHeaderBytes; }
  // The library followed a redirect since the last look: a new answer begins.
  bool FollowedRedirect();
  // The redirects followed, and the library's pre-transfer time, when the latest answer began
  // (its status line): whether the address redirected to answers already, and when a
  // connection to it stands.
  long FAnswerRedirects = 0;
  int64_t FAnswerPretransfer = 0;
  bool FPartArrived = false;  // bytes came that reached no callback (a header line in part)
  // The TLS records read are seen (OnTlsApplicationData), so TLS's own records can be told apart.
  bool FTlsRecordsSeen = false;
  // The running request's connection is TLS and its records are seen.
  bool TlsRecordsTell() const;
  std::string FAbortReason;
  int64_t FLastActivity = 0;
  int64_t FSizeLimit = 0;
  std::string FSizeLimitText;
  TStreamAdapter* FAdapter = nullptr;
  int FWriteError = 0;  // the system's error number of a failed write
  std::array<char, 256> FErrorText{};  // the library's message of the last request (CURL_ERROR_SIZE)
};

}  // namespace quarlen
