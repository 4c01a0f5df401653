// Command-line parameters and the run log.
#include "app/UCmdLineProcessor.h"

#include <iostream>

#include "app/URtl.h"

namespace quarlen {

namespace {

// Sends each line at the error level set in Init to stderr, passed through ShownMessage; std::endl
// flushes every line so a script reading stderr sees it at once.
class TStderrLogAppender : public TLogAppender {
 public:
  void Append(const std::string& message) override { std::cerr << ShownMessage(message) << std::endl; }
};

}  // namespace

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> programParams)
    : FProgramParams(std::move(programParams)) {}

TCmdLineProcessor::~TCmdLineProcessor() {
  // The registry keeps the logger; it must not keep pointers to appenders freed here.
  if (Logger) {
    if (LogAppender) Logger->RemoveAppender(LogAppender.get());
    if (FStderrAppender) Logger->RemoveAppender(FStderrAppender.get());
  }
}

// Splits at the first "=", so "a=b=c" gives name "a" and value "b=c". The name is not trimmed: "
// logfile=x" does not match "logfile". For "LogFile= run.log " the value is "run.log".
std::string TCmdLineProcessor::ParamValue(std::string_view name) const {
  for (const std::string& param : Params) {
    size_t eq = param.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(std::string_view(param).substr(0, eq), name)) return Trim(std::string_view(param).substr(eq + 1));
  }
  return "";
}

// Params must be filled before ParamValue, which reads them. Without logfile=, LogFile stays ""
// and the file appender is still made with that name.
bool TCmdLineProcessor::Init() {
  if (FProgramParams.empty()) return false;
  for (const std::string& param : FProgramParams) Params.Add(param);
  LogFile = ParamValue("logfile");
  LogAppender = std::make_unique<TFileLogAppender>(LogFile);
  LogAppender->SetInfoLevel();
  LogAppender->RunLog = true;
  Logger = TLog::GetLogger("cmdline");
  Logger->AddAppender(LogAppender.get());
  // At the error level only error lines reach stderr, while info lines go to the log file alone.
  FStderrAppender = std::make_unique<TStderrLogAppender>();
  FStderrAppender->SetErrorLevel();
  Logger->AddAppender(FStderrAppender.get());
  return true;
}

bool TCmdLineProcessor::Execute() {
  if (!Init()) return false;
  return DoExecute();
}

}  // namespace quarlen
