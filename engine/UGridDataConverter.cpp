// Reader-to-writer conversion of one item. The per-record path (HasNext, Next,
// ConvertOneRecord) passes values as views and builds texts only when a record fails.
#include "engine/UGridDataConverter.h"

#include <algorithm>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/ULongStep.h"
#include "app/URtl.h"
#include "engine/UBadFileCreator.h"
#include "engine/UConvertItem.h"
#include "engine/UDBExportSettings.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"
#include "engine/UFileWriter.h"

namespace quarlen {

namespace {
constexpr int32_t MaxWriteErrorDebugLines = 20;
}

void TGridDataConverter::Init() {
  OutputBroken = false;
  OutputStarted = false;
  DeliveredAtStart = 0;
  DataReader = nullptr;
  DataWriter = nullptr;
  BadFileCreator = nullptr;
  FirstBadRecordIndex = -1;
  LogDebug("TGridDataConverter.Init ConvertItem.Prepare");
  try {
    ConvertItem->Prepare();
  } catch (const EWriteError&) {
    OutputBroken = true;  // the target can not be written: the shared one of a run neither
    throw;
  }
  LogDebug("TGridDataConverter.Init DataReader");
  DataReader = ConvertItem->GetDataReader();
  LogDebug("TGridDataConverter.Init DataWriter");
  DataWriter = ConvertItem->GetDataWriter();
  LogDebug("TGridDataConverter.Init BadFileCreator");
  BadFileCreator = ConvertItem->GetBadFileCreator();
  MaxErrors = ConvertItem->GetErrorsToAllow();
  Status->SourceDesc = DataReader->GetDescription();
  Status->DestDesc = DataWriter->GetDescription();
  LogDebug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
  LogDebug("TGridDataConverter.Init DataReader.Open");
  DataReader->Open();
  LogDebug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  ConvertItem->DoAfterDataReaderOpen();
  LogDebug("TGridDataConverter.Init BadFileCreator.StartCreate");
  BadFileCreator->ResetHasRows();
  ColumnCount = DataReader->GetColumnCount();
}

bool TGridDataConverter::SkipBecauseEmpty() {
  return NotCreateEmptyExportFile && DataReader->GetRecordCount() == 0;
}

void TGridDataConverter::CalcTotalRows() {
  Status->Total = DataReader->GetRecordCount();
  Status->TotalIsEstimate = DataReader->IsRecordCountEstimated();
  LogDebug("CalcTotalRows: " + IntToStr(Status->Total));
}

int32_t TGridDataConverter::GetRowLimit() { return ConvertItem->GetRowLimit(); }

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  if (ConvertItem->NeedOpenOutput()) {
    LogDebug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
    try {
      DataWriter->BeforeWork();
    } catch (const EWriteError&) {
      OutputBroken = true;
      throw;
    } catch (const EStepStopped&) {
      // Stopped while it waited for its target (another run's, or a pipe's reader): the item
      // ends as a stopped one, and its end names the target as not written.
      Stopped = true;
      ConvertItem->OutputOpened();
      return;
    }
    ConvertItem->OutputOpened();
  }
  OutputStarted = true;
  if (auto* fileWriter = dynamic_cast<TFileWriter*>(DataWriter)) DeliveredAtStart = fileWriter->DeliveredRecords();
  LogDebug("TGridDataConverter.StartConvert DataReader.GotoIndex");
  if (DataReader->GetRecordCount() > 0) DataReader->GotoIndex(0);
  LogDebug("TGridDataConverter.StartConvert Done");
}

bool TGridDataConverter::HasNext() { return DataReader->HasNext(); }

void TGridDataConverter::Next() { DataReader->Next(); }

void TGridDataConverter::ConvertOneRecord() {
  DataWriter->SetRecordIndex(RecordIndex);
  DataWriter->NewRow();
  for (int32_t i = 0; i < ColumnCount; ++i) {
    std::string_view value;
    try {
      value = DataReader->FilteredValue(i);
    } catch (const std::exception& e) {
      LogDebug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + IntToStr(i) + ")");
      ReportReadError(e);
      return;
    }
    try {
      DataWriter->SetValue(i, value);
    } catch (const std::exception& e) {
      LogDebug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + IntToStr(i) + ")");
      ReportSetValueError(i, value, e);
      return;
    }
  }
  try {
    DataWriter->Write();
    DataWriter->RecordWritten();
  } catch (const EStepStopped&) {
    Stopped = true;  // stopped while a pipe's reader made no room: no record error
  } catch (const EWriteError&) {
    // The target itself failed (a full disk): no later row can reach it either, so the item
    // ends here as one error instead of one per row.
    OutputBroken = true;
    throw;
  } catch (const std::exception& e) {
    if (Status->Errors < MaxWriteErrorDebugLines)
      LogDebug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + DataReader->GetPositionText() + ": " +
               e.what());
    else if (Status->Errors == MaxWriteErrorDebugLines)
      LogDebug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    ReportWriteError(e);
  }
}

void TGridDataConverter::NoteFirstError(const std::string& where, const std::exception& error) {
  if (Status->FirstError.empty()) Status->FirstError = where + ": " + error.what();
}

