// Base of the objects that receive the lines of a run: each line can also go to a run-log
// file, appended as it comes (the file stays open until the run ends).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/ULog.h"

namespace quarlen {

class TConvertStatus;

class TOutputer {
 public:
  virtual ~TOutputer() = default;
  virtual void AttachStatus(TConvertStatus& status) = 0;
  virtual void Clear() {}
  // Appends "[time] text" to the log file; nothing when no log file is named. A log file
  // that can not be written raises nothing: a log never changes what an item does. Its
  // failure is output once as an error line, and no later line goes into it (TFailedLogs).
  virtual void Output(const std::string& text);
  // Lines of one moment into the log file in one write (a run of many small items writes
  // three per item); only for outputers that show lines nowhere else.
  void OutputLogLines(std::initializer_list<std::string_view> lines);
  // A line that says what became of an item or of the run (the totals): output as any line
  // and, once the log file can not be written, also to the error stream, which then carries
  // what the log no longer can.
  void OutputOutcome(const std::string& text);
  // The log file can not be written any more, whichever writer of it met the failure.
  bool IsLogBroken() const;
  // A line that says why something failed: output as any line, also written to the error
  // stream when one is set (a command-line run sets stderr), and kept in ErrorLines.
  void OutputError(const std::string& text);
  void SetErrorStream(std::ostream* stream) { ErrorStream = stream; }
  void SetLogFileName(const std::string& name) {
    LogFileName = name;
    FLogBroken = false;
  }
  const std::string& GetLogFileName() const { return LogFileName; }
  // Lets go of the log file; the executor calls it when a run ends.
  void CloseLogFile() { FLogFile.Close(); }
  // A line for the report of the run only: it sums up what the output already said.
  void AddReportLine(const std::string& text);
  // The failure lines since ClearErrorLines (the first few), for a report of the run.
  const std::vector<std::string>& ErrorLines() const { return FErrorLines; }
  void ClearErrorLines() { FErrorLines.clear(); }

 protected:
  // Outcome lines already output, to the error stream once the log can not be written.
  void EchoOutcome(std::initializer_list<std::string_view> lines);

  std::string LogFileName;
  std::ostream* ErrorStream = nullptr;  // not owned

 private:
  void LogFailed(const std::string& failure);

  TLogFile FLogFile;
  bool FLogBroken = false;
  std::vector<std::string> FErrorLines;
};

}  // namespace quarlen
