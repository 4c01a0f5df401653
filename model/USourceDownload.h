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
// Runs the registered downloader; raises Exception("No URL downloader is available.") when
// none is registered.
void DownloadSourceFile(const std::string& url, const std::string& fileName);

}  // namespace quarlen
