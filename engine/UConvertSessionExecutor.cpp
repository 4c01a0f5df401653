// The item loop of a run, its per-item reports and the run summary.
#include "engine/UConvertSessionExecutor.h"

#include <filesystem>

#include "app/UAppGlobals.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/ULongStep.h"
#include "app/URtl.h"
#include "app/UStringList.h"
#include "app/UUIAgent.h"
#include "engine/UBatchOutputer.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertOutputer.h"
#include "engine/UExecutableSession.h"
#include "engine/UGridDataConverter.h"
#include "text/UStrUtils.h"
#include "text/UTextFile.h"

namespace quarlen {

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

TConvertSessionExecutor::TConvertSessionExecutor() : Converter(std::make_unique<TGridDataConverter>()) {}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TExecutableSession* session) {
  TSessionExecutor::SetSession(session);
  Converter->SetConvertItem(session ? session->GetConvertItem() : nullptr);
}

void TConvertSessionExecutor::Stop() {
  Stopped = true;
  Converter->Stop();
  RequestStepStop();  // a workbook being written at this moment is not finished
  if (Outputer) Outputer->Output("Stopped");
}

std::string TConvertSessionExecutor::LogFileInUse() const {
  return Outputer ? Outputer->GetLogFileName() : std::string();
}

// The run log must never be written into a source: the session's own check compares only
// the texts of its LogFile and the source, while the log actually written may be the command
// line's, or the same file under another spelling.
void TConvertSessionExecutor::CheckLogFileIsNotSource(const std::string& sourceFile) {
  if (IsSameFile(LogFileInUse(), sourceFile)) throw ELogFileIsSource();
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
  // A stop requested after the previous run (or while idle) must not end this one.
  Stopped = false;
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
    if (GUIRunning) ConvertOutputer->SetLogFileName(Session->GetLogFile());
    // Refuse before the first line goes into a log file that is a source of any item.
    for (const std::string& source : Session->GetSourceFiles()) {
      if (!IsSameFile(LogFileInUse(), source)) continue;
      ConvertOutputer->SetLogFileName("");
      throw ELogFileIsSource();
    }
    ConvertOutputer->Clear();
    ConvertOutputer->Output("Converting...");
    ConvertOutputer->SetStatus(&Converter->GetStatus());
    ConvertOutputer->AttachStatus(Converter->GetStatus());
    Convert();
    result = true;
  } catch (const std::exception& e) {
    if (Outputer) Outputer->OutputError(e.what());
    TLog::GlobalLogger()->Error(std::string("In TConvertSessionExecutor.Execute, ") + e.what());
  }
  FinishSharedOutput();
  Session->CloseOutput();
  if (GlobalUIAgent) GlobalUIAgent->ReportErrors("Convert Has Exception.");
  return result;
}

void TConvertSessionExecutor::OutputLine(const std::string& text) {
  Outputer->Output(text);
  LogDebug(text);
}

void TConvertSessionExecutor::ReportItemResult(const std::string& word) {
  if (!BatchOutputer) return;
  BatchOutputer->SetSourceItem(Session->GetSourceName());
  BatchOutputer->SetItemResult(word);
  if (word != "Failed") BatchOutputer->SetItemRecords(Converter->GetStatus().Converted);
  BatchOutputer->SetDestItem(Session->GetDestName());
}

void TConvertSessionExecutor::ReportFailure(const std::string& place, const std::exception& error) {
  std::string message = error.what();
  Outputer->OutputError("Convert Failed");
  Outputer->OutputError("ConvertSessionExecutor.Convert " + place + " Exception");
  Outputer->OutputError(message);
  if (Trim(message) == "I/O error 32")
    Outputer->OutputError("Please close data file if it is opened in other application.");
  ReportItemResult("Failed");
  TLog::GlobalLogger()->Error("In " + place + ", " + message);
}

// A shared target whose last item failed, was skipped or never came (a stop) still gets
// its closing part, so the rows of the other items are kept in a well-formed file.
void TConvertSessionExecutor::FinishSharedOutput() {
  try {
    Session->GetConvertItem()->FinishSharedOutput();
  } catch (const std::exception& e) {
    Outputer->OutputError(e.what());
    TLog::GlobalLogger()->Error(std::string("In ConvertItem.FinishSharedOutput, ") + e.what());
  }
}

void TConvertSessionExecutor::Convert() {
  std::string noun = GetSetItemNoun(Session->GetSourceType());
  TotalRecords = 0;
  int32_t converted = 0;
  TStringList failedNames, succeededNames;
  OutputLine("Start Convert");
  for (int32_t i = 0; i < ItemCount; ++i) {
    if (Stopped) break;
    ++converted;
    std::string name;
    try {
      Session->ConfigOne(i);
      name = Session->GetSourceDesc();
      CheckLogFileIsNotSource(Session->GetSourceFile());
    } catch (const std::exception& e) {
      ReportFailure("ConvertSession.ConfigOne(" + IntToStr(i) + ")", e);
      if (name.empty()) name = "Item on index: " + IntToStr(i);
      failedNames.Add(name);
      continue;
    }
    if (Session->CanConvertOne()) {
      try {
        Converter->Execute();
      } catch (const std::exception& e) {
        std::string reason = Converter->GetStepName().empty() ? e.what() : Converter->GetStepName();
        LogDebug("MaybeExceptReason: " + reason + " , DataIndex: " + IntToStr(Converter->GetRecordIndex()) + ". ");
        ReportFailure("GridDataConverter.Execute", e);
        failedNames.Add(name);
        continue;
      }
    }
    try {
      Session->AfterConvertOne(i);
    } catch (const std::exception& e) {
      LogDebug("ConvertSession.AfterConvertOne(" + IntToStr(i) + "): " + e.what());
    }
    const TConvertStatus& status = Converter->GetStatus();
    TotalRecords += status.Converted;
    std::string word;
    if (Converter->IsStopped() || status.Errors > 0) {
      word = "Partly";
      failedNames.Add(name);
    } else {
      word = "Success";
      succeededNames.Add(name);
    }
    ReportItemResult(word);
  }
  Stopped = false;
  FinishSharedOutput();
  OutputLine("Total Convert Records: " + IntToStr(TotalRecords));
  OutputLine("End Convert");
  if (ItemCount > 1) {
    int32_t failed = failedNames.Count();
    OutputLine("Total " + IntToStr(ItemCount) + " " + noun);
    OutputLine("Converted " + IntToStr(converted) + " " + noun);
    OutputLine("Succeeded " + IntToStr(converted - failed) + " " + noun);
    OutputLine("Failed (partly) " + IntToStr(failed) + " " + noun);
    if (failed > 0) {
      OutputLine("Failed (partly) " + noun + ":");
      for (const std::string& failedName : failedNames) OutputLine(failedName);
    }
  }
  if (BatchOutputer) BatchOutputer->EndBatch(TotalRecords);
  Session->AfterConvertItems(succeededNames);
}

}  // namespace quarlen
