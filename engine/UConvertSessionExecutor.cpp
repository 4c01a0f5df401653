// The item loop of a run, its per-item reports and the run summary.
#include "engine/UConvertSessionExecutor.h"

#include <filesystem>

#include "app/UAppGlobals.h"
#include "app/UAppSettings.h"
#include "app/UAtomicFileWriter.h"
#include "app/UExceptions.h"
#include "app/UFileSystem.h"
#include "app/ULog.h"
#include "app/ULogFileRule.h"
#include "app/ULongStep.h"
#include "app/URtl.h"
#include "app/USameFileTest.h"
#include "app/UStopSignals.h"
#include "app/UStringList.h"
#include "app/UTempFile.h"
#include "app/UUIAgent.h"
#include "engine/UBatchOutputer.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertOutputer.h"
#include "engine/UExecutableSession.h"
#include "engine/UFileReader.h"
#include "engine/UFileWriter.h"
#include "engine/UGridDataConverter.h"
#include "text/UFolderScanner.h"
#include "text/UStrUtils.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

// The identity of a regular file, links followed, also through folders a target's run would
// make ("x/../a.csv"); false for anything else (a device or a pipe is written through, never
// replaced) and for a file that is not there.
bool RegularFileId(const std::string& path, std::pair<uint64_t, uint64_t>& id) {
  const TFileFacts facts = FileFactsOnceMade(path);
  if (facts.Kind != fkRegular) return false;
  id = {facts.Device, facts.Number};
  return true;
}

}  // namespace

void TRunFiles::Start(const std::vector<std::string>& sources, bool ownTargets) {
  FSources.clear();
  FTargetPaths.clear();
  FTargetIds.clear();
  FLastTarget.clear();
  FLastSource.clear();
  FOwnTargets = ownTargets;
  TFileId id;
  for (const std::string& source : sources)
    if (RegularFileId(source, id)) FSources.emplace(id, source);
}

void TRunFiles::NoteLastTarget() {
  TFileId id;
  if (RegularFileId(FLastTarget, id)) FTargetIds.emplace(id, FLastSource);
  FLastTarget.clear();
  FLastSource.clear();
}

void TRunFiles::Claim(const std::string& source, const std::string& target) {
  NoteLastTarget();
  if (target.empty()) return;
  TFileId id;
  const bool exists = RegularFileId(target, id);
  if (exists) {
    auto found = FSources.find(id);
    if (found != FSources.end())
      throw Exception("The target file \"" + target + "\" would replace the source file \"" + found->second +
                      "\" of this run; choose another target.");
  }
  if (!FOwnTargets) return;  // the items share one target
  std::string path = CanonicalPath(target);
  if (path.empty()) path = target;
  auto taken = FTargetPaths.find(path);
  auto written = exists ? FTargetIds.find(id) : FTargetIds.end();
  const std::string* other = taken != FTargetPaths.end() ? &taken->second
                             : written != FTargetIds.end() ? &written->second
                                                           : nullptr;
  if (other)
    throw Exception("The target file \"" + target + "\" is also the target of \"" + *other +
                    "\", converted before in this run; each file needs a target of its own.");
  FTargetPaths.emplace(std::move(path), source);
  FLastTarget = target;
  FLastSource = source;
}

