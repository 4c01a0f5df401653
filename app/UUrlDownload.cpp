// URL download on libcurl, loaded on first use. Certificate checks keep the library's defaults (on).
#include "app/UUrlDownload.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/UAppGlobals.h"
#include "app/UAppSettings.h"
#include "app/UAtomicFileWriter.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "app/UTempFile.h"
#include "app/UUIAgent.h"
#include "app/UUrl.h"
#include "engine/UProgressMonitor.h"

namespace quarlen {

namespace fs = std::filesystem;

// ---- streams ----

TFileByteStream::~TFileByteStream() {
  if (FFile) std::fclose(FFile);
}

bool TFileByteStream::Close(int& error) {
  if (!FFile) return true;
  errno = 0;
  const int closed = std::fclose(FFile);
  FFile = nullptr;
  error = errno != 0 ? errno : EIO;
  return closed == 0;
}

// Position and size are kept here rather than asked of the file: progress asks for both
// after every written chunk.
int64_t TFileByteStream::Read(void* buffer, int64_t count) {
  int64_t done = static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), FFile));
  FPosition += done;
  return done;
}

int64_t TFileByteStream::Write(const void* buffer, int64_t count) {
  int64_t done = static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), FFile));
  FPosition += done;
  if (FPosition > FSize) FSize = FPosition;
  return done;
}

int64_t TFileByteStream::Seek(int64_t offset, int origin) {
  int64_t target = origin == soCurrent ? FPosition + offset : origin == soEnd ? FSize + offset : offset;
  if (target == FPosition) return FPosition;
  if (target < 0 || std::fseek(FFile, static_cast<long>(target), SEEK_SET) != 0)
    throw EInOutError("Cannot seek in " + FFileName);
  FPosition = target;
  return FPosition;
}

int64_t TFileByteStream::GetSize() { return FSize; }

void TFileByteStream::SetSize(int64_t size) {
  int error = EIO;
  if (std::fflush(FFile) != 0 || !ResizeStreamFile(FFile, size, error))
    throw EInOutError("Cannot set the size of " + FFileName + ": " + SystemErrorText(error));
  FSize = size;
}

TStreamAdapter::TStreamAdapter(std::unique_ptr<TByteStream> inner, int64_t expectedSize)
    : Inner(std::move(inner)), ExpectedSize(expectedSize) {
  Inner->Seek(0, soBeginning);
}

int64_t TStreamAdapter::Read(void* buffer, int64_t count) {
  int64_t result = Inner->Read(buffer, count);
  DoProgress();
  return result;
}

int64_t TStreamAdapter::Write(const void* buffer, int64_t count) {
  int64_t result = Inner->Write(buffer, count);
  DoProgress();
  return result;
}

int64_t TStreamAdapter::Seek(int64_t offset, int origin) { return Inner->Seek(offset, origin); }

void TStreamAdapter::DoProgress() {
  int64_t position = Inner->GetPosition();
  // Nothing expected has nothing left to do; a body longer than announced (or decoded from a
  // compressed one) stays at 100.
  Percent = ExpectedSize <= 0 || position >= ExpectedSize
                ? 100
                : static_cast<int64_t>(static_cast<double>(position) / static_cast<double>(ExpectedSize) * 100);
  if (OnProgress) OnProgress(this, Percent);
}

// ---- settings ----

TDownloadSettings TDownloadSettings::Read() {
  TDownloadSettings settings;
  std::string fileName = GetConfigIniFileName();
  if (!FileExists(fileName)) return settings;
  TMemIniFile ini(fileName);
  auto seconds = [&](const char* key, int32_t& value) {
    int read = StrToIntDef(Trim(ini.ReadString("Download", key, "")), value);
    if (read > 0) value = read;
  };
  seconds("ConnectTimeout", settings.ConnectTimeout);
  seconds("IdleTimeout", settings.IdleTimeout);
  int64_t maxSize = StrToInt64Def(Trim(ini.ReadString("Download", "MaxSize", "")), settings.MaxSize);
  if (maxSize > 0) settings.MaxSize = maxSize;
  int64_t minRate = StrToInt64Def(Trim(ini.ReadString("Download", "MinRate", "")), settings.MinRate);
  if (minRate > 0) settings.MinRate = minRate;
  settings.CAFile = Trim(ini.ReadString("Download", "CAFile", ""));
  return settings;
}

int64_t DownloadSizeLimit(int64_t maxSize, int64_t freeSpace) {
  if (freeSpace < 0) return maxSize;
  return std::min(maxSize, std::max<int64_t>(0, freeSpace - kDownloadDiskReserve));
}

