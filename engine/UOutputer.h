// Base of the objects that receive the lines of a run: each line can also go to a run-log
// file, opened, appended and closed per line.
#pragma once

#include <iosfwd>
#include <string>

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

 protected:
  std::string LogFileName;
  std::ostream* ErrorStream = nullptr;  // not owned
};

}  // namespace quarlen
