// Base of the objects that receive the lines of a run: each line can also go to a run-log
// file, appended as it comes (the file stays open until the run ends).
#pragma once

#include <iosfwd>
#include <string>

#include "app/ULog.h"

namespace quarlen {

class TConvertStatus;

class TOutputer {
 public:
  virtual ~TOutputer() = default;
  virtual void AttachStatus(TConvertStatus& status) = 0;
  virtual void Clear() {}
  // Appends "[time] text" to the log file; nothing when no log file is named.
  virtual void Output(const std::string& text);
  // A line that says why something failed: output as any line, and also written to the
  // error stream when one is set (a command-line run sets stderr).
  void OutputError(const std::string& text);
  void SetErrorStream(std::ostream* stream) { ErrorStream = stream; }
  void SetLogFileName(const std::string& name) { LogFileName = name; }
  const std::string& GetLogFileName() const { return LogFileName; }
  // Lets go of the log file; the executor calls it when a run ends.
  void CloseLogFile() { FLogFile.Close(); }

 protected:
  std::string LogFileName;
  std::ostream* ErrorStream = nullptr;  // not owned

 private:
  TLogFile FLogFile;
};

}  // namespace quarlen