void CheckLogFileAgainstFiles(const TLogFileRule& rule, const TRunFileNames& files) {
  if (rule.IsNone()) return;
  // A name of the log among many of one folder is found by one look at the folder, which also
  // tells when none can be: then a source folder need not even be listed.
  constexpr size_t many = SIZE_MAX;
  rule.CheckSources(files.Sources);
  for (const TSourceFolder& folder : files.SourceFolders) {
    if (folder.Recursive || folder.Listed || rule.InFolder(folder.Folder, many) != ftNone)
      rule.CheckSources(folder.Files());
    // A log not made yet that the listing at the run's start would take.
    if (rule.IsMadeLaterIn(folder.Folder, folder.Recursive)) {
      TFolderScanner scanner;
      scanner.SetMask(folder.Mask);
      if (scanner.Matches(rule.LogName())) throw ELogFileIsSource();
    }
  }
  std::vector<std::string> written;
  const size_t targets = files.Targets.size();
  for (const std::string& target : files.Targets) {
    if (target.empty()) continue;
    written.push_back(target);
    const TFolderTest test = rule.InFolder(std::filesystem::path(target).parent_path().string(), targets);
    if (test == ftNone) continue;  // and no link there
    written.push_back(BackupNameOf(target));
    if (test == ftOwnName) continue;  // no link there either
    // A linked target keeps its ".bak" beside the file the link leads to.
    try {
      const TReplacedFile replaced = ReplacedFileOf(target);
      if (!replaced.Stream && replaced.File != target) written.push_back(BackupNameOf(replaced.File));
    } catch (const std::exception&) {
      // A loop of links: the item fails before anything is written.
    }
  }
  // The bad-row files go into the per-user data folder, as the bad-row file creator puts them.
  const std::string dataFolder = GetAppDataFolder("Quarlen");
  auto addBadRows = [&](const std::vector<std::string>& sources) {
    for (const std::string& source : sources) {
      if (source.empty()) continue;
      const std::string badRows = dataFolder + ExtractFileName(BadFileNameOf(source));
      written.push_back(badRows);
      written.push_back(BackupNameOf(badRows));
    }
  };
  const size_t sources = files.SourceFolders.empty() ? files.Sources.size() : many;
  if (rule.InFolder(ExcludeTrailingPathDelimiter(dataFolder), sources) != ftNone) {
    addBadRows(files.Sources);
    for (const TSourceFolder& folder : files.SourceFolders) addBadRows(folder.Files());
  }
  // Where converted files are moved.
  for (const TSourceFolder& folder : files.SourceFolders) {
    if (folder.MoveToFolder.empty() || rule.InFolder(folder.MoveToFolder, many) == ftNone) continue;
    for (const std::string& file : folder.Files())
      written.push_back(IncludeTrailingPathDelimiter(folder.MoveToFolder) + ExtractFileName(file));
  }
  rule.CheckDests(written);
}

void CheckLogFileAgainstRun(const TLogFileRule& rule, TExecutableSession& session) {
  if (rule.IsNone()) return;
  TRunFileNames files;
  files.Sources = session.GetSourceFiles();
  files.Targets = session.GetDestFiles();
  CheckLogFileAgainstFiles(rule, files);
}

TConvertSessionExecutor::TConvertSessionExecutor() : Converter(std::make_unique<TGridDataConverter>()) {}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TExecutableSession* session) {
  TSessionExecutor::SetSession(session);
  Converter->SetConvertItem(session ? session->GetConvertItem() : nullptr);
}

void TConvertSessionExecutor::Stop() { StopRun(); }

// True when the stop acts at once. Once the item under way has written its target (its last
// moments, between the rename and its report), the run can no longer leave that target as it
// was: the stop is kept for the next item.
bool TConvertSessionExecutor::StopRun() {
  Stopped = true;
  if (ItemsOver || !WrittenTarget().empty()) {
    StopAfterWritten = true;
    return false;
  }
  Converter->Stop();
  RequestStepStop();  // a workbook being written at this moment is not finished
  if (Outputer) Outputer->Output("Stopped");
  return true;
}

// A Stop clicked while a target was put in place waits in the window's queue until the run
// lets the window handle it: that is done before the next item, and once the items are over,
// so that the click is answered by this run rather than met by a finished page. A signal is
// looked at likewise.
void TConvertSessionExecutor::DeliverPendingStop() {
  if (GlobalUIAgent) GlobalUIAgent->ProcessMessages();
  PollStopSignal();
}

// A stop before item `first`: the items from there on were not started, and their targets are
// as they were. One item's target is named as a failed item's is; a folder into a folder says
// how many items were left. A target the items share is named where it is dropped.
void TConvertSessionExecutor::ReportNotStarted(int32_t first) {
  const int32_t left = ItemCount - first;
  if (left <= 0) return;
  const std::vector<std::string> targets = Session->GetDestFiles();
  if (ItemCount == 1) {
    if (targets.size() == 1) Session->GetConvertItem()->NameTargetNotWritten(targets.front());
    ReportDroppedOutput();
  } else if (Session->ItemsHaveOwnTargets()) {
    Outputer->OutputError("Not started: " + IntToStr(left) + " of " + IntToStr(ItemCount) + " " +
                          GetSetItemNoun(Session->GetSourceType()) +
                          (left == 1 ? "; its target is left as it was." : "; their targets are left as they were."));
  }
}

// A stop kept for the next item: it ends the run before that item.
void TConvertSessionExecutor::ActOnStopAfterWritten() {
  if (!StopAfterWritten) return;
  StopAfterWritten = false;
  Outputer->Output("Stopped");
  NoteStopSignalActed();
}