void TGridDataConverter::ReportReadError(const std::exception& error) {
  ++Status->Errors;
  NoteFirstError(Trim(DataReader->GetPositionText()), error);
  ReportError("Read Data Error, at: " + DataReader->GetPositionText(), error);
  // The record was read but one of its values was refused (a row with more values than
  // columns, say): keep its raw values in the bad-row file so no row is dropped unseen.
  if (BadFileCreator->WriteCurrentRowIfReadable()) NoteBadRow();
}

void TGridDataConverter::ReportSetValueError(int32_t column, std::string_view value, const std::exception& error) {
  ++Status->Errors;
  NoteFirstError(Trim(DataReader->GetPositionText()) + ", column " + DataReader->GetColumnName(column), error);
  ReportError("Set Value Error, at " + DataReader->GetPositionText() + ", Col: " + IntToStr(column) + " [" +
                  DataReader->GetColumnName(column) + "]" + ", Value: " + std::string(value),
              error);
  BadFileCreator->WriteCurrentRow();
  NoteBadRow();
}

void TGridDataConverter::ReportWriteError(const std::exception& error) {
  ++Status->Errors;
  NoteFirstError(Trim(DataReader->GetPositionText()), error);
  std::string text = "Write Data Error, at: " + DataReader->GetPositionText() + "\n";
  for (int32_t i = 0; i < ColumnCount; ++i) {
    std::string value = Trim(DataReader->GetValue(i));
    text += "Col: " + IntToStr(i) + "  Value: " + value + "  Length: " + IntToStr(static_cast<int64_t>(value.size())) +
            "\n";
  }
  ReportError(text, error);
  BadFileCreator->WriteCurrentRow();
  NoteBadRow();
}

void TGridDataConverter::NoteBadRow() {
  if (FirstBadRecordIndex < 0) FirstBadRecordIndex = RecordIndex;
}

// Nothing the target could not hold or had to change is lost without a word.
void TGridDataConverter::ReportWriterNotes() {
  for (const std::string& warning : DataWriter->TakeNotes()) {
    TLog::GlobalLogger()->Warn(warning);
    Status->Message = warning;
    Status->DoMessage();
  }
}

void TGridDataConverter::EndConvert() {
  ConvertItem->AddOutputRecords(Status->Converted);
  if (ErrorLimitPassed()) {
    // The source was not read to its end: the output holds a part of the item only, so the
    // target (a shared one with the items before too) stays as it was, and what the writer
    // would have said about it is moot.
    LogDebug("TGridDataConverter.EndConvert ConvertItem.AbandonOutput");
    ConvertItem->AbandonOutput();
    DataWriter->TakeNotes();
  } else if (ConvertItem->NeedCloseOutput()) {
    // What the writer knows before the save (content of an existing target that it drops) is
    // in the log also when the save fails.
    ReportWriterNotes();
    LogDebug("TGridDataConverter.EndConvert DataWriter.AfterWork");
    // A stopped item's output is incomplete: the target stays as it was.
    ConvertItem->FinishOutput(!Stopped);
  }
  LogDebug("TGridDataConverter.EndConvert Done");
  ReportWriterNotes();
  // A target left as it was holds none of the item's records, a pipe those it got, and a
  // stopped item says so.
  const std::string dropped = ConvertItem->PeekDroppedOutput();
  if (!dropped.empty()) {
    auto* fileWriter = dynamic_cast<TFileWriter*>(DataWriter);
    const int64_t got = fileWriter && fileWriter->IsStreamTarget() ? fileWriter->DeliveredRecords() - DeliveredAtStart : 0;
    Status->Kept = static_cast<int32_t>(std::clamp<int64_t>(got, 0, Status->Converted));
  }
  if (Stopped && Status->Message.empty()) Status->Message = "Stopped." + (dropped.empty() ? "" : " " + dropped);
  // The notice names the first record the file holds, not the count of records read.
  if (BadFileCreator->GetHasRows()) {
    Status->BadFileName = BadFileCreator->GetFileName();
    ReportErrorAtRecord(FirstBadRecordIndex, "Please see the Bad File: " + BadFileCreator->GetFileName() + ".");
  }
  // Read to its end, the item's total is the records read, whatever the reader counted (a
  // line count, or an estimate); a stopped item, or one the error limit ended, keeps the count.
  if (Status->Total >= 0 && !Stopped && !ErrorLimitPassed()) Status->Total = RecordIndex;
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::Failed() {
  if (!ConvertItem) return;
  // Rows that went into a shared target before a failure of the source stay in it.
  if (OutputStarted && !OutputBroken && ConvertItem->IsSharedDest()) ConvertItem->AddOutputRecords(Status->Converted);
  ConvertItem->DropOutputAfterFailure(OutputBroken);
}

void TGridDataConverter::Close() {
  // The reader is closed even when the bad-row file cannot be finished.
  std::exception_ptr failure;
  if (BadFileCreator) {
    try {
      BadFileCreator->Close();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (DataReader) DataReader->Close();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quarlen
