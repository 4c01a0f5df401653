// The three file names of a batch file that runs a saved session without windows, their
// check, and the writing of the file. On this platform the batch file is a POSIX shell
// script (".sh", run bit set).
#pragma once

#include <string>

namespace quarlen {

class TBatchOptions {
 public:
  TBatchOptions() = default;
  virtual ~TBatchOptions() = default;

  // False with ErrorText set when a name is missing; the session file is checked first.
  bool Validate();
  // Writes BatchFile: a shell script that changes to the program's folder and starts the
  // program with ParamName= the session file and logfile= the log file. Raises EInOutError
  // when the file cannot be written.
  void SaveBatchFile() const;
  // The script text SaveBatchFile writes, for the program at `programFile`.
  std::string BatchText(const std::string& programFile) const;

  std::string ParamName = "session";
  std::string SessionFile;
  std::string LogFile;
  std::string BatchFile;
  std::string ErrorText;
  // The program the script starts; empty means the running program.
  std::string ProgramFile;
};

// The text in single quotes for a POSIX shell, every embedded single quote written as
// '\'' so that no character of the value can change the command.
std::string ShellQuote(const std::string& value);

}  // namespace quarlen
