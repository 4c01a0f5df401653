// Shows a written target file: an Excel target's workbook opens in the application the
// desktop associates with it, any other target in the read-only text viewer (at most 1000
// lines). A target file that does not exist raises "No file to view: ...".
#pragma once

#include <functional>
#include <string>

#include "model/UDestDataViewer.h"

namespace quarlen {

class TFileDestDataViewer : public TDestDataViewer {
 public:
  static constexpr int TextLineLimit = 1000;
  void ShowDest(TDestOptions& destOptions) override;
};

// Opens a document with its associated application. The default runs "xdg-open" through
// PATH with the file as its one argument (no shell) and does not wait for the application;
// the desktop program may register its own opener.
using TOpenDocumentFunc = std::function<void(const std::string& fileName)>;
void SetDocumentOpener(TOpenDocumentFunc opener);
// The read-only text viewer (file, encoding, line limit); registered by the desktop program.
using TShowTextFileFunc =
    std::function<void(const std::string& fileName, const std::string& encoding, int lineLimit)>;
void SetTextFileViewer(TShowTextFileFunc viewer);

// The default opener; raises Exception when "xdg-open" cannot be started.
void OpenDocumentWithXdgOpen(const std::string& fileName);

}  // namespace quarlen