// A stop (or a signal) that came when the run had nothing left to stop: it ended as it would
// have, its last target written.
void TConvertSessionExecutor::SayStopCameLate() {
  const bool signalled = StopSignalled() && !StopSignalActed();
  if (!StopAfterWritten && !signalled) return;
  StopAfterWritten = false;
  const std::string& target = WrittenTarget();
  OutputOutcomeLine((signalled ? StopSignalName() : std::string("Stop")) + " came after " +
                    (target.empty() ? std::string("the last item had ended") : target + " was written") +
                    "; the run was not stopped.");
}

std::string TConvertSessionExecutor::LogFileInUse() const {
  return Outputer ? Outputer->GetLogFileName() : std::string();
}

// The run log must never be written into a source: the session's own check compares only
// the texts of its LogFile and the source, while the log actually written may be the command
// line's, or the same file under another spelling.
void TConvertSessionExecutor::CheckLogFileIsNotSource(const std::string& sourceFile) {
  if (LogFileRule) LogFileRule->CheckSource(sourceFile);
}

void TConvertSessionExecutor::SaveRecentSession() {
  std::string path = GetAppDataFolder("Quarlen") + "recent." + Session->GetDefaultExt();
  std::string error = TryCreateFile(path);
  if (!error.empty()) {
    LogDebug("Cannot create template session file \"" + path + "\": " + error);
    return;
  }
  try {
    Session->SaveModels(path);
    LogDebug(LoadFileText(path));
  } catch (const std::exception& e) {
    LogDebug(std::string("Cannot dump session file: ") + e.what());
  }
}

bool TConvertSessionExecutor::Execute() {
  const TLeftoverSweep sweep;  // each target folder is read once for what killed runs left
  // A stop requested after the previous run (or while idle) must not end this one.
  Stopped = false;
  StopAfterWritten = false;
  ItemsOver = false;
  ForgetWrittenTarget();
  Converter->ResetStop();
  TConvertItem* item = Session->GetConvertItem();
  item->ResetRun();
  if (GUIRunning) SaveRecentSession();
  bool result = false;
  try {
    ItemCount = Session->ItemCount();
    if (BatchOutputer) {
      BatchOutputer->BeginBatch(this);
      BatchOutputer->SetItemCount(ItemCount);
    }
    ConvertOutputer = dynamic_cast<TConvertOutputer*>(Outputer);
    if (!ConvertOutputer) throw Exception("Invalid class typecast");
    if (GUIRunning) {
      ConvertOutputer->SetLogFileName(StartStopped ? std::string() : Session->GetLogFile());
      TFailedLogs::Forget(LogFileInUse());  // each run of the wizard tries its log anew
    }
    // Refuse before the first line goes into a log file that is a source or a target of any
    // item.
    LogFileRule = std::make_unique<TLogFileRule>(LogFileInUse());
    const std::vector<std::string> sources = Session->GetSourceFiles();
    try {
      if (!LogFileChecked) CheckLogFileAgainstRun(*LogFileRule, *Session);
    } catch (const ELogFileIsDataFile&) {
      ConvertOutputer->SetLogFileName("");
      throw;
    }
    RunFiles.Start(sources, Session->ItemsHaveOwnTargets());
    ConvertOutputer->Clear();
    ConvertOutputer->Output("Converting...");
    ConvertOutputer->SetStatus(&Converter->GetStatus());
    ConvertOutputer->AttachStatus(Converter->GetStatus());
    // What a waiting item waits for is in the log while it waits, not after.
    SetFileNoteSink([this](const std::string& text) { Outputer->Output(text); });
    SetSignalStop([this] {  // Ctrl-C in a batch run
      if (StopRun()) NoteStopSignalActed();
    });
    Convert();
    result = true;
  } catch (const std::exception& e) {
    if (Outputer) Outputer->OutputError(e.what());
    TLog::GlobalLogger()->Error(std::string("In TConvertSessionExecutor.Execute, ") + e.what());
  }
  SetFileNoteSink(nullptr);
  SetSignalStop(nullptr);
  FinishSharedOutput(false);  // only when the run broke off before Convert finished it
  Session->CloseOutput();
  ItemsOver = true;
  DeliverPendingStop();
  if (Outputer) ReportFileNotes();
  if (Outputer && result) SayStopCameLate();
  if (Outputer) Outputer->CloseLogFile();
  StartStopped = false;
  if (GlobalUIAgent) GlobalUIAgent->ReportErrors("Convert Has Exception.");
  return result;
}

