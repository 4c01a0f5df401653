// Logger registry, appenders and the in-memory debug log.
#include "app/ULog.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

#include "app/UExceptions.h"
#include "app/UFileSystem.h"
#include "app/URtl.h"
#include "app/USecrets.h"
#include "app/UUrl.h"
#include "text/UEncoding.h"

namespace quarlen {

namespace {

struct TLogRegistry {
  std::vector<std::pair<std::string, std::unique_ptr<TLogger>>> Loggers;
  TMemoryLogAppender DebugLog;
  std::set<std::string> InfoKeys;  // lower-cased keys

  TLogRegistry() {
    DebugLog.SetDebugLevel();
    DebugLog.MaxLength = 524288;
    Find("Global")->AddAppender(&DebugLog);
  }

  TLogger* Find(std::string_view name) {
    for (auto& [key, logger] : Loggers)
      if (SameText(key, name)) return logger.get();
    Loggers.emplace_back(std::string(name), std::make_unique<TLogger>());
    return Loggers.back().second.get();
  }
};

TLogRegistry& Registry() {
  static TLogRegistry registry;
  return registry;
}

// The wizard's pages read large files on a helper thread, whose readers log too: loggers and
// appenders are used under one lock (recursive: an appender may log again).
std::recursive_mutex& LogLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

TLogAppender::~TLogAppender() = default;

std::string LogFileTimeStamp() {
  TLocalTime t = NowLocal();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d.%02d.%02d.%03d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second, t.Millisecond);
  return buf;
}

void AppendLogLine(const std::string& fileName, const std::string& message) {
  AppendLogLine(fileName, message, LogFileTimeStamp());
}

namespace {

// The parts of noted file names that hold a line break, longest first.
struct TNamesWithLineBreaks {
  std::mutex Lock;
  std::atomic<bool> Any{false};
  std::vector<std::string> Parts;
};

TNamesWithLineBreaks& NamesWithLineBreaks() {
  static TNamesWithLineBreaks names;
  return names;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The text with its control characters shown; `kept` tells which stay as they are. Most texts
// hold none: they are looked through once and copied.
template <typename TKept>
std::string ShowControls(std::string_view text, TKept kept) {
  size_t i = 0;
  while (i < text.size() && (EscapedCharLength(text, i) == 0 || kept(text, i))) ++i;
  if (i == text.size()) return std::string(text);
  std::string shown(text.substr(0, i));
  static const char digits[] = "0123456789abcdef";
  for (; i < text.size(); ++i) {
    const size_t length = EscapedCharLength(text, i);
    if (length == 0 || kept(text, i)) {
      shown += text[i];
      continue;
    }
    const unsigned char code = static_cast<unsigned char>(text[i + length - 1]);
    if (length == 3) {
      // E2 80 AA is U+202A: the code point from its last two bytes.
      const unsigned point = 0x2000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) | (code & 0x3Fu);
      shown += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) shown += digits[(point >> shift) & 15];
      i += 2;
      continue;
    }
    switch (code) {
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\t': shown += "\\t"; break;
      default:
        shown += "\\x";
        shown += digits[code >> 4];
        shown += digits[code & 15];
    }
    i += length - 1;
  }
  return shown;
}

// Every line a log file gets passes here, so this is where secrets stay out of them.
std::string LogFileLine(const std::string& stamp, std::string_view message) {
  return "[" + stamp + "] " + LogFileText(MaskSecrets(message)) + "\n";
}

}  // namespace