namespace {

// libcurl is loaded when the first download starts, not when the program starts: its
// dependencies (TLS, Kerberos, LDAP ...) cost about 0.1 s of start-up, which every run without
// a URL source would pay.
struct TCurlLibrary {
  decltype(&curl_global_init) GlobalInit;
  decltype(&curl_easy_init) Init;
  decltype(&curl_easy_setopt) SetOpt;
  decltype(&curl_easy_getinfo) GetInfo;
  decltype(&curl_easy_cleanup) Cleanup;
  decltype(&curl_easy_strerror) StrError;
  decltype(&curl_multi_init) MultiInit;
  decltype(&curl_multi_add_handle) MultiAdd;
  decltype(&curl_multi_remove_handle) MultiRemove;
  decltype(&curl_multi_perform) MultiPerform;
  decltype(&curl_multi_poll) MultiPoll;
  decltype(&curl_multi_fdset) MultiFdSet;
  decltype(&curl_multi_info_read) MultiInfoRead;
  decltype(&curl_multi_cleanup) MultiCleanup;
  decltype(&curl_multi_strerror) MultiStrError;
  decltype(&curl_version_info) VersionInfo;
  decltype(&curl_global_sslset) SslSet = nullptr;  // null before libcurl 7.56
  // OpenSSL's functions when a library libcurl depends on has them (found among the library's
  // own dependencies, never linked here); null otherwise. Called on libcurl's TLS context only
  // when that is OpenSSL's (CurlTlsIsOpenSsl).
  decltype(&SSL_CTX_set_msg_callback) SetTlsMessageCallback = nullptr;
  decltype(&SSL_CTX_ctrl) TlsContextControl = nullptr;
  decltype(&SSL_version) TlsVersion = nullptr;
};

template <typename T>
void Resolve(void* library, const char* name, T& function) {
  function = reinterpret_cast<T>(dlsym(library, name));
  if (!function) throw Exception(std::string("HTTP client set-up failed: libcurl has no ") + name);
}

// A function the library may go without: null then.
template <typename T>
void ResolveOptional(void* library, const char* name, T& function) {
  function = reinterpret_cast<T>(dlsym(library, name));
}

TCurlLibrary LoadCurl() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) throw Exception(std::string("HTTP client set-up failed: ") + dlerror());
  TCurlLibrary curl;
  Resolve(library, "curl_global_init", curl.GlobalInit);
  Resolve(library, "curl_easy_init", curl.Init);
  Resolve(library, "curl_easy_setopt", curl.SetOpt);
  Resolve(library, "curl_easy_getinfo", curl.GetInfo);
  Resolve(library, "curl_easy_cleanup", curl.Cleanup);
  Resolve(library, "curl_easy_strerror", curl.StrError);
  Resolve(library, "curl_multi_init", curl.MultiInit);
  Resolve(library, "curl_multi_add_handle", curl.MultiAdd);
  Resolve(library, "curl_multi_remove_handle", curl.MultiRemove);
  Resolve(library, "curl_multi_perform", curl.MultiPerform);
  Resolve(library, "curl_multi_poll", curl.MultiPoll);
  Resolve(library, "curl_multi_fdset", curl.MultiFdSet);
  Resolve(library, "curl_multi_info_read", curl.MultiInfoRead);
  Resolve(library, "curl_multi_cleanup", curl.MultiCleanup);
  Resolve(library, "curl_multi_strerror", curl.MultiStrError);
  Resolve(library, "curl_version_info", curl.VersionInfo);
  ResolveOptional(library, "curl_global_sslset", curl.SslSet);
  // A handle finds the symbols of the libraries it depends on too.
  ResolveOptional(library, "SSL_CTX_set_msg_callback", curl.SetTlsMessageCallback);
  ResolveOptional(library, "SSL_CTX_ctrl", curl.TlsContextControl);
  ResolveOptional(library, "SSL_version", curl.TlsVersion);
  return curl;  // the library stays loaded until the process ends
}

const TCurlLibrary& Curl() {
  static const TCurlLibrary curl = LoadCurl();
  return curl;
}

void InitCurlOnce() {
  static const CURLcode code = Curl().GlobalInit(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) throw Exception(std::string("HTTP client set-up failed: ") + Curl().StrError(code));
}

// Whether libcurl's TLS context is OpenSSL's, asked once the library is set up: before that,
// curl_global_sslset would choose the layer of a build with several rather than name it.
bool CurlUsesOpenSsl() {
  static const bool openSsl = [] {
    const curl_version_info_data* info = Curl().VersionInfo(CURLVERSION_NOW);
    TCurlOpenSslAnswer answer = TCurlOpenSslAnswer::Unknown;
    if (Curl().SslSet)
      answer = Curl().SslSet(CURLSSLBACKEND_OPENSSL, nullptr, nullptr) == CURLSSLSET_OK ? TCurlOpenSslAnswer::InUse
                                                                                         : TCurlOpenSslAnswer::NotInUse;
    return CurlTlsIsOpenSsl(info && info->ssl_version ? info->ssl_version : "", answer);
  }();
  return openSsl;
}

size_t HeaderCallback(char* data, size_t size, size_t count, void* self) {
  return static_cast<TFileDownloader*>(self)->OnHeaderLine(data, size * count);
}

size_t BodyCallback(char* data, size_t size, size_t count, void* self) {
  return static_cast<TFileDownloader*>(self)->OnBody(data, size * count);
}

int TransferCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TFileDownloader*>(self)->Stopped ? 1 : 0;
}

// Every TLS record OpenSSL reads. Only records of application data carry the answer: under
// TLS 1.3 every record is sent as application data and the type it truly has (a session
// ticket is a handshake message) is known once it is decrypted.
void TlsRecordCallback(int written, int, int contentType, const void* data, size_t size, SSL* ssl, void* self) {
  if (written != 0 || size == 0) return;
  const unsigned char type = *static_cast<const unsigned char*>(data);
  const bool tls13 = Curl().TlsVersion(ssl) == TLS1_3_VERSION;
  if ((contentType == SSL3_RT_HEADER && !tls13 && type == SSL3_RT_APPLICATION_DATA) ||
      (contentType == SSL3_RT_INNER_CONTENT_TYPE && type == SSL3_RT_APPLICATION_DATA))
    static_cast<TFileDownloader*>(self)->OnTlsApplicationData();
}

CURLcode TlsContextCallback(CURL*, void* context, void* self) {
  Curl().SetTlsMessageCallback(static_cast<SSL_CTX*>(context), TlsRecordCallback);
  Curl().TlsContextControl(static_cast<SSL_CTX*>(context), SSL_CTRL_SET_MSG_CALLBACK_ARG, 0, self);
  return CURLE_OK;
}

// How often a running request lets the windows handle their messages: often enough that
// Stop acts within a second.
constexpr int64_t kPumpIntervalMs = 200;
constexpr int kPollIntervalMs = 100;

const char kPartSuffix[] = ".part";

// Whether bytes wait on a connection that the running request reads from.
bool DataWaiting(CURLM* multi) {
  fd_set read, write, except;
  FD_ZERO(&read);
  FD_ZERO(&write);
  FD_ZERO(&except);
  int last = -1;
  if (Curl().MultiFdSet(multi, &read, &write, &except, &last) != CURLM_OK) return false;
  std::vector<pollfd> sockets;
  for (int fd = 0; fd <= last; ++fd)
    if (FD_ISSET(fd, &read)) sockets.push_back({fd, POLLIN, 0});
  if (sockets.empty() || ::poll(sockets.data(), sockets.size(), 0) <= 0) return false;
  return std::any_of(sockets.begin(), sockets.end(), [](const pollfd& entry) { return (entry.revents & POLLIN) != 0; });
}

