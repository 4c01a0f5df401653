// Runs one session file in batch mode: loads the session through the session object
// factory and executes it with a log outputer on the run's log file.
#pragma once

#include <string>

namespace quarlen {

class TConvertSessionObjectFactory;

class TConvertSessionCmdHandler {
 public:
  explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory* factory) : ObjectFactory(factory) {}
  // True when every item of the session ended "Success"; the run's lines go to the log
  // file. Raises Exception when the name is no session file (the factory's IsSessionFile) or
  // the session file cannot be loaded.
  bool Execute(const std::string& sessionFile, const std::string& logFile);

  TConvertSessionObjectFactory* ObjectFactory;
};

}  // namespace quarlen
