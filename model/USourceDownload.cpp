// The registered URL downloader of the source options.
#include "model/USourceDownload.h"

#include "app/UExceptions.h"

namespace quarlen {

namespace {
// These are function-local statics, so they are built on first use and start empty.
TSourceDownloadFunc& Downloader() {
  static TSourceDownloadFunc downloader;
  return downloader;
}
TBeforeSourceDownloadFunc& BeforeDownload() {
  static TBeforeSourceDownloadFunc check;
  return check;
}
}  // namespace

// The current check is moved out before the new one is installed. Nested guards therefore put back
// their predecessors in reverse order.
TBeforeSourceDownload::TBeforeSourceDownload(TBeforeSourceDownloadFunc check) : FOld(std::move(BeforeDownload())) {
  BeforeDownload() = std::move(check);
}

TBeforeSourceDownload::~TBeforeSourceDownload() { BeforeDownload() = std::move(FOld); }

void CheckBeforeSourceDownload(const std::string& fileName) {
  // An empty check means nothing is checked, and the download may go ahead.
  if (BeforeDownload()) BeforeDownload()(fileName);
}

void SetSourceDownloader(TSourceDownloadFunc downloader) { Downloader() = std::move(downloader); }

void DownloadSourceFile(const std::string& url, const std::string& fileName) {
  // Without a registered downloader the run fails here instead of calling an empty function.
  if (!Downloader()) throw Exception("No URL downloader is available.");
  Downloader()(url, fileName);
}

}  // namespace quarlen