int64_t FreeSpaceFor(const std::string& target) {
  std::error_code ec;
  fs::path folder = fs::absolute(fs::path(target), ec).parent_path();
  if (ec) return -1;
  fs::space_info space = fs::space(folder, ec);
  if (ec || space.available == static_cast<uintmax_t>(-1)) return -1;
  return static_cast<int64_t>(std::min<uintmax_t>(space.available, INT64_MAX));
}

// The status code of a status line ("HTTP/1.1 200 OK" gives 200), 0 when there is none.
long StatusOf(std::string_view statusLine) {
  const size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  return StrToIntDef(statusLine.substr(space + 1, 3), 0);
}

// The length the headers of one response announce, read as RFC 9112 (6.3) frames the body:
// every Content-Length header, and every value of a list in one, must be the same decimal
// number, or the body's end is unknown; a Transfer-Encoding frames the body instead, and its
// length is unknown. Only headers named exactly so count, in any letter case.
struct TAnnouncedLength {
  int64_t Length = -1;  // -1: none announced; a number past int64 reads as INT64_MAX
  std::string Digits;   // the number as sent, without leading zeros
  std::string Problem;  // why no length can be taken, in words that follow "the server "
  bool PastInt64 = false;  // the number is more than int64 holds
};

TAnnouncedLength AnnouncedLength(std::string_view headers) {
  TAnnouncedLength result;
  std::string digits;  // the first value, without leading zeros
  bool transferEncoding = false;
  for (size_t start = 0; start < headers.size();) {
    const size_t end = std::min(headers.find('\n', start), headers.size());
    const std::string_view line = headers.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    if (SameText(name, "Transfer-Encoding")) transferEncoding = true;
    if (!SameText(name, "Content-Length") || !result.Problem.empty()) continue;
    const std::string_view values = line.substr(colon + 1);
    if (Trim(values).empty()) {
      result.Problem = "sent an empty Content-Length header";
      continue;
    }
    for (size_t item = 0; item <= values.size();) {
      const size_t comma = std::min(values.find(',', item), values.size());
      const std::string value = Trim(values.substr(item, comma - item));
      item = comma + 1;
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        result.Problem = "announced a length that is not a decimal number (Content-Length: " +
                         BoundedTextShown(Trim(values)) + ")";
        break;
      }
      const std::string number = value.find_first_not_of('0') == std::string::npos
                                     ? "0"
                                     : value.substr(value.find_first_not_of('0'));
      if (digits.empty()) {
        digits = number;
      } else if (number != digits) {
        result.Problem = "announced two different lengths (Content-Length " + BoundedTextShown(digits) + " and " +
                         BoundedTextShown(number) + ")";
        break;
      }
    }
  }
  if (transferEncoding) return {};
  if (!result.Problem.empty() || digits.empty()) return result;
  result.Digits = digits;
  if (!TryStrToInt64(digits, result.Length)) {
    result.Length = INT64_MAX;
    result.PastInt64 = true;
  }
  return result;
}

// What the status line says after its protocol ("404 Not Found"), as a message shows it.
std::string StatusText(std::string_view statusLine, long status) {
  const size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return IntToStr(status);
  return BoundedTextShown(Trim(statusLine.substr(space + 1)));
}

}  // namespace

// ---- downloader ----

bool CurlTlsIsOpenSsl(std::string_view sslVersion, TCurlOpenSslAnswer sslSet) {
  if (sslSet == TCurlOpenSslAnswer::NotInUse) return false;
  int depth = 0;  // inside the parentheses of a layer built in but not in use
  for (size_t start = 0; start < sslVersion.size();) {
    const size_t end = std::min(sslVersion.find(' ', start), sslVersion.size());
    const std::string_view word = sslVersion.substr(start, end - start);
    if (depth == 0 && word.starts_with("OpenSSL/")) return true;
    for (char c : word) depth = c == '(' ? depth + 1 : c == ')' ? std::max(0, depth - 1) : depth;
    start = end + 1;
  }
  return false;
}

