// The file target viewer and the desktop opener.
#include "model/UFileDestDataViewer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/UExceptions.h"
#include "model/UDataConvertModel.h"
#include "model/UFileDestOptions.h"
#include "app/URtl.h"
#include "text/UStrUtils.h"

extern char** environ;

namespace quarlen {

namespace {
TOpenDocumentFunc& Opener() {
  static TOpenDocumentFunc opener = OpenDocumentWithXdgOpen;
  return opener;
}
TShowTextFileFunc& TextViewer() {
  static TShowTextFileFunc viewer;
  return viewer;
}
}  // namespace

void SetDocumentOpener(TOpenDocumentFunc opener) {
  Opener() = opener ? std::move(opener) : TOpenDocumentFunc(OpenDocumentWithXdgOpen);
}

void SetTextFileViewer(TShowTextFileFunc viewer) { TextViewer() = std::move(viewer); }

void OpenDocumentWithXdgOpen(const std::string& fileName) {
  std::string program = "xdg-open";
  std::string argument = fileName;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // An intermediate child starts the opener and ends at once, so the opener is never left
  // as a zombie of this process and this process never waits for the application.
  pid_t child = fork();
  if (child < 0) throw Exception("Cannot open " + fileName + ": " + std::strerror(errno));
  if (child == 0) {
    pid_t opener;
    int rc = posix_spawnp(&opener, program.c_str(), nullptr, nullptr, argv, environ);
    _exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Exception("Cannot open " + fileName + ": the program xdg-open could not be started.");
}

void TFileDestDataViewer::ShowDest(TDestOptions& destOptions) {
  auto& dest = CheckedCast<TFileDestOptions>(destOptions);
  std::string file = dest.GetDestFile();
  if (!FileExists(file)) throw Exception("No file to view: the run wrote no file " + file + ".");
  // The target's kind decides, not its name: an Excel target is a workbook whatever the
  // letter case of its extension, a text target named .xlsx is text.
  if (RemoveSetSuffix(dest.DestType) == "Excel") {
    Opener()(file);
    return;
  }
  if (!TextViewer()) throw Exception("No text viewer is available to show " + file + ".");
  TextViewer()(file, dest.GetEncoding(), TextLineLimit);
}

}  // namespace quarlen
