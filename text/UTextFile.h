// Small text-file routines the readers, writers, option models and pages share: first and
// last lines, head and tail bytes decoded, previews for logs and pages, whole-file load and
// save, file-name parts, folder creation and a write test. Text is UTF-8 throughout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/UStringList.h"
#include "text/UEncoding.h"

namespace quarlen {

// A file opened for reading, closed on destruction. Failures raise EInOutError with
// "Cannot open file \"name\". reason" (or a read error naming the file).
class TInputFile {
 public:
  TInputFile() = default;
  explicit TInputFile(const std::string& fileName) { Open(fileName); }
  ~TInputFile() { Close(); }
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  void Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return FHandle >= 0; }
  const std::string& FileName() const { return FFileName; }
  // The size the file had when it was opened (the look that tells a folder from a file).
  int64_t Size() const { return FSize; }
  void Seek(int64_t position);
  // Reads up to `count` bytes; fewer only at the end of the file.
  size_t Read(char* buffer, size_t count);
  // The same from `position` on, without moving where Read goes on: several readers can read
  // one open file so.
  size_t ReadAt(int64_t position, char* buffer, size_t count) const;
  // The descriptor, for a look at the open file itself (-1 when closed).
  int Handle() const { return FHandle; }
  // Files opened so far in this process: what a run costs per file, for its tests.
  static int64_t OpenCount();

 private:
  // A plain descriptor: callers read in large blocks of their own, and a folder of small
  // files opens thousands, where every system call of a stream (a look, a seek) counts.
  int FHandle = -1;
  int64_t FPosition = 0;  // where the next read starts
  int64_t FSize = 0;
  std::string FFileName;
};

// Reading text; an empty encoding (and "Auto Detect") means "detect from the file". "UTF-16"
// and "UTF-32" read in the order of the mark at the file's start, from any part of it.
void ReadFirstLines(const std::string& fileName, int count, TStringList& list,
                    const std::string& encoding = "");
std::string ReadFirstLine(const std::string& fileName, const std::string& encoding = "");
// The first lines, each followed by CR LF.
std::string ReadFirstLinesText(const std::string& fileName, const std::string& encoding, int count);
// The first (last) `count` bytes of the file decoded; all of it when it is shorter.
std::string ReadFileHead(const std::string& fileName, const std::string& encoding, int64_t count);
std::string ReadFileTail(const std::string& fileName, const std::string& encoding, int64_t count);
// The whole text when `count` is 0 or it has no more lines; else its last `count` lines, each
// followed by CR LF.
std::string LastLines(std::string_view text, int count);
// The last lines among the file's last 1 MiB.
std::string ReadLastLinesText(const std::string& fileName, const std::string& encoding, int count);
// The preview of a file for logs and pages; `lineCount` is the file's line count.
std::string GetFilePreviewText(const std::string& fileName, const std::string& encoding,
                               int64_t lineCount);

// The whole file as lines joined with CR LF: encoding from the byte-order mark, UTF-8 without one.
std::string LoadFileText(const std::string& fileName);
// The same in the given encoding (its byte-order mark at the start is skipped).
std::string LoadWithEncoding(const std::string& fileName, TTextEncoding encoding);
// The whole file as UTF-8, without its byte-order mark: "utf8", "utf8bom", "ucs2le", "ucs2be"
// and "ansi" give lines joined with CR LF; every other encoding keeps the file's line ends. ""
// and "Auto Detect" detect (UTF-32 too); "UTF-16" and "UTF-32" read in the order of their mark.
std::string LoadTextFile(const std::string& fileName, const std::string& encoding);

// Writing: the text followed by CR LF; nothing happens for an empty file name.
void SaveTextToFile(std::string_view text, const std::string& fileName);
void AppendTextToFile(std::string_view text, const std::string& fileName);
// "" when an empty file could be written (the file then holds one CR LF), else the error text.
std::string TryCreateFile(const std::string& fileName);
// True when the file does not exist or can be opened for reading and writing.
bool IsFileWritable(const std::string& fileName);
// Why an existing file can not be written: "a folder of that name is in its place", or the
// system's text ("Read-only file system", "Permission denied"); "" when it can be, or does not
// exist. A pipe or a device is not opened for the test.
std::string FileWriteProblem(const std::string& fileName);
// Creates every missing folder of the path.
void ForceFolders(const std::string& path);

// "1023 Bytes", "1.500 KB", "2.000 MB", "   3.000 GB". Raises EInOutError for a missing file.
std::string GetFileSizeText(const std::string& fileName);
std::string FileSizeText(int64_t size);

// The file name without folder and without its last extension.
std::string ExtractFileBaseName(std::string_view path);
// The name without its last extension: "x.b.y.b" -> "x.b.y", "report" -> "report".
std::string RemoveFileExt(std::string_view name);

}  // namespace quarlen
