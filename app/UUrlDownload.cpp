// URL download on libcurl, loaded on first use. Certificate checks keep the library's defaults (on).
#include "app/UUrlDownload.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <filesystem>
#include <random>

#include "app/UAppGlobals.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "app/UUIAgent.h"
#include "engine/UProgressMonitor.h"

namespace quarlen {

namespace fs = std::filesystem;

// ---- streams ----

TFileByteStream::TFileByteStream(const std::string& fileName, bool exclusive) : FFileName(fileName) {
  FFile = std::fopen(fileName.c_str(), exclusive ? "w+bx" : "w+b");
  if (!FFile) throw EInOutError("Cannot create file " + fileName);
}

TFileByteStream::~TFileByteStream() {
  if (FFile) std::fclose(FFile);
}

void TFileByteStream::Close() {
  if (!FFile) return;
  int closed = std::fclose(FFile);
  FFile = nullptr;
  if (closed != 0) throw EInOutError("Cannot write file " + FFileName);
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
  std::error_code ec;
  if (std::fflush(FFile) == 0) fs::resize_file(FFileName, static_cast<uintmax_t>(size), ec);
  else ec = std::make_error_code(std::errc::io_error);
  if (ec) throw EInOutError("Cannot set the size of " + FFileName + ": " + ec.message());
  FSize = size;
}

TStreamAdapter::TStreamAdapter(std::unique_ptr<TByteStream> inner, int64_t expectedSize) : Inner(std::move(inner)) {
  Inner->SetSize(expectedSize);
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
  int64_t size = Inner->GetSize();
  // An empty stream has nothing left to do; without this 0/0 would be no number.
  Percent = size <= 0 ? 100 : static_cast<int64_t>(static_cast<double>(position) / static_cast<double>(size) * 100);
  if (OnProgress) OnProgress(this, Percent);
}

// ---- URL helpers ----

namespace {

// Where the user information ("user:password") of a URL begins, and where its "@" stands;
// false when the URL has none.
bool FindUserInfo(const std::string& url, size_t& start, size_t& at) {
  size_t scheme = url.find("://");
  start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  at = url.rfind('@', end);
  return at != std::string::npos && at >= start;
}

}  // namespace

std::string MaskUrlCredentials(const std::string& url) {
  size_t start, at;
  if (!FindUserInfo(url, start, at)) return url;
  std::string userInfo = url.substr(start, at - start);
  std::string masked = userInfo.find(':') == std::string::npos ? "***" : "***:***";
  return url.substr(0, start) + masked + url.substr(at);
}

std::string UrlWithoutPassword(const std::string& url) {
  size_t start, at;
  if (!FindUserInfo(url, start, at)) return url;
  size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + url.substr(at);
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
  decltype(&curl_easy_perform) Perform;
  decltype(&curl_easy_cleanup) Cleanup;
  decltype(&curl_easy_strerror) StrError;
};

template <typename T>
void Resolve(void* library, const char* name, T& function) {
  function = reinterpret_cast<T>(dlsym(library, name));
  if (!function) throw Exception(std::string("HTTP client set-up failed: libcurl has no ") + name);
}

TCurlLibrary LoadCurl() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) throw Exception(std::string("HTTP client set-up failed: ") + dlerror());
  TCurlLibrary curl;
  Resolve(library, "curl_global_init", curl.GlobalInit);
  Resolve(library, "curl_easy_init", curl.Init);
  Resolve(library, "curl_easy_setopt", curl.SetOpt);
  Resolve(library, "curl_easy_getinfo", curl.GetInfo);
  Resolve(library, "curl_easy_perform", curl.Perform);
  Resolve(library, "curl_easy_cleanup", curl.Cleanup);
  Resolve(library, "curl_easy_strerror", curl.StrError);
  return curl;  // the library stays loaded until the process ends
}

const TCurlLibrary& Curl() {
  static const TCurlLibrary curl = LoadCurl();
  return curl;
}

bool IsHttpUrl(const std::string& url) { return StartsText("http://", url) || StartsText("https://", url); }

void InitCurlOnce() {
  static const CURLcode code = Curl().GlobalInit(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) throw Exception(std::string("HTTP client set-up failed: ") + Curl().StrError(code));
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

// A name beside the target that does not exist yet (the file is then created exclusively).
std::string TemporaryName(const std::string& target) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08llx.part", static_cast<unsigned long long>(random() & 0xffffffffULL));
  return target + suffix;
}

}  // namespace

// ---- downloader ----

TFileDownloader::TFileDownloader() {
  InitCurlOnce();
  CURL* curl = Curl().Init();
  if (!curl) throw Exception("HTTP client set-up failed");
  HttpClient = curl;
  Curl().SetOpt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // A redirect loop would otherwise never end.
  Curl().SetOpt(curl, CURLOPT_MAXREDIRS, 15L);
  Curl().SetOpt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().SetOpt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().SetOpt(curl, CURLOPT_NOSIGNAL, 1L);
  Curl().SetOpt(curl, CURLOPT_HEADERFUNCTION, HeaderCallback);
  Curl().SetOpt(curl, CURLOPT_HEADERDATA, this);
  Curl().SetOpt(curl, CURLOPT_WRITEFUNCTION, BodyCallback);
  Curl().SetOpt(curl, CURLOPT_WRITEDATA, this);
  Curl().SetOpt(curl, CURLOPT_XFERINFOFUNCTION, TransferCallback);
  Curl().SetOpt(curl, CURLOPT_XFERINFODATA, this);
  Curl().SetOpt(curl, CURLOPT_NOPROGRESS, 0L);
  // A URL without a password (as saved sessions hold them) takes it from ~/.netrc.
  Curl().SetOpt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
}

