// Lists the files of a source folder that match a file mask, optionally with every sub
// folder: the input files of a folder conversion, their number and the first non-empty one
// (the sample file of the set). Listings are sorted by name (byte order of the UTF-8 name), so
// the order and the sample file are the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/UStringList.h"

namespace quarlen {

class TFolderScanner {
 public:
  // File names are told apart by letter case, as the file system does: "A.csv" is not "a.csv".
  TFolderScanner() { Files.CaseSensitive = true; }
  void SetFolder(const std::string& folder) { Folder = folder; }
  void SetMask(const std::string& mask) { Mask = mask; }
  void SetRecursive(bool recursive) { Recursive = recursive; }
  // Callers clear before each scan; Scan adds to what is there.
  void Clear();
  // A folder that does not exist (or cannot be read) yields no files. Links to folders are
  // not followed, so a link loop cannot trap the scan.
  void Scan();
  // Whether a file of this name is one the scan takes, by the mask (a ".DS_Store" file never).
  bool Matches(const std::string& name) const;

  std::string Folder;        // ends with "/" after a scan
  std::string Mask = "*.*";  // "*.csv"; "*.*" for every file, with or without a dot
  bool Recursive = false;
  int32_t FileCount = 0;
  std::string FirstFile;     // full path of the first non-empty file; "" when none
  TStringList Files;         // full paths, the folder's own files before its sub folders'
  // What matched the mask but is no file to read, in finding order, each as "Not a regular
  // file: <path> is a named pipe (FIFO)" (a socket, a device, a folder the scan does not enter,
  // a link to nothing, a loop of links).
  std::vector<std::string> LeftOut;

 private:
  void ScanFolder();
};

// File-mask match as folder listings do it: "*" and "?" wildcards, letter case ignored, and a
// mask ending in ".*" also matches names without any dot.
bool MatchesFileMask(std::string_view name, std::string_view mask);

}  // namespace quarlen
