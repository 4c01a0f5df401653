// Runs a convert session: every item in turn through one record converter, with progress
// lines to an outputer and per-item results to an optional batch outputer. A failed item is
// reported and counted, and the run goes on with the next one; a log that can no longer be
// written stops the run before its next item.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/URunFileNames.h"
#include "engine/USessionExecutor.h"

namespace quarlen {

class TBatchOutputer;
class TConvertOutputer;
class TGridDataConverter;
class TLogFileRule;

// The files one run reads and writes, so that no item writes over a source file of the run,
// nor over the target of an earlier item when each item has a target of its own. Files are
// told apart by their identity where they exist (another spelling, a link, a hard link, a file
// system that ignores letter case), else by their path once links, "." and ".." are resolved,
// letter case counting.
class TRunFiles {
 public:
  // Takes note of the run's source files as they are when it starts; with `ownTargets` each
  // item writes a file of its own.
  void Start(const std::vector<std::string>& sources, bool ownTargets);
  // Before the item that reads `source` writes `target` (empty: no file): raises when the
  // target would replace a source file of the run or the target of an earlier item, else
  // takes the target for the item.
  void Claim(const std::string& source, const std::string& target);

 private:
  using TFileId = std::pair<uint64_t, uint64_t>;  // device, number
  // What the previous claim's target is now: a target replaced is another file than before.
  void NoteLastTarget();

  std::map<TFileId, std::string> FSources;  // the source files that are regular files
  bool FOwnTargets = false;
  std::map<std::string, std::string> FTargetPaths;  // resolved target path: its item's source
  std::map<TFileId, std::string> FTargetIds;        // a target as it was after its item
  std::string FLastTarget, FLastSource;
};

// Raises ELogFileIsSource when the log file of `rule` is a file the run reads (a source, or a
// file not made yet that the listing of a source folder would take), ELogFileIsDest when it is
// one the run writes or replaces: a target, the ".bak" the target's earlier content becomes
// (beside the file a linked target leads to), the bad-row file of a source and its ".bak", or
// where a converted source is moved. Reads no file, only folders and the files' identities.
void CheckLogFileAgainstFiles(const TLogFileRule& rule, const TRunFileNames& files);
// The same for the files of a loaded session.
void CheckLogFileAgainstRun(const TLogFileRule& rule, TExecutableSession& session);

class TConvertSessionExecutor : public TSessionExecutor {
 public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  void SetSession(TExecutableSession* session) override;
  void SetBatchOutputer(TBatchOutputer* outputer) { BatchOutputer = outputer; }
  // The caller has just compared the log with the session's files (CheckLogFileAgainstRun):
  // the run does not compare them again before its first line.
  void SetLogFileChecked(bool checked) { LogFileChecked = checked; }
  bool Execute() override;
  // Ends the current item before its next record and the run before its next item; callable
  // from the user interface while Execute runs. A stop that comes once the item has written its
  // target is for the items after it: the item ends as written, and when no item follows, the
  // run does too, saying that the stop came after the target was written.
  // A stop that comes once the items are over (clicked while the last target was put in
  // place, and handed over by the window only then) is of the same kind.
  void Stop() override;
  // Makes the next Execute a run that was stopped before it began (the run page's Stop ended
  // its wait for a program to read its log pipe): it writes no line into its log, and ends
  // before its first item as a stop there does, saying what it left.
  void StopBeforeStart() { StartStopped = true; }

  TGridDataConverter& GetConverter() { return *Converter; }
  int32_t GetTotalRecords() const { return TotalRecords; }

 protected:
  virtual void Convert();

 private:
  void SaveRecentSession();
  std::string LogFileInUse() const;
  void CheckLogFileIsNotSource(const std::string& sourceFile);
  void OutputLine(const std::string& text);
  // A line of the run's outcome (its totals): to stderr too once the log can not be written.
  void OutputOutcomeLine(const std::string& text);
  void StopForBrokenLog();
  void ReportFailure(const std::string& place, const std::string& what, const std::exception& error);
  std::string CurrentTarget();
  void ReportItemResult(const std::string& word);
  void FinishSharedOutput(bool complete);
  void ReportDroppedOutput();
  void ReportFileNotes();
  bool StopRun();
  void DeliverPendingStop();
  void ReportNotStarted(int32_t first);
  void ActOnStopAfterWritten();
  void SayStopCameLate();

  bool Stopped = false;
  bool StopAfterWritten = false;  // a stop came once the item under way had written its target
  bool ItemsOver = false;         // every item has ended and its target been put in place
  bool StartStopped = false;      // the run was stopped before it began (StopBeforeStart)
  bool LogFileChecked = false;
  int32_t ItemCount = 0;
  int32_t TotalRecords = 0;
  std::unique_ptr<TGridDataConverter> Converter;
  TConvertOutputer* ConvertOutputer = nullptr;
  TBatchOutputer* BatchOutputer = nullptr;  // not owned, may be nil
  std::unique_ptr<TLogFileRule> LogFileRule;  // the run's log file, to compare sources with
  TRunFiles RunFiles;
};

}  // namespace quarlen
