// Batch run of one session file.
#include "app/UConvertSessionCmdHandler.h"

#include <iostream>

#include "app/UAppGlobals.h"
#include "app/UExceptions.h"
#include "app/ULogFileRule.h"
#include "app/ULongStep.h"
#include "engine/UBatchOutputer.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UOutputer.h"
#include "model/UConvertSession.h"
#include "model/UConvertSessionObjectFactory.h"
#include "model/USourceSetOptions.h"

namespace quarlen {

namespace {

// Collects the result word of every item, so the run can tell whether all succeeded.
class TItemResults : public TBatchOutputer {
 public:
  void SetSourceItem(const std::string&) override {}
  void SetItemResult(const std::string& word) override {
    ++Results;
    if (word != "Success") ++NotSucceeded;
  }
  void SetItemRecords(int32_t) override {}
  void SetDestItem(const std::string&) override {}
  void BeginBatch(TSessionExecutor*) override {}
  void SetItemCount(int32_t n) override { ItemCount = n; }
  void EndBatch(int32_t) override {}

  bool AllSucceeded() const { return NotSucceeded == 0 && Results == ItemCount; }

 private:
  int32_t ItemCount = 0;
  int32_t Results = 0;
  int32_t NotSucceeded = 0;
};

// The process-wide convert-type options point into the session only while it runs.
class TCurrentConvertTypeOptions {
 public:
  explicit TCurrentConvertTypeOptions(TConvertTypeOptions* options) : FOld(CurrentConvertTypeOptions) {
    CurrentConvertTypeOptions = options;
  }
  ~TCurrentConvertTypeOptions() { CurrentConvertTypeOptions = FOld; }

 private:
  TConvertTypeOptions* FOld;
};

}  // namespace

bool TConvertSessionCmdHandler::Execute(const std::string& sessionFile, const std::string& logFile) {
  if (!ObjectFactory) throw Exception("Can not run session file " + sessionFile + ": no session object factory.");
  if (!ObjectFactory->IsSessionFile(sessionFile)) throw Exception("invalid session file: " + sessionFile);
  std::unique_ptr<TTaskSession> taskSession;
  try {
    taskSession = ObjectFactory->NewSession(sessionFile);
  } catch (const EStepStopped&) {
    throw;
  } catch (const ELogFileIsDataFile&) {
    throw;
  } catch (const Exception& e) {
    // A source that can not be read fails the load, before any item starts: the target is
    // left as it was, and the run says so as it does for a failed item.
    throw ESessionNotLoaded(e.what(), ObjectFactory->SharedTargetOfSession(sessionFile));
  }
  auto* session = dynamic_cast<TConvertSession*>(taskSession.get());
  if (!session) throw Exception("Invalid class typecast");
  CheckLogFileAgainstRun(TLogFileRule(logFile), *session);
  if (OnSessionReady) OnSessionReady();
  // A run that converts nothing has failed: the folder is missing, or nothing in it matches.
  if (session->ItemCount() <= 0)
    throw Exception("Nothing to convert: no source item found in " + session->SourceSetOptions->GetItemDesc() + ".");
  std::unique_ptr<TOutputer> outputer = ObjectFactory->NewOutputer(sessionFile, logFile);
  outputer->SetErrorStream(&std::cerr);
  std::unique_ptr<TSessionExecutor> executor = ObjectFactory->NewSessionExecutor(sessionFile);
  TItemResults results;
  if (auto* convertExecutor = dynamic_cast<TConvertSessionExecutor*>(executor.get())) {
    convertExecutor->SetBatchOutputer(&results);
    convertExecutor->SetLogFileChecked(true);  // above, before the held lines were let go
  }
  bool executed;
  {
    TCurrentConvertTypeOptions current(session->ConvertTypeOptions);
    executor->SetSession(session);
    executor->SetOutputer(outputer.get());
    executed = executor->Execute();
  }
  executor.reset();
  outputer.reset();
  taskSession.reset();
  return executed && results.AllSucceeded();
}

}  // namespace quarlen