TFileDownloader::~TFileDownloader() { Curl().Cleanup(static_cast<CURL*>(HttpClient)); }

size_t TFileDownloader::OnHeaderLine(const char* data, size_t size) {
  std::string line(data, size);
  if (StartsText("HTTP/", line)) {  // a new response (after a redirect) starts
    FStatusLine = Trim(line);
    FHeaders.clear();
  }
  FHeaders += TrimRight(line);
  FHeaders += '\n';
  return size;
}

size_t TFileDownloader::OnBody(const char* data, size_t size) {
  if (Stopped || !FAdapter) return 0;
  long status = 0;
  Curl().GetInfo(static_cast<CURL*>(HttpClient), CURLINFO_RESPONSE_CODE, &status);
  // The body of an error page is no data; refuse it before a byte reaches the file.
  if (status != 200) return 0;
  if (FAdapter->Write(data, static_cast<int64_t>(size)) != static_cast<int64_t>(size)) {
    FWriteFailed = true;
    return 0;
  }
  return size;
}

void TFileDownloader::OnStreamProgress(int64_t percent) {
  Monitor->Progress(static_cast<int32_t>(percent));
  double now = static_cast<double>(GetTickCount64());
  if (now - LastPumpTick > 1000) {
    if (ProcessMessages)
      ProcessMessages();
    else if (GlobalUIAgent)
      GlobalUIAgent->ProcessMessages();
    LastPumpTick = now;
  }
}

void TFileDownloader::Request(const std::string& url, bool head) {
  CURL* curl = static_cast<CURL*>(HttpClient);
  char errorText[CURL_ERROR_SIZE] = "";
  FStatusLine.clear();
  FHeaders.clear();
  FWriteFailed = false;
  Curl().SetOpt(curl, CURLOPT_URL, url.c_str());
  Curl().SetOpt(curl, CURLOPT_ERRORBUFFER, errorText);
  if (head)
    Curl().SetOpt(curl, CURLOPT_NOBODY, 1L);
  else
    Curl().SetOpt(curl, CURLOPT_HTTPGET, 1L);
  CURLcode code = Curl().Perform(curl);
  Curl().SetOpt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (Stopped) return;
  long status = 0;
  Curl().GetInfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (FWriteFailed) throw EInOutError("Cannot write the downloaded data to the file");
  if ((code == CURLE_OK || code == CURLE_WRITE_ERROR) && status != 200 && status != 0)
    throw Exception(FStatusLine.empty() ? "HTTP status " + IntToStr(status) : FStatusLine);
  if (code != CURLE_OK) throw Exception(*errorText ? errorText : Curl().StrError(code));
}

bool TFileDownloader::Download(const std::string& url, const std::string& fileName) {
  if (!IsHttpUrl(url)) throw Exception("Only http and https URLs can be downloaded: " + MaskUrlCredentials(url));
  if (!Monitor) throw Exception("TFileDownloader.Download: no progress monitor set.");
  LogDebug("TFileDownloader.Download " + MaskUrlCredentials(url));
  Stopped = false;
  ContentLength = 0;
  Monitor->Reset();

  Request(url, true);
  // The first CONTENT-LENGTH line of the final response; what does not read as a 32-bit
  // number (2 GiB and more included) counts as unknown.
  for (size_t start = 0; start < FHeaders.size();) {
    size_t end = FHeaders.find('\n', start);
    std::string line = FHeaders.substr(start, end - start);
    start = end + 1;
    if (UpperCase(line).find("CONTENT-LENGTH:") == std::string::npos) continue;
    ContentLength = StrToIntDef(Trim(line.substr(line.find(':') + 1)), 0);
    if (ContentLength < 0) ContentLength = 0;
    break;
  }

  const std::string partFile = TemporaryName(fileName);
  bool complete = false;
  try {
    std::unique_ptr<TFileByteStream> file;
    try {
      file = std::make_unique<TFileByteStream>(partFile, true);
    } catch (const EInOutError&) {
      throw EInOutError("Cannot create file " + fileName);
    }
    TFileByteStream* rawFile = file.get();
    TStreamAdapter adapter(std::move(file), ContentLength);
    adapter.OnProgress = [this](TStreamAdapter*, int64_t percent) { OnStreamProgress(percent); };
    Monitor->SetTotal(100);
    Monitor->StartTick = static_cast<double>(GetTickCount64());
    LastPumpTick = Monitor->StartTick;

    FAdapter = &adapter;
    try {
      Request(url, false);
    } catch (...) {
      FAdapter = nullptr;
      throw;
    }
    FAdapter = nullptr;
    if (!Stopped) {
      // The announced length may differ from what the body brought; keep only the body.
      adapter.SetSize(adapter.GetPosition());
      rawFile->Close();
      complete = true;
    }
  } catch (...) {
    std::error_code ec;
    fs::remove(partFile, ec);
    throw;
  }

  std::error_code ec;
  if (!complete) {
    fs::remove(partFile, ec);
    Monitor->ShowProgressText("Download Stopped.");
    return false;
  }
  fs::rename(partFile, fileName, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partFile, ignored);
    throw EInOutError("Cannot replace " + fileName + ": " + ec.message());
  }
  Monitor->SetPosition(100);
  Monitor->ShowProgressText("Download Complete.");
  return true;
}

}  // namespace quarlen
