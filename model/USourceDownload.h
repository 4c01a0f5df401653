// The download of a URL source into its local data file. The models only call it; the
// command-line layer registers the real downloader (HTTP, progress monitor that shows nothing).
#pragma once

#include <functional>
#include <string>

namespace quarlen {

// Fetches `url` into `fileName`, replacing the file; raises Exception with the downloader's
// message on failure.
using TSourceDownloadFunc = std::function<void(const std::string& url, const std::string& fileName)>;

void SetSourceDownloader(TSourceDownloadFunc downloader);

// Runs before a download into `fileName` starts, before anything of it is logged; raises to
// refuse the download. A command-line run checks there that its log file is not that file,
// and that the session's targets would not refuse it once the file is fetched.
using TBeforeSourceDownloadFunc = std::function<void(const std::string& fileName)>;

// Installs the check while it lives, and the earlier one again afterwards.
class TBeforeSourceDownload {
 public:
  explicit TBeforeSourceDownload(TBeforeSourceDownloadFunc check);
  ~TBeforeSourceDownload();
  TBeforeSourceDownload(const TBeforeSourceDownload&) = delete;
  TBeforeSourceDownload& operator=(const TBeforeSourceDownload&) = delete;

 private:
  TBeforeSourceDownloadFunc FOld;
};

// Runs the installed check, if any.
void CheckBeforeSourceDownload(const std::string& fileName);
// Runs the registered downloader; raises Exception("No URL downloader is available.") when
// none is registered.
void DownloadSourceFile(const std::string& url, const std::string& fileName);

}  // namespace quarlen
