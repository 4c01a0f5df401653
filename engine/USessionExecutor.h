// Base of the objects that run a whole session.
#pragma once

namespace quarlen {

class TExecutableSession;
class TOutputer;

class TSessionExecutor {
 public:
  virtual ~TSessionExecutor() = default;
  virtual void SetSession(TExecutableSession* session) { Session = session; }
  // True when no exception left the run.
  virtual bool Execute() = 0;
  virtual void Stop() = 0;
  void SetOutputer(TOutputer* outputer) { Outputer = outputer; }

 protected:
  TExecutableSession* Session = nullptr;  // not owned
  TOutputer* Outputer = nullptr;          // not owned
};

}  // namespace quarlen