void TConvertSessionExecutor::OutputLine(const std::string& text) {
  Outputer->Output(text);
  LogDebug(text);
}

void TConvertSessionExecutor::OutputOutcomeLine(const std::string& text) {
  Outputer->OutputOutcome(text);
  LogDebug(text);
}

// A log that can no longer be written stops the run before its next item, as a stop does:
// nothing the run did from there on could be told. It changed nothing of the items before:
// each ended as it would have, and its end goes to stderr instead of the log.
void TConvertSessionExecutor::StopForBrokenLog() {
  if (Stopped || !Outputer->IsLogBroken()) return;
  Stopped = true;
  Outputer->Output("Stopped");
  TFailedLogs::NoteStoppedRun(LogFileInUse());
}

void TConvertSessionExecutor::ReportItemResult(const std::string& word) {
  if (!BatchOutputer) return;
  BatchOutputer->SetSourceItem(Session->GetSourceName());
  BatchOutputer->SetItemResult(word);
  if (word != "Failed") BatchOutputer->SetItemRecords(Converter->GetStatus().Converted);
  BatchOutputer->SetDestItem(Session->GetDestName());
}

// The first line says what failed and why; where in the program it failed is for the debug
// log only.
void TConvertSessionExecutor::ReportFailure(const std::string& place, const std::string& what,
                                            const std::exception& error) {
  std::string message = error.what();
  Outputer->OutputError("Convert Failed: " + what + ": " + message);
  LogDebug("ConvertSessionExecutor.Convert " + place + " Exception");
  if (Trim(message) == "I/O error 32")
    Outputer->OutputError("Please close data file if it is opened in other application.");
  ReportItemResult("Failed");
  TLog::GlobalLogger()->Error("In " + place + ", " + message);
}

// A shared target whose last item failed or was skipped still gets its closing part, so the
// rows of the other items are kept in a well-formed file; a run that did not complete (a stop)
// leaves the target as it was.
void TConvertSessionExecutor::FinishSharedOutput(bool complete) {
  try {
    Session->GetConvertItem()->FinishSharedOutput(complete);
  } catch (const std::exception& e) {
    Outputer->OutputError(e.what());
    TLog::GlobalLogger()->Error(std::string("In ConvertItem.FinishSharedOutput, ") + e.what());
  }
  ReportDroppedOutput();
}

// The item's target as its writer names it, or as the destination options do before the
// writer exists.
std::string TConvertSessionExecutor::CurrentTarget() {
  if (auto* writer = dynamic_cast<TFileWriter*>(Session->GetConvertItem()->GetDataWriter()))
    return writer->GetFullName();
  return Session->GetDestFile();
}

// An output dropped before it was complete: its target is named, so nobody takes it for
// written; so is a file that could not be removed after it.
void TConvertSessionExecutor::ReportDroppedOutput() {
  std::string report;
  if (Session->GetConvertItem()->TakeDroppedOutput(report)) Outputer->OutputError(report);
  ReportFileNotes();
}

void TConvertSessionExecutor::ReportFileNotes() {
  for (const TFileNote& note : TakeFileNotes()) {
    if (note.Problem) Outputer->OutputError(note.Text);
    else Outputer->Output(note.Text);
  }
}

