// The files a session file names, learnt from its keys as the session's models read them, and
// from its source folder's listing: what a run must know before it writes anything, without
// loading the session, which reads its sources and fetches its URL source.
#pragma once

#include <string>

#include "engine/URunFileNames.h"

namespace quarlen {

class TConvertSessionObjectFactory;

struct TSessionFiles {
  TRunFileNames Run;
  // The local file a URL source is fetched into (also one of Run.Sources); "" without one.
  std::string DownloadFile;
  // Each item writes a file of its own (a folder into a folder of files).
  bool OwnTargets = false;
};

// What the session file `sessionFile` names: its source file or source folder (with its mask,
// whose files are listed when first asked for, and where converted files are moved), the local
// file of its URL source, its targets (for a folder into a folder, one per item, named as the
// run names them, which lists the folder). Keys are read as the models read them: the section
// the session is loaded from, older key names where the current one is empty, values trimmed.
// No source is read. A file whose keys can not be read names nothing.
TSessionFiles SessionFilesOfKeys(TConvertSessionObjectFactory& factory, const std::string& sessionFile);

// Raises what refuses the session for its targets, in the words its first item would use, so
// that a URL source is not fetched for a session that then writes nothing: no target file
// named, a target that is `downloadFile` (the local file the source is fetched into) under any
// name, a target that can not be written or replaced.
void CheckTargetsBeforeDownload(const TSessionFiles& files, const std::string& downloadFile);

}  // namespace quarlen
