// Batch mode: reads the "name=value" parameters of the program and opens the run log on
// the "cmdline" logger. What the parameters run is decided by a derived processor.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ULog.h"
#include "app/UStringList.h"

namespace quarlen {

class TConvertSessionObjectFactory;

class TCmdLineProcessor {
 public:
  explicit TCmdLineProcessor(std::vector<std::string> programParams);
  virtual ~TCmdLineProcessor();
  TCmdLineProcessor(const TCmdLineProcessor&) = delete;
  TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

  void SetObjectFactory(TConvertSessionObjectFactory* factory) { ObjectFactory = factory; }

  // Init, then DoExecute; false when Init fails (no parameters).
  bool Execute();

  // The value of the first parameter named `name` (letter case ignored), trimmed of
  // characters below 33; "" when there is none. Parameters without "=" are no pairs.
  std::string ParamValue(std::string_view name) const;

  TStringList Params;
  std::string LogFile;
  TConvertSessionObjectFactory* ObjectFactory = nullptr;
  TLogger* Logger = nullptr;
  std::unique_ptr<TFileLogAppender> LogAppender;

 protected:
  virtual bool DoExecute() { return false; }
  bool Init();

 private:
  std::vector<std::string> FProgramParams;
  // Error lines also go to stderr, so a script or a scheduler sees why a run failed
  // without opening the log file.
  std::unique_ptr<TLogAppender> FStderrAppender;
};

}  // namespace quarlen