void TConvertSessionExecutor::Convert() {
  std::string noun = GetSetItemNoun(Session->GetSourceType());
  TotalRecords = 0;  // counted from what the targets hold once the last one is finished
  int32_t converted = 0;
  TStringList failedNames, succeededNames;
  TConvertItem* item = Session->GetConvertItem();
  OutputLine("Start Convert");
  int32_t notStarted = ItemCount;  // the first item a stop left unstarted
  for (int32_t i = 0; i < ItemCount; ++i) {
    if (i > 0) DeliverPendingStop();
    else if (StartStopped) StopRun();
    ForgetWrittenTarget();  // a stop from here on is for this item
    PollStopSignal();
    StopForBrokenLog();
    if (Stopped) {
      ActOnStopAfterWritten();
      notStarted = i;
      break;
    }
    ++converted;
    std::string name;
    try {
      Session->ConfigOne(i);
      name = Session->GetSourceDesc();
      CheckLogFileIsNotSource(Session->GetSourceFile());
      RunFiles.Claim(name, Session->GetDestFile());
    } catch (const std::exception& e) {
      // Named by its file, also when its selection failed.
      if (name.empty()) name = Session->GetItemSourceFile(i);
      if (name.empty()) name = "Item on index: " + IntToStr(i);
      ReportFailure("ConvertSession.ConfigOne(" + IntToStr(i) + ")", name, e);
      // Its own target was not touched; a target the items share is named if the run drops it,
      // or at the end of a run in which no item opened it.
      const std::vector<std::string> targets = Session->GetDestFiles();
      if (targets.size() == static_cast<size_t>(ItemCount)) item->NameTargetNotWritten(targets[static_cast<size_t>(i)]);
      ReportDroppedOutput();
      failedNames.Add(name);
      continue;
    }
    if (Session->CanConvertOne()) {
      try {
        Converter->Execute();
      } catch (const std::exception& e) {
        std::string reason = Converter->GetStepName().empty() ? e.what() : Converter->GetStepName();
        LogDebug("MaybeExceptReason: " + reason + " , DataIndex: " + IntToStr(Converter->GetRecordIndex()) + ". ");
        // Named by its target, or by its source in a session that names no target.
        const std::string target = CurrentTarget();
        ReportFailure("GridDataConverter.Execute", target.empty() ? name : target, e);
        // A writer names its target as it drops the output; before the item had one, the
        // target of its own is named here.
        if (!item->GetDataWriter() && !item->IsSharedDest()) item->NameTargetNotWritten(Session->GetDestFile());
        ReportDroppedOutput();
        failedNames.Add(name);
        // A shared target that can not be written takes no later item either.
        if (item->IsSharedOutputBroken()) break;
        continue;
      }
      ReportDroppedOutput();
    }
    try {
      Session->AfterConvertOne(i);
    } catch (const std::exception& e) {
      LogDebug("ConvertSession.AfterConvertOne(" + IntToStr(i) + "): " + e.what());
    }
    const TConvertStatus& status = Converter->GetStatus();
    std::string word;
    if (Converter->ErrorLimitPassed()) {
      // Its target was not written: the item failed, whatever records went through.
      word = "Failed";
      failedNames.Add(name);
    } else if (Converter->IsStopped() || status.Errors > 0) {
      word = "Partly";
      failedNames.Add(name);
    } else {
      word = "Success";
      succeededNames.Add(name);
    }
    ReportItemResult(word);
    if (item->IsSharedOutputBroken()) break;  // the shared target is not written
  }
  ReportNotStarted(notStarted);
  const bool complete = (!Stopped || StopAfterWritten) && !item->IsSharedOutputBroken();
  Stopped = false;
  FinishSharedOutput(complete);
  // A target the items share that no item got to open: the run that failed or stopped says
  // it was not written, once.
  if (!item->WasSharedOutputOpened() && (failedNames.Count() > 0 || !complete)) {
    const std::vector<std::string> targets = Session->GetDestFiles();
    if (ItemCount > 1 && targets.size() == 1) {
      item->NameTargetNotWritten(targets.front());
      ReportDroppedOutput();
    }
  }
  // Items whose rows went into a shared target that was not put in place are in no target:
  // they have not succeeded, and their files are not treated as converted ones (moved away).
  if (item->IsSharedOutputLost()) {
    for (const std::string& succeeded : succeededNames) failedNames.Add(succeeded);
    succeededNames.Clear();
  }
  // What the targets really hold: records of an output dropped unfinished are not counted.
  TotalRecords = static_cast<int32_t>(item->GetWrittenRecords());
  OutputOutcomeLine("Total Convert Records: " + IntToStr(TotalRecords));
  OutputOutcomeLine("End Convert");
  if (ItemCount > 1) {
    int32_t failed = failedNames.Count();
    OutputOutcomeLine("Total " + IntToStr(ItemCount) + " " + noun);
    OutputOutcomeLine("Converted " + IntToStr(converted) + " " + noun);
    OutputOutcomeLine("Succeeded " + IntToStr(converted - failed) + " " + noun);
    OutputOutcomeLine("Failed (partly) " + IntToStr(failed) + " " + noun);
    if (failed > 0) {
      OutputOutcomeLine("Failed (partly) " + noun + ":");
      for (const std::string& failedName : failedNames) OutputOutcomeLine(failedName);
    }
  }
  if (BatchOutputer) BatchOutputer->EndBatch(TotalRecords);
  Session->AfterConvertItems(succeededNames);
}

}  // namespace quarlen
