// What the command line needs of a session object factory: the session-file test and the
// session, executor and outputer of one run.
#pragma once

#include <memory>
#include <string>

namespace quarlen {

class TOutputer;
class TSessionExecutor;
class TTaskSession;

class TSessionObjectFactory {
 public:
  virtual ~TSessionObjectFactory() = default;
  virtual bool IsSessionFile(const std::string& fileName) const = 0;
  // A session loaded from the file.
  virtual std::unique_ptr<TTaskSession> NewSession(const std::string& sessionFile) = 0;
  virtual std::unique_ptr<TSessionExecutor> NewSessionExecutor(const std::string& sessionFile) = 0;
  // The run-log outputer writing to `logFile`.
  virtual std::unique_ptr<TOutputer> NewOutputer(const std::string& sessionFile, const std::string& logFile) = 0;
};

}  // namespace quarlen