TFileDownloader::TFileDownloader() {
  InitCurlOnce();
  CURL* curl = Curl().Init();
  if (!curl) throw Exception("HTTP client set-up failed");
  HttpClient = curl;
  FMulti = Curl().MultiInit();
  if (!FMulti) {
    Curl().Cleanup(curl);
    throw Exception("HTTP client set-up failed");
  }
  Curl().SetOpt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // A redirect loop would otherwise never end.
  Curl().SetOpt(curl, CURLOPT_MAXREDIRS, 15L);
  Curl().SetOpt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().SetOpt(curl, CURLOPT_NOSIGNAL, 1L);
  Curl().SetOpt(curl, CURLOPT_HEADERFUNCTION, HeaderCallback);
  Curl().SetOpt(curl, CURLOPT_HEADERDATA, this);
  Curl().SetOpt(curl, CURLOPT_WRITEFUNCTION, BodyCallback);
  Curl().SetOpt(curl, CURLOPT_WRITEDATA, this);
  Curl().SetOpt(curl, CURLOPT_XFERINFOFUNCTION, TransferCallback);
  Curl().SetOpt(curl, CURLOPT_XFERINFODATA, this);
  Curl().SetOpt(curl, CURLOPT_NOPROGRESS, 0L);
  // Every encoding the library can decode is accepted and decoded: a compressed body is no
  // data for the readers.
  Curl().SetOpt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // A URL without a password (as saved sessions hold them) takes it from ~/.netrc.
  Curl().SetOpt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
  Curl().SetOpt(curl, CURLOPT_ERRORBUFFER, FErrorText.data());
  // What reaches the HTTP layer over TLS is told apart from what TLS itself sends (session
  // tickets after the handshake): only the former is an answer begun. Another TLS layer
  // (GnuTLS, wolfSSL, ...) leaves the bytes waiting on the connection to tell.
  const TCurlLibrary& library = Curl();
  FTlsRecordsSeen = CurlUsesOpenSsl() && library.SetTlsMessageCallback && library.TlsContextControl && library.TlsVersion &&
                    library.SetOpt(curl, CURLOPT_SSL_CTX_FUNCTION, TlsContextCallback) == CURLE_OK &&
                    library.SetOpt(curl, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
  // The library's own certificate bundle, restored for a download without the setting.
  char* defaultCAFile = nullptr;
  if (Curl().GetInfo(curl, CURLINFO_CAINFO, &defaultCAFile) == CURLE_OK && defaultCAFile)
    FDefaultCAFile = defaultCAFile;
}

TFileDownloader::~TFileDownloader() {
  Curl().MultiCleanup(static_cast<CURLM*>(FMulti));
  Curl().Cleanup(static_cast<CURL*>(HttpClient));
}

size_t TFileDownloader::OnHeaderLine(const char* data, size_t size) {
  FLastActivity = GetTickCount64();
  FHeaderBytes += static_cast<int64_t>(size);
  if (FHeaderBytes > kMaxHeaderBytes) {
    FAbortReason = HeadersTooLargeText();
    return 0;
  }
  const std::string_view line(data, size);
  if (StartsText("HTTP/", line)) {  // a new response (interim, or after a redirect) starts
    CURL* curl = static_cast<CURL*>(HttpClient);
    curl_off_t pretransfer = 0;
    if (Curl().GetInfo(curl, CURLINFO_REDIRECT_COUNT, &FAnswerRedirects) != CURLE_OK) FAnswerRedirects = 0;
    if (Curl().GetInfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK) FAnswerPretransfer = pretransfer;
    FStatusLine = Trim(line);
    FHeaders.clear();
    FLocation.clear();
    FHeadersComplete = false;
  } else if (Trim(line).empty()) {
    const long status = StatusOf(FStatusLine);
    if (status >= 200) FHeadersComplete = true;
    if (FHeadersOnly && status >= 200) return 0;  // RefusedLength has what it asked for
    // The body's own announcement decides: the HEAD may have been refused or have said
    // something else.
    if (status == 200 && FAdapter) {
      // The size check and the transfer must read one length: a response whose lengths
      // differ, or do not read, is refused before a byte of it is kept.
      const TAnnouncedLength announced = AnnouncedLength(FHeaders);
      if (!announced.Problem.empty()) {
        FAbortReason = FailedText() + RedirectedText() + "the server " + announced.Problem + ".";
        return 0;
      }
      if (announced.Length >= 0) {
        ContentLength = announced.Length;
        FAdapter->ExpectedSize = announced.Length;
        if (announced.Length > FSizeLimit) {
          FAbortReason = TooLargeAnnouncementText(announced.Digits);
          return 0;
        }
      }
    }
  }
  if (StartsText("location:", line)) FLocation = Trim(line.substr(9));
  FHeaders += TrimRight(line);
  FHeaders += '\n';
  return size;
}

size_t TFileDownloader::OnBody(const char* data, size_t size) {
  FLastActivity = GetTickCount64();
  FBodyBytes += static_cast<int64_t>(size);
  if (Stopped || !FAdapter) return 0;
  long status = 0;
  Curl().GetInfo(static_cast<CURL*>(HttpClient), CURLINFO_RESPONSE_CODE, &status);
  // The body of an error page is no data; refuse it before a byte reaches the file.
  if (status != 200) return 0;
  if (FAdapter->GetPosition() + static_cast<int64_t>(size) > FSizeLimit) {
    const std::string redirected = RedirectTarget();
    FAbortReason = "The download from " + FShownUrl + " was stopped: " +
                   (redirected.empty() ? "it" : "it was redirected to " + ShownServerUrl(redirected) + ", which") +
                   " brought more than " + IntToStr(FSizeLimit) + " bytes, " + FSizeLimitText + ".";
    return 0;
  }
  errno = 0;
  if (FAdapter->Write(data, static_cast<int64_t>(size)) != static_cast<int64_t>(size)) {
    FWriteError = errno != 0 ? errno : EIO;
    return 0;
  }
  return size;
}

void TFileDownloader::OnTlsApplicationData() {
  FLastActivity = GetTickCount64();
  FPartArrived = true;
}

bool TFileDownloader::TlsRecordsTell() const {
  char* scheme = nullptr;
  return FTlsRecordsSeen && Curl().GetInfo(static_cast<CURL*>(HttpClient), CURLINFO_SCHEME, &scheme) == CURLE_OK &&
         scheme && SameText(scheme, "https");
}

void TFileDownloader::OnStreamProgress(int64_t percent) { Monitor->Progress(static_cast<int32_t>(percent)); }

void TFileDownloader::PumpMessages() {
  if (ProcessMessages)
    ProcessMessages();
  else if (GlobalUIAgent)
    GlobalUIAgent->ProcessMessages();
  LastPumpTick = static_cast<double>(GetTickCount64());
}

std::string TFileDownloader::ArrivedText() const {
  if (AnswerHeaderBytes() == 0 && FBodyBytes == 0) return "nothing had arrived";
  std::string text = IntToStr(AnswerHeaderBytes()) + " bytes of headers";
  if (FBodyBytes > 0) text += " and " + IntToStr(FBodyBytes) + " bytes of data";
  return text + " had arrived";
}

std::string TFileDownloader::FailedText() const { return "The download from " + FShownUrl + " failed: "; }

std::string TFileDownloader::NotWrittenText(int error) const {
  return FailedText() + "the data could not be written beside " + ControlCharsShown(FFileName) + ": " +
         SystemErrorText(error) + ".";
}

std::string TFileDownloader::HeadersTooLargeText() const {
  return "The download from " + FShownUrl + " was given up: " + RedirectedText() +
         "the response headers are larger than " + IntToStr(kMaxHeaderBytes) + " bytes.";
}

std::string TFileDownloader::NotConnectedText(const std::string& why) const {
  const std::string redirected = RedirectTarget();
  if (redirected.empty()) return "Could not connect to " + FShownUrl + why + ".";
  return "Could not connect to " + ShownServerUrl(redirected) + why + "; the download from " + FShownUrl +
         " was redirected there.";
}

std::string TFileDownloader::TooLargeAnnouncementText(const std::string& length) const {
  const std::string redirected = RedirectTarget();
  return "The download from " + FShownUrl + " was refused: " +
         (redirected.empty() ? "it" : "it was redirected to " + ShownServerUrl(redirected) + ", which") +
         " announces " + BoundedTextShown(length) + " bytes, more than " + IntToStr(FSizeLimit) + " bytes, " + FSizeLimitText + ".";
}

// Why a transfer that still runs is given up, "" while it may go on. `window` is the time
// since the current rate window began and `windowBytes` what arrived in it; `elapsed` the
// time since the connection stood, or since the last redirect was followed. After a redirect
// the message names the address redirected to, and says what that address sent.
std::string TFileDownloader::GiveUpReason(int64_t idle, int64_t window, int64_t windowBytes, int64_t elapsed) const {
  const int64_t limit = int64_t(FSettings.IdleTimeout) * 1000;
  const bool silent = idle > limit;
  const bool slow = window >= limit && windowBytes < FSettings.MinRate;
  if (!silent && !slow) return "";
  const std::string rate = " (MinRate in section [Download] of config.ini asks for " + IntToStr(FSettings.MinRate) +
                           " bytes in every " + IntToStr(FSettings.IdleTimeout) + " s)";
  const std::string redirected = RedirectTarget();
  const std::string download = "The download from " + FShownUrl +
                               (redirected.empty() ? "" : ", redirected to " + ShownServerUrl(redirected) + ",");
  const int64_t headerBytes = AnswerHeaderBytes();
  if (!FHeadersComplete && (headerBytes > 0 || FPartArrived))
    return download + " received only " +
           (headerBytes > 0 ? IntToStr(headerBytes) + " bytes of headers" : std::string("a part of the status line")) +
           " in " + IntToStr(elapsed / 1000) + " s and was given up" + (silent ? "" : rate) + ".";
  if (silent || windowBytes == 0)
    return download + " received nothing for " + IntToStr(FSettings.IdleTimeout) + " s and was given up.";
  return download + " was too slow and was given up: " + IntToStr(windowBytes) + " bytes arrived in the last " +
         IntToStr(window / 1000) + " s" + rate + "; " + ArrivedText() + " in all.";
}

// Runs the prepared request to its end, to Stop, or until it is given up; returns the
// library's result. The multi interface lets the loop wake at least every kPollIntervalMs,
// whatever the server does, so the windows stay served and a silent or slow server is
// noticed. Everything the server sends counts against the same clock: interim responses,
// header lines and data.
int TFileDownloader::Transfer() {
  CURL* curl = static_cast<CURL*>(HttpClient);
  CURLM* multi = static_cast<CURLM*>(FMulti);
  CURLMcode added = Curl().MultiAdd(multi, curl);
  if (added != CURLM_OK)
    throw Exception(FailedText() + "the HTTP client could not start it (" + Curl().MultiStrError(added) + ").");
  FLastActivity = GetTickCount64();
  bool connected = false;
  // The library's pre-transfer time before the connection awaited: it moves on once that
  // connection stands (the library adds up the times of a request and its redirects).
  curl_off_t awaitedFrom = 0;
  int64_t clockStart = 0, windowStart = 0, windowBytes = 0;
  CURLcode code = CURLE_OK;
  bool done = false, givenUp = false;
  std::string failure;
  for (;;) {
    int running = 0;
    CURLMcode performed = Curl().MultiPerform(multi, &running);
    if (performed != CURLM_OK) {
      failure = std::string("the HTTP client could not run it (") + Curl().MultiStrError(performed) + ").";
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = Curl().MultiInfoRead(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
          code = message->data.result;
          done = true;
        }
      break;
    }
    if (Stopped || !FAbortReason.empty()) break;
    const int64_t now = GetTickCount64();
    // The answer of the address redirected to is timed and measured from the redirect on.
    if (FollowedRedirect()) {
      clockStart = windowStart = now;
      windowBytes = FHeaderBytes + FBodyBytes;
      // Unless the address redirected to has begun its answer already, its connection is
      // awaited as the first one was.
      if (FAnswerRedirects != FRedirects) {
        connected = false;
        awaitedFrom = FAnswerPretransfer;
      }
    }
    if (!connected) {
      // The clock starts once the connection (TLS included) stands; before that the connect
      // time-out of the library counts.
      curl_off_t ready = 0;
      if (Curl().GetInfo(curl, CURLINFO_PRETRANSFER_TIME_T, &ready) == CURLE_OK && ready > 0 && ready != awaitedFrom) {
        connected = true;
        FLastActivity = clockStart = windowStart = now;
        windowBytes = FHeaderBytes + FBodyBytes;
      }
    } else {
      const int64_t arrived = FHeaderBytes + FBodyBytes;
      FAbortReason = GiveUpReason(now - FLastActivity, now - windowStart, arrived - windowBytes, now - clockStart);
      if (!FAbortReason.empty()) {
        givenUp = true;
        break;
      }
      if (now - windowStart >= int64_t(FSettings.IdleTimeout) * 1000) {
        windowStart = now;
        windowBytes = arrived;
      }
    }
    if (now - static_cast<int64_t>(LastPumpTick) >= kPumpIntervalMs) {
      PumpMessages();
      if (Stopped) break;
    }
    Curl().MultiPoll(multi, nullptr, 0, kPollIntervalMs, nullptr);
    // The library hands a header line over only once it is complete: bytes of one that
    // trickles in reach no callback, yet the server is not silent. Over TLS, bytes on the
    // connection may be TLS's own (session tickets): there its records tell instead.
    if (connected && !TlsRecordsTell() && DataWaiting(multi)) {
      FLastActivity = GetTickCount64();
      FPartArrived = true;
    }
  }
  Curl().MultiRemove(multi, curl);
  if (Stopped) return CURLE_OK;
  if (givenUp) return kGivenUp;
  if (!FAbortReason.empty()) throw Exception(FAbortReason);
  if (!failure.empty()) throw Exception(FailedText() + failure);
  if (!done) throw Exception("The download from " + FShownUrl + " ended without a result.");
  if (code == CURLE_OPERATION_TIMEDOUT && !connected)
    throw Exception(NotConnectedText(" within " + IntToStr(FSettings.ConnectTimeout) + " s"));
  return code;
}

// The message of a request that the library ended with `code`, in words of what happened.
void TFileDownloader::RaiseFailure(int code) {
  CURL* curl = static_cast<CURL*>(HttpClient);
  // The library's words may quote the server (a certificate's names, a header).
  const std::string detail =
      ControlCharsShown(FErrorText[0] ? std::string(FErrorText.data()) : Curl().StrError(CURLcode(code)));
  const std::string failed = FailedText();
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (FLocation.empty()) break;
      if (FHttps && !StartsText("https://", FLocation) && FLocation.find("://") != std::string::npos)
        throw Exception("The https address " + FShownUrl + " redirects to " + ShownServerUrl(FLocation) +
                        ", which is not https; the redirect was refused.");
      throw Exception("The address " + FShownUrl + " redirects to " + ShownServerUrl(FLocation) +
                      ", which is refused: only http and https addresses are downloaded.");
    case CURLE_PARTIAL_FILE: {
      curl_off_t announced = -1, sent = 0;
      Curl().GetInfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      Curl().GetInfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &sent);
      if (announced < 0) break;
      throw Exception("The download from " + FShownUrl + " ended early: " + RedirectedText() + "the server announced " +
                      IntToStr(announced) + " bytes and sent " + IntToStr(sent) + " before it closed the connection.");
    }
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: {
      long osError = 0;
      Curl().GetInfo(curl, CURLINFO_OS_ERRNO, &osError);
      if (osError == ECONNRESET || osError == EPIPE)
        throw Exception(failed + RedirectedText() + "the server reset the connection (" + ArrivedText() + ").");
      if (!FHeadersComplete && detail.find("Too large response headers") != std::string::npos)
        throw Exception(HeadersTooLargeText());
      break;
    }
    case CURLE_OUT_OF_MEMORY:
      // The library's bound of a single header line.
      if (!FHeadersComplete) throw Exception(HeadersTooLargeText());
      break;
    case CURLE_COULDNT_CONNECT: {
      long osError = 0;
      Curl().GetInfo(curl, CURLINFO_OS_ERRNO, &osError);
      if (osError == ECONNREFUSED) throw Exception(NotConnectedText(": the connection was refused"));
      const std::string reason = osError != 0 ? SystemErrorText(static_cast<int>(osError)) : detail;
      throw Exception(NotConnectedText(" (" + reason + ")"));
    }
    case CURLE_GOT_NOTHING:
      throw Exception(failed + RedirectedText() + "the server closed the connection without an answer.");
    case CURLE_PEER_FAILED_VERIFICATION: {
      // After a redirect the certificate is that of the server redirected to.
      const std::string redirected = RedirectTarget();
      throw Exception(failed + "the certificate of the server" +
                      (redirected.empty() ? "" : " of " + ShownServerUrl(redirected) + ", to which it was redirected,") +
                      " could not be verified (" + detail +
                      "). If you trust the server, add the certificate of its authority to the file named by "
                      "CAFile in section [Download] of config.ini.");
    }
    case CURLE_SSL_CACERT_BADFILE:
      throw Exception(failed + "the certificates to trust could not be read (" + detail +
                      "); check CAFile in section [Download] of config.ini.");
    default:
      break;
  }
  // The library's words name the address as it reached it, if at all.
  const std::string redirected = RedirectedText();
  throw Exception(failed + (redirected.empty() ? "" : redirected + "the HTTP client reported: ") + detail);
}

