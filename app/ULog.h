// Named loggers in one process-wide registry, with file and in-memory appenders.
// "Global" receives the step logging of the whole program; the in-memory debug log
// (TDebugHelper) is attached to it from the start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarlen {

enum : int32_t { llDebug = 0, llInfo = 1, llWarn = 2, llError = 3, llFatal = 4 };

class TLogAppender {
 public:
  virtual ~TLogAppender();
  virtual void Append(const std::string& message) = 0;
  void SetDebugLevel() { Level = llDebug; }
  void SetInfoLevel() { Level = llInfo; }
  void SetErrorLevel() { Level = llError; }
  int32_t Level = llDebug;
};

// Appends "[yyyy-mm-dd hh.nn.ss.zzz] message" lines; opens and closes the file per line.
// A line that cannot be written is reported once on stderr and never fails the caller. The
// appender of a run's log (RunLog) then writes no more lines into that file (TFailedLogs).
//
// While held, lines wait in memory with their time stamps: Release writes them in order, Drop
// forgets them. A run holds its log until it knows the log is no source file of the session.
class TFileLogAppender : public TLogAppender {
 public:
  explicit TFileLogAppender(std::string fileName) : FileName(std::move(fileName)) {}
  void Append(const std::string& message) override;
  void Hold() { FHolding = true; }
  void Release();
  void Drop();
  std::string FileName;
  bool RunLog = false;

 private:
  void Write(const std::string& message, const std::string& stamp);

  bool FReportedFailure = false;  // of a log that is no run's
  bool FHolding = false;
  std::vector<std::pair<std::string, std::string>> FHeld;  // stamp, message
};

// Appends one time-stamped line to the file (created when missing), secrets masked
// (MaskSecrets). An empty file name does nothing. Raises EInOutError when the file cannot be opened or written.
void AppendLogLine(const std::string& fileName, const std::string& message);
// The same with a time stamp taken earlier (LogFileTimeStamp), for lines that were held back.
void AppendLogLine(const std::string& fileName, const std::string& message, const std::string& stamp);

// The run logs that can no longer be written (a pipe whose reader left, a full disk), by file
// name. From the first line that could not be written no line goes into that file any more: a
// reader that comes later, or room made meanwhile, would get a log with a gap. The failure is
// told once, by the writer that met it, and the run stops before its next item, since nothing
// it did from there on could be told; what the log would have said of each item's end goes to
// stderr instead. A run that starts anew (the wizard's next run) forgets the failure.
class TFailedLogs {
 public:
  // True when it is the first failure noted for the file: the caller tells it.
  static bool Note(const std::string& fileName);
  static bool Has(const std::string& fileName);
  // The failure stopped the run before an item or a session that it would have started.
  static void NoteStoppedRun(const std::string& fileName);
  static bool StoppedRun(const std::string& fileName);
  static void Forget(const std::string& fileName);
};

// A log file held open while a run writes it: every line reaches the file at once (appended,
// nothing kept back in a buffer), so a run that is killed keeps each line it wrote, while a
// line costs one write instead of an open, a write and a close.
class TLogFile {
 public:
  TLogFile() = default;
  ~TLogFile() { Close(); }
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;
  // As AppendLogLine; the file stays open for the next line to the same name.
  void Append(const std::string& fileName, const std::string& message);
  // Lines of one moment (an item's report) in one write, with one time stamp.
  void Append(const std::string& fileName, std::initializer_list<std::string_view> messages);
  void Close();

 private:
  std::string FFileName;
  std::FILE* FFile = nullptr;
};

// A file name that holds a line break (a source folder may hold any name). From then on every
// line of a log file shows the parts of the name around its line breaks with CR as "\r" and
// LF as "\n", so that an entry naming the file, or a name made from it (its name without the
// extension, its rejected-rows file), stays one line; other line breaks are left as they are.
void NoteNameWithLineBreak(std::string_view fileName);
// The text as log files show it: the noted names escaped, stray control characters shown
// (StrayControlCharsShown), invalid UTF-8 as U+FFFD.
std::string LogFileText(std::string_view text);

