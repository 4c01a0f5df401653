// File checks, the extra "FileName" column, the once-per-file log and the rejected-rows name
// shared by every reader of one file.
#include "engine/UFileReader.h"

#include <algorithm>
#include <climits>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "text/UEncoding.h"
#include "text/ULineCount.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

// Only the last extension of the file-name part goes: "/in/v1.2/data" keeps its folder intact
// and "a.b.txt" becomes "a.b".
std::string WithoutExtension(std::string_view path) { return ChangeFileExt(path, ""); }

}  // namespace

void TFileReader::SetFileName(const std::string& name) {
  // One look at the file answers all three questions: a folder of files asks them for every
  // file, several times.
  int64_t size = 0, modified = 0;
  if (!GetFileStamp(name, size, modified)) {
    // A pipe or a device is refused by what it is: reading one could wait for ever, or never end.
    throw Exception(NoFileText(name));
  }
  if (size == 0) throw Exception("The file is empty: " + name);
  NoteOddName(name);
  FFileName = name;
  if (NeedLineCount()) {
    TCountLineResult result = TFileLineCountCache::GetLineCount(name, size, modified);
    FLineCount = static_cast<int>(std::clamp<int64_t>(result.LineCount, 0, INT_MAX));
    FIsLineCountEstimated = result.Estimated;
  }
}

void TFileReader::NoteOddName(const std::string& name) {
  NoteNameWithLineBreak(name);
  // The options set the same name several times per item: the warning is given once.
  if (name == FOddNameWarned || IsValidUtf8(name)) return;
  FOddNameWarned = name;
  const std::string text = LogFileText(name) +
                           ": the file name is not valid UTF-8; in the log and in the FileName column each invalid "
                           "byte sequence of it reads as U+FFFD";
  NoteInRunLog(text);
}

void TFileReader::LogFileInfo() {
  // The details cost a look at the file (and its first lines): only for a debug log.
  if (!LogDebugEnabled() || TDebugHelper::HasInfo(FFileName)) return;
  TLogger* log = TLog::GlobalLogger();
  log->Debug(FFileName);
  log->Debug(GetFileSizeText(FFileName));
  if (NeedLineCount()) log->Debug(IntToStr(FLineCount) + " lines");
  if (NeedLogFileContent()) log->Debug(GetFilePreviewText(FFileName, GetFileEncoding(), FLineCount));
  TDebugHelper::AddInfo(FFileName);
}

std::string TFileReader::GetFileEncoding() { return DetectFileEncoding(FFileName); }

int TFileReader::GetColumnCount() { return FColumnNames.Count() + (FFileNameColumn ? 1 : 0); }

std::string TFileReader::GetColumnName(int index) {
  if (FFileNameColumn && index == FColumnNames.Count()) return "FileName";
  return FColumnNames[index];
}

std::string_view TFileReader::GetValue(int index) {
  if (FFileNameColumn && index == FColumnNames.Count()) {
    // Built again only for another name or flag: both may change after the name was set.
    if (FFileNameValueOf != FFileName || FFileNameValueWithoutExt != FFileNameWithoutExt) {
      std::string_view name = FFileName;
      size_t slash = name.find_last_of('/');
      if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
      if (FFileNameWithoutExt) {
        size_t dot = name.find_last_of('.');
        if (dot != std::string_view::npos) name = name.substr(0, dot);
      }
      // A target in UTF-8 (CSV, JSON, XML) must not receive bytes that are no text.
      FFileNameValue = IsValidUtf8(name) ? std::string(name) : ToValidUtf8(name);
      FFileNameValueOf = FFileName;
      FFileNameValueWithoutExt = FFileNameWithoutExt;
    }
    return FFileNameValue;
  }
  // A record's values beyond the data columns come after the "FileName" column.
  if (FFileNameColumn && index > FColumnNames.Count()) return ColumnValueNoFileName(index - 1);
  return ColumnValueNoFileName(index);
}

std::string TFileReader::GetDescription() { return "From File: " + FFileName; }

std::string BadFileNameOf(const std::string& fileName) {
  std::string ext = ExtractFileExt(fileName);
  bool spreadsheetLike = ext == ".txt" || ext == ".xls" || ext == ".xlsx";
  return WithoutExtension(fileName) + "_bad" + (spreadsheetLike ? ".csv" : ".txt");
}

std::string TFileReader::GetBadFileName() { return BadFileNameOf(FFileName); }

}  // namespace quarlen