std::string TFileDownloader::RedirectedText() const {
  const std::string redirected = RedirectTarget();
  return redirected.empty() ? "" : "it was redirected to " + ShownServerUrl(redirected) + ", and ";
}

std::string TFileDownloader::RedirectTarget() const {
  CURL* curl = static_cast<CURL*>(HttpClient);
  long redirects = 0;
  char* effective = nullptr;
  if (Curl().GetInfo(curl, CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK || redirects <= 0) return "";
  if (Curl().GetInfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective) return "";
  return effective;
}

// A HEAD only sizes the progress: a server that refuses it (any status), closes or resets
// the connection on it, or lets it go unanswered for the idle time-out, is asked with GET
// all the same, whose own headers then give the length. Why not, "" when the HEAD counts.
std::string TFileDownloader::UnansweredHead(int code, long status) const {
  if (code == kGivenUp) return "was given up (" + FAbortReason + ")";
  if ((code == CURLE_OK || code == CURLE_WRITE_ERROR) && status != 200 && status != 0)
    return "was answered with " + StatusText(FStatusLine, status);
  if (code == CURLE_GOT_NOTHING) return "got no answer: the server closed the connection";
  if (code == CURLE_WEIRD_SERVER_REPLY && LengthRefused())
    return RefusedLengthText();
  if (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR)
    return "got no answer: " + ControlCharsShown(FErrorText[0] ? FErrorText.data() : Curl().StrError(CURLcode(code)));
  return "";
}

void TFileDownloader::ClearResponse() {
  FErrorText[0] = '\0';
  FStatusLine.clear();
  FHeaders.clear();
  FLocation.clear();
  FAbortReason.clear();
  FHeadersComplete = false;
  FHeaderBytes = FBodyBytes = 0;
  FRedirects = 0;
  FRedirectHeaderBytes = 0;
  FAnswerRedirects = 0;
  FAnswerPretransfer = 0;
  FPartArrived = false;
  FWriteError = 0;
}

// The answer that redirected is done with, and so is what arrived of it: a server redirected
// to that sends half a status line has sent half a status line, whatever the redirect sent.
bool TFileDownloader::FollowedRedirect() {
  long redirects = 0;
  if (Curl().GetInfo(static_cast<CURL*>(HttpClient), CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK ||
      redirects == FRedirects)
    return false;
  FRedirects = redirects;
  FRedirectHeaderBytes = FHeaderBytes;
  FHeadersComplete = false;
  FPartArrived = false;
  return true;
}

void TFileDownloader::Request(bool head) {
  CURL* curl = static_cast<CURL*>(HttpClient);
  ClearResponse();
  if (head)
    Curl().SetOpt(curl, CURLOPT_NOBODY, 1L);
  else
    Curl().SetOpt(curl, CURLOPT_HTTPGET, 1L);
  const int code = Transfer();
  if (Stopped) return;
  long status = 0;
  Curl().GetInfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (head) {
    const std::string unanswered = UnansweredHead(code, status);
    if (!unanswered.empty()) {
      LogDebug("TFileDownloader: the HEAD request " + unanswered + "; the GET decides");
      FStatusLine.clear();
      FHeaders.clear();
      return;
    }
  }
  if (code == kGivenUp) throw Exception(FAbortReason);
  if (FWriteError != 0) throw EInOutError(NotWrittenText(FWriteError));
  if ((code == CURLE_OK || code == CURLE_WRITE_ERROR) && status != 200 && status != 0)
    throw Exception(FailedText() + RedirectedText() + "the server answered " + StatusText(FStatusLine, status) + ".");
  if (code == CURLE_WEIRD_SERVER_REPLY && LengthRefused()) {
    const std::string redirected = RedirectedText();  // before RefusedLength asks again, without redirects
    throw Exception(FailedText() + redirected + "the server " + RefusedLength() + ".");
  }
  if (code != CURLE_OK) RaiseFailure(code);
}

bool TFileDownloader::LengthRefused() const { return StartsText("Invalid Content-Length", FErrorText.data()); }

std::string TFileDownloader::RefusedLengthText() const {
  return "announced a length the HTTP client could not read (" + ControlCharsShown(FErrorText.data()) + ")";
}

// The library refuses a Content-Length it cannot read (a negative or empty one) without
// handing the line over. To name what the server sent, the headers of that answer are asked
// for once more with the length left to this program: from the address that gave the answer,
// without following redirects (and without the password when that is another address than the
// one asked for), ending as soon as the headers are in.
std::string TFileDownloader::RefusedLength() {
  CURL* curl = static_cast<CURL*>(HttpClient);
  char* effective = nullptr;
  const std::string url =
      Curl().GetInfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective ? effective : "";
  const bool redirected = !RedirectTarget().empty();
  const std::string refused = RefusedLengthText();
  std::string problem;
  if (!url.empty()) {
    Curl().SetOpt(curl, CURLOPT_URL, url.c_str());
    Curl().SetOpt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().SetOpt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    if (redirected) {
      Curl().SetOpt(curl, CURLOPT_USERNAME, nullptr);
      Curl().SetOpt(curl, CURLOPT_PASSWORD, nullptr);
    }
    FHeadersOnly = true;
    ClearResponse();
    try {
      Transfer();
      problem = AnnouncedLength(FHeaders).Problem;
    } catch (const std::exception& e) {
      LogDebug(std::string("TFileDownloader: the headers could not be asked for again: ") + e.what());
    }
    FHeadersOnly = false;
    FAbortReason.clear();
    Curl().SetOpt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().SetOpt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
  }
  return problem.empty() ? refused : problem;
}

// The file a download into `fileName` replaces: a link keeps leading where it did and the file
// it leads to is replaced; a name that is empty, names a folder by its ending ("/", "/."), or
// names what is no regular file (a folder, a pipe, a device) is refused before anything is
// fetched, and stays as it was.
std::string TFileDownloader::ReplacedFile(const std::string& fileName) const {
  const std::string refused = "The download from " + FShownUrl + " is refused: ";
  if (Trim(fileName).empty()) throw Exception(refused + "no local file is named to save it in.");
  if (IsProgramOwnFile(fileName)) throw Exception(refused + ProgramOwnFileRefusal(ControlCharsShown(fileName)));
  if (!NonRegularFileKind(fileName).empty()) throw Exception(refused + ControlCharsShown(NoFileText(fileName)) + ".");
  if (!TargetNameProblem(fileName).empty())
    throw Exception(refused + ControlCharsShown(fileName) + " names a folder, not a file.");
  try {
    const TReplacedFile replaced = ReplacedFileOf(fileName);
    if (replaced.Stream) throw Exception(refused + ControlCharsShown(fileName) + " is no regular file.");
    return replaced.File;
  } catch (const EInOutError& e) {
    throw Exception(refused + ControlCharsShown(e.what()));  // a loop of links
  }
}

bool TFileDownloader::Download(const std::string& url, const std::string& fileName) {
  FShownUrl = ShownUrl(url);
  // What the address holds first: a control character before the scheme is named with its
  // place, not taken for a scheme other than http.
  const std::string problem = UrlFormProblem(url);
  if (!problem.empty()) throw Exception("The address " + FShownUrl + " is refused: " + problem + ".");
  const TUrlParts address = ParseUrl(url);
  if (!address.HasAuthority || !(SameText(address.Scheme, "http") || SameText(address.Scheme, "https")))
    throw Exception("Only http and https URLs can be downloaded: " + FShownUrl);
  if (address.HasPort && !address.PortIsNumber())
    throw Exception("The address " + FShownUrl +
                    " is refused: its port (after the \":\" of the host) is not a number from 0 to 65535. A password "
                    "holding \"/\", \"?\", \"#\" or \"@\" must be percent-encoded in an address (\"/\" as %2F, \"?\" "
                    "as %3F, \"#\" as %23, \"@\" as %40).");
  if (address.Host.empty()) throw Exception("The address " + FShownUrl + " names no host.");
  if (!Monitor) throw Exception("TFileDownloader.Download: no progress monitor set.");
  FFileName = ReplacedFile(fileName);
  LogDebug("TFileDownloader.Download " + FShownUrl);
  Stopped = false;
  ContentLength = 0;
  FinalUrl.clear();
  Redirected = false;
  Monitor->Reset();
  FSettings = TDownloadSettings::Read();
  FHttps = SameText(address.Scheme, "https");

  CURL* curl = static_cast<CURL*>(HttpClient);
  // An https address is followed only to https: a redirect must not send the request, or
  // bring the data, in clear.
  Curl().SetOpt(curl, CURLOPT_REDIR_PROTOCOLS_STR, FHttps ? "https" : "http,https");
  Curl().SetOpt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FSettings.ConnectTimeout) * 1000L);
  const std::string& caFile = FSettings.CAFile.empty() ? FDefaultCAFile : FSettings.CAFile;
  Curl().SetOpt(curl, CURLOPT_CAINFO, caFile.empty() ? nullptr : caFile.c_str());
  // The library gets the address as read here, so it goes to the host this reading names:
  // without the fragment, which is never sent, and with a password apart from the address.
  // A user without a password stays in the address, where the ~/.netrc look-up finds it.
  std::string requestUrl = std::string(address.Scheme) + "://";
  if (address.HasUserInfo && !address.HasPassword) requestUrl += std::string(address.User) + "@";
  requestUrl += url.substr(address.HostStart, address.AuthorityEnd - address.HostStart);
  requestUrl += address.Path;
  if (address.HasQuery) requestUrl += "?" + std::string(address.Query);
  const std::string user = PercentDecoded(address.User), password = PercentDecoded(address.Password);
  Curl().SetOpt(curl, CURLOPT_URL, requestUrl.c_str());
  Curl().SetOpt(curl, CURLOPT_USERNAME, address.HasPassword ? user.c_str() : nullptr);
  Curl().SetOpt(curl, CURLOPT_PASSWORD, address.HasPassword ? password.c_str() : nullptr);

  // Made before the free space is measured: what killed downloads left goes first.
  std::optional<TTempFile> part;
  try {
    part.emplace(FFileName, kPartSuffix);
  } catch (const EInOutError& e) {
    throw EInOutError(FailedText() + ControlCharsShown(e.what()));
  }
  FSizeLimit = DownloadSizeLimit(FSettings.MaxSize, FreeSpaceFor(FFileName));
  FSizeLimitText = FSizeLimit < FSettings.MaxSize
                       ? "the free space of the disk of " + ControlCharsShown(FFileName) + " less " +
                             IntToStr(kDownloadDiskReserve >> 20) + " MiB"
                       : "the limit of the setting MaxSize in section [Download] of config.ini";

  Request(true);
  if (Stopped) {
    Monitor->ShowProgressText("Download Stopped.");
    return false;
  }
  // The length only scales the progress and refuses what cannot fit; a HEAD whose length
  // does not read, or is past what 64 bits hold, counts as telling none (the GET's own
  // headers are checked).
  const TAnnouncedLength announced = AnnouncedLength(FHeaders);
  if (!announced.Problem.empty()) LogDebug("TFileDownloader: the answer to HEAD " + announced.Problem);
  if (announced.PastInt64)
    LogDebug("TFileDownloader: the answer to HEAD announced " + BoundedTextShown(announced.Digits) +
             " bytes, past what 64 bits hold");
  ContentLength = announced.PastInt64 ? 0 : std::max<int64_t>(0, announced.Length);
  if (ContentLength > FSizeLimit) throw Exception(TooLargeAnnouncementText(announced.Digits));

  bool complete = false;
  {
    int error = 0;
    std::FILE* stream = part->Handle().NewStream("w+b", error);
    if (!stream) throw EInOutError(NotWrittenText(error));
    auto file = std::make_unique<TFileByteStream>(stream, part->Name());
    TFileByteStream* rawFile = file.get();
    TStreamAdapter adapter(std::move(file), ContentLength);
    adapter.OnProgress = [this](TStreamAdapter*, int64_t percent) { OnStreamProgress(percent); };
    Monitor->SetTotal(100);
    Monitor->StartTick = static_cast<double>(GetTickCount64());
    LastPumpTick = Monitor->StartTick;

    FAdapter = &adapter;
    try {
      Request(false);
    } catch (...) {
      FAdapter = nullptr;
      throw;
    }
    FAdapter = nullptr;
    if (!Stopped) {
      if (!rawFile->Close(error)) throw EInOutError(NotWrittenText(error));
      // Nothing to read is no source: the older file stays rather than an empty one.
      if (rawFile->GetSize() == 0)
        throw Exception("The download from " + FShownUrl + " gave no data: " + RedirectedText() +
                        "the server answered " + StatusText(FStatusLine, 200) + " with an empty body.");
      complete = true;
    }
  }

  if (!complete) {
    part.reset();
    Monitor->ShowProgressText("Download Stopped.");
    return false;
  }
  int error = 0;
  if (!part->MoveTo(FFileName, error))
    throw EInOutError(FailedText() + ControlCharsShown(FFileName) + " could not be replaced: " +
                      SystemErrorText(error) + ".");
  char* effective = nullptr;
  if (Curl().GetInfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) FinalUrl = effective;
  // The library writes the address its own way (letter case, an empty path, "./"): only a
  // redirect to another address counts.
  Redirected = !RedirectTarget().empty() && ComparableUrl(FinalUrl) != ComparableUrl(requestUrl);
  Monitor->SetPosition(100);
  Monitor->ShowProgressText("Download Complete.");
  return true;
}

}  // namespace quarlen
