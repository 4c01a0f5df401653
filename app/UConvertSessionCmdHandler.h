// Runs one session file in batch mode: loads the session through the session object
// factory and executes it with a log outputer on the run's log file.
#pragma once

#include <functional>
#include <string>

#include "app/UExceptions.h"

namespace quarlen {

class TConvertSessionObjectFactory;

// A session file that could not be loaded, with the target it names (empty when none can be
// told): the run says what became of it.
class ESessionNotLoaded : public Exception {
 public:
  ESessionNotLoaded(const std::string& message, std::string target)
      : Exception(message), Target(std::move(target)) {}
  std::string Target;
};

class TConvertSessionCmdHandler {
 public:
  explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory* factory) : ObjectFactory(factory) {}
  // True when every item of the session ended "Success"; the run's lines go to the log
  // file, and the lines that say why something failed also to stderr. Raises Exception when
  // the name is no session file (the factory's IsSessionFile) or the session file selects no
  // item to convert, ESessionNotLoaded when it cannot be loaded, ELogFileIsSource when the log file is a source
  // file of any item and ELogFileIsDest when it is a file the run writes or replaces
  // (CheckLogFileAgainstRun).
  bool Execute(const std::string& sessionFile, const std::string& logFile);

  TConvertSessionObjectFactory* ObjectFactory;
  // Called once the session is loaded and the log file is known to be none of its sources
  // and targets.
  std::function<void()> OnSessionReady;
};

}  // namespace quarlen
