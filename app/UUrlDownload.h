// Downloads a URL source into a local data file over HTTP or HTTPS (libcurl), reporting
// the percentage written to a progress monitor and keeping the windows responsive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace quarlen {

class TProgressMonitor;

enum : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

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

// A file opened for writing; with `exclusive` the file must not exist yet.
class TFileByteStream : public TByteStream {
 public:
  TFileByteStream(const std::string& fileName, bool exclusive);
  ~TFileByteStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  void Close();  // raises EInOutError when buffered bytes cannot be written

 private:
  std::string FFileName;
  FILE* FFile = nullptr;
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

// Wraps a stream and reports, after every read and write, how much of it is done.
class TStreamAdapter : public TByteStream {
 public:
  // Sizes the inner stream to `expectedSize` and moves to its start.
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
};

class TFileDownloader {
 public:
  TFileDownloader();
  ~TFileDownloader();
  TFileDownloader(const TFileDownloader&) = delete;
  TFileDownloader& operator=(const TFileDownloader&) = delete;

  void SetProgressMonitor(TProgressMonitor* monitor) { Monitor = monitor; }

  // Fetches `url` (http or https only) into `fileName`. The body goes to a temporary file
  // beside the target, which replaces the target only after a complete transfer with
  // status 200; otherwise the temporary file is deleted and an older target stays as it
  // was. Returns true when the file was replaced, false when Stop ended the transfer;
  // raises Exception on a refused URL, a status other than 200, or a network, TLS or
  // file failure.
  bool Download(const std::string& url, const std::string& fileName);
  // Ends the running transfer; called from the message pump while Download runs.
  void Stop() { Stopped = true; }

  // Lets the user interface handle pending messages, at most about once a second during
  // the transfer (the only moment Stop can be called); unset means the program's
  // user-interface agent.
  std::function<void()> ProcessMessages;

  void* HttpClient = nullptr;  // the libcurl handle
  TProgressMonitor* Monitor = nullptr;
  int64_t ContentLength = 0;
  double LastPumpTick = 0;
  bool Stopped = false;

  // Callbacks of the HTTP library; public only for the C callback glue.
  size_t OnHeaderLine(const char* data, size_t size);
  size_t OnBody(const char* data, size_t size);

 private:
  void Request(const std::string& url, bool head);
  void OnStreamProgress(int64_t percent);
  std::string FStatusLine;
  std::string FHeaders;  // header lines of the last response, LF-separated
  TStreamAdapter* FAdapter = nullptr;
  bool FWriteFailed = false;
};

// The URL with any user name and password replaced by "***", for log lines.
std::string MaskUrlCredentials(const std::string& url);
// The URL without the password of its user information ("user:secret@host" -> "user@host"),
// as session files keep it: a saved session's download takes the password from ~/.netrc.
std::string UrlWithoutPassword(const std::string& url);

}  // namespace quarlen