size_t ControlCharLength(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < text.size()) {
    const unsigned char next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

size_t EscapedCharLength(std::string_view text, size_t i) {
  if (static_cast<unsigned char>(text[i]) != 0xE2) return ControlCharLength(text, i);
  if (i + 2 >= text.size()) return 0;
  const unsigned char second = static_cast<unsigned char>(text[i + 1]);
  const unsigned char third = static_cast<unsigned char>(text[i + 2]);
  // U+2028 to U+202E (E2 80 A8 to AE) and U+2066 to U+2069 (E2 81 A6 to A9).
  if (second == 0x80 && third >= 0xA8 && third <= 0xAE) return 3;
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
  return 0;
}

std::string ControlCharsShown(std::string_view text) {
  return ShowControls(text, [](std::string_view, size_t) { return false; });
}

std::string StrayControlCharsShown(std::string_view message) {
  return ShowControls(message, [](std::string_view text, size_t i) {
    return text[i] == '\t' || text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
  });
}

std::string TextStartShown(std::string_view text, size_t length) {
  size_t cut = std::min(kShownTextStart, text.size());
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return ControlCharsShown(text.substr(0, cut)) + "... (" + std::to_string(length) + " characters)";
}

std::string BoundedTextShown(std::string_view text) {
  const size_t length = Utf8Length(text);
  return length <= kMaxShownTextLength ? ControlCharsShown(text) : TextStartShown(text, length);
}

std::string ShownMessage(std::string_view message) {
  std::string shown = StrayControlCharsShown(MaskSecrets(message));
  if (!IsValidUtf8(shown)) shown = ToValidUtf8(shown);
  return shown;
}

void NoteInRunLog(const std::string& text) {
  TLog::GlobalLogger()->Warn(text);
  TLog::GetLogger("cmdline")->Warn(text);
}

void NoteNameWithLineBreak(std::string_view fileName) {
  if (!HasLineBreak(fileName)) return;
  TNamesWithLineBreaks& names = NamesWithLineBreaks();
  std::lock_guard<std::mutex> locked(names.Lock);
  auto note = [&](std::string_view part) {
    if (!HasLineBreak(part)) return;
    if (std::find(names.Parts.begin(), names.Parts.end(), part) != names.Parts.end()) return;
    names.Parts.emplace_back(part);
  };
  // Each folder or file name of the path that holds one, and the file name without its
  // extension, which the names made from it begin with.
  size_t start = 0;
  while (start <= fileName.size()) {
    size_t slash = fileName.find('/', start);
    if (slash == std::string_view::npos) slash = fileName.size();
    std::string_view part = fileName.substr(start, slash - start);
    note(part);
    size_t dot = part.rfind('.');
    if (dot != std::string_view::npos && dot > 0) note(part.substr(0, dot));
    start = slash + 1;
  }
  std::sort(names.Parts.begin(), names.Parts.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  names.Any = true;
}

std::string LogFileText(std::string_view text) {
  std::string shown(text);
  TNamesWithLineBreaks& names = NamesWithLineBreaks();
  if (names.Any && HasLineBreak(shown)) {
    std::lock_guard<std::mutex> locked(names.Lock);
    for (const std::string& part : names.Parts) {
      if (shown.find(part) == std::string::npos) continue;
      shown = StringReplace(shown, part, ControlCharsShown(part));
    }
  }
  shown = StrayControlCharsShown(shown);
  if (!IsValidUtf8(shown)) shown = ToValidUtf8(shown);
  return shown;
}

namespace {

// A log pipe's reader that left is named, as a pipe target's is: its lines end there, not
// because of the run. An open finds no reader (ENXIO), a write a reader gone (EPIPE).
std::string ReaderLeft() { return " (" + WriteFailureText(EPIPE) + ")"; }

std::FILE* OpenLogFile(const std::string& fileName) {
  int error = 0;
  std::FILE* file = OpenToAppendLines(fileName, error);
  if (file) return file;
  throw EInOutError("Cannot open log file " + fileName + (error == ENXIO ? ReaderLeft() : ""));
}

// Why a line could not be written: a reader that left, a full disk.
EInOutError WriteFailure(const std::string& fileName, int error) {
  return EInOutError("Cannot write log file " + fileName + (error ? " (" + WriteFailureText(error) + ")" : ""));
}

struct TFailedLogList {
  std::mutex Lock;
  std::map<std::string, bool> Logs;  // file name: the failure stopped the run
};

TFailedLogList& FailedLogList() {
  static TFailedLogList list;
  return list;
}

}  // namespace

void AppendLogLine(const std::string& fileName, const std::string& message, const std::string& stamp) {
  if (fileName.empty()) return;
  std::string line = LogFileLine(stamp, message);
  FILE* f = OpenLogFile(fileName);
  errno = 0;
  size_t written = std::fwrite(line.data(), 1, line.size(), f);
  const int error = errno;
  int closed = std::fclose(f);
  if (written != line.size() || closed != 0) throw WriteFailure(fileName, error ? error : errno);
}

void TLogFile::Append(const std::string& fileName, const std::string& message) {
  Append(fileName, std::initializer_list<std::string_view>{message});
}

void TLogFile::Append(const std::string& fileName, std::initializer_list<std::string_view> messages) {
  if (fileName.empty()) return;
  if (fileName != FFileName) {
    Close();
    FFile = OpenLogFile(fileName);
    FFileName = fileName;
  }
  const std::string stamp = LogFileTimeStamp();
  std::string lines;
  for (std::string_view message : messages) lines += LogFileLine(stamp, message);
  errno = 0;
  const bool written = std::fwrite(lines.data(), 1, lines.size(), FFile) == lines.size();
  if (!written || std::fflush(FFile) != 0) {
    const int error = errno;
    Close();  // the next line tries the file anew
    throw WriteFailure(fileName, error);
  }
}

void TLogFile::Close() {
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
  FFileName.clear();
}

void TFileLogAppender::Append(const std::string& message) {
  if (FileName.empty()) return;
  if (FHolding) {
    FHeld.emplace_back(LogFileTimeStamp(), message);
    return;
  }
  Write(message, LogFileTimeStamp());
}

void TFileLogAppender::Release() {
  FHolding = false;
  std::vector<std::pair<std::string, std::string>> held;
  held.swap(FHeld);
  for (const auto& [stamp, message] : held) Write(message, stamp);
}

void TFileLogAppender::Drop() {
  FHolding = false;
  FHeld.clear();
}

void TFileLogAppender::Write(const std::string& message, const std::string& stamp) {
  if (RunLog && TFailedLogs::Has(FileName)) return;
  try {
    AppendLogLine(FileName, message, stamp);
  } catch (const std::exception& e) {
    const bool first = RunLog ? TFailedLogs::Note(FileName) : !FReportedFailure;
    FReportedFailure = true;
    if (first) std::cerr << ShownMessage(e.what()) << std::endl;
  }
}

bool TFailedLogs::Note(const std::string& fileName) {
  TFailedLogList& list = FailedLogList();
  std::lock_guard<std::mutex> locked(list.Lock);
  return list.Logs.emplace(fileName, false).second;
}

bool TFailedLogs::Has(const std::string& fileName) {
  TFailedLogList& list = FailedLogList();
  std::lock_guard<std::mutex> locked(list.Lock);
  return list.Logs.count(fileName) > 0;
}

void TFailedLogs::NoteStoppedRun(const std::string& fileName) {
  TFailedLogList& list = FailedLogList();
  std::lock_guard<std::mutex> locked(list.Lock);
  auto found = list.Logs.find(fileName);
  if (found != list.Logs.end()) found->second = true;
}

bool TFailedLogs::StoppedRun(const std::string& fileName) {
  TFailedLogList& list = FailedLogList();
  std::lock_guard<std::mutex> locked(list.Lock);
  auto found = list.Logs.find(fileName);
  return found != list.Logs.end() && found->second;
}

void TFailedLogs::Forget(const std::string& fileName) {
  TFailedLogList& list = FailedLogList();
  std::lock_guard<std::mutex> locked(list.Lock);
  list.Logs.erase(fileName);
}

void TMemoryLogAppender::Append(const std::string& message) {
  TLocalTime t = NowLocal();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d\t", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second, t.Millisecond);
  Lines.push_back(stamp + StrayControlCharsShown(message));
  TrimText();
}

std::string TMemoryLogAppender::GetText() const {
  std::lock_guard<std::recursive_mutex> locked(LogLock());
  std::string text;
  for (const auto& line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TMemoryLogAppender::TrimText() {
  if (MaxLength < 6) return;  // too short to hold the "......" mark: never trimmed
  if (AppendCount < 1000) {
    ++AppendCount;
    return;
  }
  AppendCount = 0;
  // The text is every line followed by CR LF. The result is "......" and the text's last
  // MaxLength - 6 characters, split again at every CR LF: worked out on the lines in place,
  // so a trim moves no more text than the one line it cuts.
  size_t length = 0;
  for (const std::string& line : Lines) length += line.size() + 2;
  if (static_cast<int64_t>(length) <= MaxLength) return;
  const size_t tailLength = static_cast<size_t>(MaxLength - 6);
  if (tailLength == 0) {
    Lines.assign(1, "......");
    return;
  }
  size_t first = Lines.size(), taken = 0;
  while (taken < tailLength) taken += Lines[--first].size() + 2;
  // Of line `first` and its CR LF only the last `kept` characters stay (at least one).
  const size_t kept = Lines[first].size() + 2 - (taken - tailLength);
  std::string head = "......";
  if (kept >= 2) {
    head.append(Lines[first], Lines[first].size() - (kept - 2), std::string::npos);
  } else {
    head += '\n';  // the line break's LF alone: the next line follows it directly
    if (first + 1 < Lines.size()) head += Lines[++first];
  }
  Lines[first] = std::move(head);
  // A kept line holding CR LF itself becomes several, as the text splits there. Lines an
  // earlier trim kept were split then; only the cut line and the newer ones are looked at.
  // The kept lines are moved once, into a new list: the dropped ones are not moved to close
  // the gap first, and a line that splits is not inserted in place, moving all after it.
  const size_t keptLines = Lines.size() - first;
  const size_t wholeEnd = FWholeLines > first + 1 ? std::min(FWholeLines - first, keptLines) : 1;
  // The list of the last trim is reused: its room is there already, and fresh room each time
  // costs more than moving the lines.
  std::vector<std::string>& split = FSpare;
  split.clear();
  split.reserve(keptLines);
  auto splitInto = [&split](std::string& line) {
    size_t start = 0;
    for (size_t at; (at = line.find("\r\n", start)) != std::string::npos; start = at + 2)
      split.emplace_back(line, start, at - start);
    if (start == 0) {
      split.push_back(std::move(line));
    } else {
      split.emplace_back(line, start);
    }
  };
  for (size_t j = 0; j < keptLines; ++j) {
    std::string& line = Lines[first + j];
    if (j == 0 || j >= wholeEnd) {
      splitInto(line);
    } else {
      split.push_back(std::move(line));
    }
  }
  Lines.swap(split);
  split.clear();
  FWholeLines = Lines.size();
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  FAppenders.erase(std::remove(FAppenders.begin(), FAppenders.end(), appender), FAppenders.end());
}

void TLogger::Log(int32_t level, const std::string& message) {
  std::lock_guard<std::recursive_mutex> locked(LogLock());
  std::string formatted;
  for (TLogAppender* appender : FAppenders) {
    if (appender->Level > level) continue;
    if (formatted.empty()) formatted = FormatMessage(level, message);
    appender->Append(formatted);
  }
}

bool TLogger::IsEnabled(int32_t level) const {
  std::lock_guard<std::recursive_mutex> locked(LogLock());
  for (const TLogAppender* appender : FAppenders)
    if (appender->Level <= level) return true;
  return false;
}

std::string TLogger::FormatMessage(int32_t level, std::string_view message) {
  const char* prefix = "[debug]\t";
  switch (level) {
    case llInfo: prefix = "[info]\t"; break;
    case llWarn: prefix = "[warn]\t"; break;
    case llError: prefix = "[error]\t"; break;
    case llFatal: prefix = "[fatal]\t"; break;
    default: break;
  }
  return prefix + std::string(message);
}

TLogger* TLog::GetLogger(std::string_view name) {
  std::lock_guard<std::recursive_mutex> locked(LogLock());
  return Registry().Find(name);
}

TLogger* TLog::GlobalLogger() {
  // Asked for every step line: looked up once (loggers live as long as the program).
  static TLogger* const global = GetLogger("Global");
  return global;
}

TMemoryLogAppender& TDebugHelper::DebugLog() { return Registry().DebugLog; }

// Masked as a whole when shown (Show Log, the error report), rather than line by line as
// the step logging comes in.
std::string TDebugHelper::GetLogText() { return MaskSecrets(DebugLog().GetText()); }

void TDebugHelper::Clear() {
  DebugLog().Clear();
  Registry().InfoKeys.clear();
}

void TDebugHelper::SetEnabled(bool enabled) {
  std::lock_guard<std::recursive_mutex> locked(LogLock());
  DebugLog().Level = enabled ? llDebug : llFatal + 1;
  if (!enabled) Clear();
}

bool TDebugHelper::IsEnabled() { return DebugLog().Level <= llFatal; }

void TDebugHelper::AddInfo(const std::string& key) { Registry().InfoKeys.insert(LowerCase(key)); }

bool TDebugHelper::HasInfo(const std::string& key) { return Registry().InfoKeys.count(LowerCase(key)) > 0; }

}  // namespace quarlen