// Text from outside (a server's answer, an address, a file name, a value) as a message holds
// it: every character of EscapedCharLength shown, LF as "\n", CR as "\r", TAB as "\t", the
// other control characters as "\x1b" (a C1 control, UTF-8 encoded, as "\x9b"), the characters
// that turn the direction of text and the line and paragraph separators as "\u202e", so that
// it stays on one line, reads in the order it was written and never reaches a terminal as a
// command.
std::string ControlCharsShown(std::string_view text);
// The length in bytes of the control character at `text[i]`: 1 for C0 and DEL, 2 for a C1
// control (UTF-8 encoded); 0 for any other character.
size_t ControlCharLength(std::string_view text, size_t i);
// The length in bytes of the character at `text[i]` that messages show escaped: a control
// character (ControlCharLength); 3 for one that turns the direction of the text around it
// (U+202A to U+202E, U+2066 to U+2069) or separates lines or paragraphs (U+2028, U+2029),
// UTF-8 encoded; 0 for any other character.
size_t EscapedCharLength(std::string_view text, size_t i);
// The safety net of every place a message goes (log files, the in-memory logs, stderr, the
// dialogs): characters shown as ControlCharsShown does, except TAB, LF and a CR before LF,
// which lay out the program's own messages of several lines.
std::string StrayControlCharsShown(std::string_view message);
// Text from outside that may be of any length (a reason phrase, a header's value) as a
// message holds it: ControlCharsShown, and when it has more than kMaxShownTextLength
// characters, only its first kShownTextStart bytes (whole characters), "..." and its length
// ("... (80004 characters)"), so that it cannot fill a log or a terminal.
constexpr size_t kShownTextStart = 100;
constexpr size_t kMaxShownTextLength = 256;
std::string BoundedTextShown(std::string_view text);
// `text` as BoundedTextShown shows a text of `length` characters longer than allowed: its
// first kShownTextStart bytes, "..." and the length.
std::string TextStartShown(std::string_view text, size_t length);
// A message as stderr and the dialogs show it: secrets masked (MaskSecrets), stray control
// characters shown, bytes that are no UTF-8 as U+FFFD.
std::string ShownMessage(std::string_view message);

// The current local time as "yyyy-mm-dd hh.nn.ss.zzz", the stamp of file log lines.
std::string LogFileTimeStamp();

// Holds "yyyy-mm-dd hh:mm:ss:zzz<TAB>message" lines; every 1001st append trims the text
// to MaxLength characters ("......" and the tail) when it grew longer.
class TMemoryLogAppender : public TLogAppender {
 public:
  void Append(const std::string& message) override;
  std::string GetText() const;  // every line followed by CR LF
  void Clear() {
    Lines.clear();
    FWholeLines = 0;
  }
  bool IsEmpty() const { return Lines.empty(); }

  int32_t AppendCount = 0;
  std::vector<std::string> Lines;
  int32_t MaxLength = 0;

 private:
  void TrimText();
  size_t FWholeLines = 0;  // the first lines, known to hold no CR LF since the last trim
  std::vector<std::string> FSpare;  // the lines before the last trim, emptied, kept for its room
};

// A logger holds references to appenders it does not own.
class TLogger {
 public:
  void AddAppender(TLogAppender* appender) { FAppenders.push_back(appender); }
  void RemoveAppender(TLogAppender* appender);
  void Debug(const std::string& message) { Log(llDebug, message); }
  void Info(const std::string& message) { Log(llInfo, message); }
  void Warn(const std::string& message) { Log(llWarn, message); }
  void Error(const std::string& message) { Log(llError, message); }
  void Log(int32_t level, const std::string& message);
  // Whether a line of that level reaches any appender: callers that build a costly message
  // (a description, a file's details) ask first.
  bool IsEnabled(int32_t level) const;
  static std::string FormatMessage(int32_t level, std::string_view message);
  const std::vector<TLogAppender*>& Appenders() const { return FAppenders; }

 private:
  std::vector<TLogAppender*> FAppenders;
};

class TLog {
 public:
  // The logger of that name (letter case ignored), created on first request.
  static TLogger* GetLogger(std::string_view name);
  static TLogger* GlobalLogger();
};

// The in-memory debug log on "Global" (shown by "Show Log") and the keys of files
// whose details were already logged in this run.
class TDebugHelper {
 public:
  static TMemoryLogAppender& DebugLog();
  static std::string GetLogText();  // secrets masked (MaskSecrets)
  static void Clear();
  // A program that can never show the debug log (the command line one) turns it off, so its
  // lines are neither formatted nor kept.
  static void SetEnabled(bool enabled);
  static bool IsEnabled();
  static void AddInfo(const std::string& key);
  static bool HasInfo(const std::string& key);
};

// Shorthand for step logging on "Global" at debug level.
inline void LogDebug(const std::string& message) { TLog::GlobalLogger()->Debug(message); }
// Whether step logging at debug level goes anywhere: for messages that cost something to build.
inline bool LogDebugEnabled() { return TLog::GlobalLogger()->IsEnabled(llDebug); }
// A warning on "Global" and in the run's log ("cmdline"): what a run changed or left out of
// the data without failing.
void NoteInRunLog(const std::string& text);

}  // namespace quarlen
