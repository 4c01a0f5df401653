// Preparation of one item: source, destination, row window, the writer's view of the
// source, and the column check once the reader is open.
#include "engine/UConvertItem.h"

#include <algorithm>

#include "app/UExceptions.h"
#include "app/UFileSystem.h"
#include "app/ULog.h"
#include "app/ULongStep.h"
#include "app/URtl.h"
#include "app/USameFileTest.h"
#include "engine/UBadFileCreator.h"
#include "engine/UDataReader.h"
#include "engine/UDBExportSettings.h"
#include "engine/UDataWriter.h"
#include "engine/UFileWriter.h"
#include "engine/UItemOptions.h"
#include "engine/UPartRowDataReader.h"

namespace quarlen {

TConvertItem::TConvertItem() : BadFileCreator(std::make_unique<TBadFileCreator>()) {}

TConvertItem::~TConvertItem() = default;

void TConvertItem::Prepare() {
  // Nothing of the previous item may stand for this one when a step below fails.
  DataReader = nullptr;
  DataWriter = nullptr;
  OutputPlaced = false;
  SharedDest = DestOptions->IsSharedDest();
  LastItem = DestOptions->IsLastItem();
  LogDebug("SourceOptions.PrepareConvert");
  TLog::GetLogger("cmdline")->Debug("SourceOptions.PrepareConvert");
  SourceOptions->PrepareConvert(SourceRefreshed);
  SourceRefreshed = false;
  LogDebug("SourceOptions.DataReader");
  DataReader = SourceOptions->GetDataReader();
  PrepareDest();
  LogDebug("DestOptions.DataWriter");
  DataWriter = DestOptions->GetDataWriter();
  LogDebug("ConfigDataReaderWithConvertRowsSelectOptions");
  ConfigDataReaderWithConvertRowsSelectOptions();
  if (DataWriter->NeedInitBySourceTableStruct()) {
    LogDebug("FDataWriter.InitBySourceTableStruct");
    DataWriter->InitBySourceTableStruct(SourceOptions->GetTableStruct());
  }
  if ((ManyItems || ConvertTypeOptions->GetDestType() == "Table") && DataWriter->NeedReadSourceSample()) {
    LogDebug("FDataWriter.ReadSourceSample");
    DataWriter->ReadSourceSample(SourceOptions->GetSampleRows());
  }
  if (!LogDebugEnabled()) return;  // the descriptions are built for the debug log only
  LogDebug(SourceOptions->GetDebugDescription());
  LogDebug(DestOptions->GetDebugDescription());
  LogDebug(DataReader->GetDebugDescription());
  LogDebug(DataWriter->GetDebugText());
}

// A shared target is set up by the first item of the run that gets this far (normally item
// 0; a later one when the earlier items failed before), and fitted to every item's columns.
void TConvertItem::PrepareDest() {
  if (!SharedDest) {
    LogDebug("DestOptions.PrepareConvert");
    DestOptions->PrepareConvert();
    return;
  }
  if (!SharedPrepared) {
    DestOptions->SetFirstItem(true);  // this item fixes the target's columns
    LogDebug("DestOptions.PrepareConvert");
    DestOptions->PrepareConvert();
  }
  LogDebug("DestOptions.AdjustForNTo1");
  DestOptions->AdjustForNTo1(SourceOptions->GetSelectedColumnNames());
  SharedPrepared = true;
}

void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions() {
  RowLimit = -1;
  if (!RowsSelectOptions->IsPartRows()) return;
  int32_t skipRows = RowsSelectOptions->GetSkipRows();
  int32_t total = DataReader->GetRecordCount();
  if (total > 0 && skipRows >= total)
    throw Exception("Error: Skip rows (" + IntToStr(skipRows) + ") >= Total rows (" + IntToStr(total) + ")");
  auto window = std::make_unique<TPartRowDataReader>(DataReader, skipRows + 1, RowsSelectOptions->GetLoadRows());
  DataReader = window.get();
  RowWindow = std::move(window);
  RowLimit = std::max(0, RowsSelectOptions->GetLoadRows());
}

void TConvertItem::DoAfterDataReaderOpen() {
  BadFileCreator->StartCreate(DataReader);
  CheckColumnCount();
}

void TConvertItem::CheckColumnCount() {
  int32_t readColumns = DataReader->GetColumnCount();
  int32_t writeColumns = DataWriter->GetColumnCount();
  if (writeColumns >= readColumns) return;
  LogDebug("SourceOptions.ColumnNames:");
  LogDebug(SourceOptions->GetOriginNames().Text());
  throw Exception("ReadColumnCount: " + IntToStr(readColumns) + " > WriteColumnCount: " + IntToStr(writeColumns) +
                  ", SourceOptions.SelectedColumnCount: " + IntToStr(SourceOptions->SelectedColumnCount()) +
                  ", SourceOptions.OriginColumnCount: " + IntToStr(SourceOptions->OriginColumnCount()) + ". ");
}

int32_t TConvertItem::GetErrorsToAllow() const { return MiscOptions->GetErrorsToAllow(); }

bool TConvertItem::CanConvert() const { return DestOptions->CanConvert(); }

void TConvertItem::CloseOutput() {
  if (DataWriter) DataWriter->CloseOutput();
}

void TConvertItem::ResetRun() {
  SharedPrepared = false;
  SharedOpened = false;
  SharedFinished = false;
  SharedWriter = nullptr;
  SharedBroken = false;
  OutputPlaced = false;
  OutputRecords = 0;
  WrittenRecords = 0;
  DeliveredCounted = 0;
  Dropped = false;
  DroppedReport.clear();
}

bool TConvertItem::NeedOpenOutput() const { return !SharedDest || !SharedWriter; }

void TConvertItem::OutputOpened() {
  OutputRecords = 0;
  DeliveredCounted = 0;
  if (!SharedDest) return;
  SharedWriter = DataWriter;
  SharedOpened = true;
}

bool TConvertItem::NeedCloseOutput() const { return !SharedDest || LastItem; }

void TConvertItem::FinishOutput(bool complete) {
  TDataWriter* writer = SharedDest ? SharedWriter : DataWriter;
  SharedWriter = nullptr;  // even a failed finish is not tried again at the end of the run
  Finish(writer, complete);
}

void TConvertItem::FinishSharedOutput(bool complete) {
  if (!SharedWriter) return;
  TDataWriter* writer = SharedWriter;
  SharedWriter = nullptr;
  LogDebug("ConvertItem.FinishSharedOutput DataWriter.AfterWork");
  Finish(writer, complete);
}

void TConvertItem::Finish(TDataWriter* writer, bool complete) {
  if (!writer) return;
  if (!complete || (OutputRecords == 0 && NotCreateEmptyExportFile)) {
    Drop(writer, !complete);
    if (complete && SharedDest) SharedFinished = true;  // nothing to write: no file, as asked
    return;
  }
  const int64_t records = OutputRecords;
  OutputRecords = 0;
  try {
    writer->AfterWork();
  } catch (const EStepStopped&) {
    // Stopped while the target was being saved (a workbook): it holds none of these records.
    Drop(writer, true);
    return;
  } catch (...) {
    // The last buffer, the save or the rename failed: a file target is replaced only when
    // complete, so the old one stays as it was.
    if (dynamic_cast<TFileWriter*>(writer)) MarkDropped(writer);
    CountDelivered(writer);
    throw;
  }
  WrittenRecords += records;
  if (SharedDest) SharedFinished = true;
  else OutputPlaced = true;
}

void TConvertItem::DropOutputAfterFailure(bool outputBroken) {
  if (!SharedDest) {
    // Named, unless the item failed only after its output took the target's place.
    if (DataWriter) Drop(DataWriter, !OutputPlaced);
    return;
  }
  if (outputBroken) DropShared();  // otherwise the items after this one still add to it
}

void TConvertItem::AbandonOutput() {
  if (!SharedDest) {
    if (DataWriter) Drop(DataWriter, true);
    return;
  }
  DropShared();
}

void TConvertItem::DropShared() {
  SharedBroken = true;
  TDataWriter* writer = SharedWriter;
  SharedWriter = nullptr;
  if (writer) Drop(writer, true);
}

void TConvertItem::Drop(TDataWriter* writer, bool unfinished) {
  LogDebug("ConvertItem.DropOutput DataWriter.CloseOutput");
  OutputRecords = 0;
  // Named while the writer still holds its target, so the note says what the target was.
  if (unfinished) MarkDropped(writer);
  writer->CloseOutput();
  CountDelivered(writer);
}

// What a pipe or a device got of an output that was not finished stays with it: the run's total
// counts those records, as the run page's line does.
void TConvertItem::CountDelivered(TDataWriter* writer) {
  auto* fileWriter = dynamic_cast<TFileWriter*>(writer);
  if (!fileWriter || !fileWriter->IsStreamTarget()) return;
  const int64_t delivered = fileWriter->DeliveredRecords();
  if (delivered <= DeliveredCounted) return;
  WrittenRecords += delivered - DeliveredCounted;
  DeliveredCounted = delivered;
}

void TConvertItem::MarkDropped(TDataWriter* writer) {
  auto* fileWriter = dynamic_cast<TFileWriter*>(writer);
  if (fileWriter) MarkDropped(fileWriter->GetFullName(), fileWriter->IsStreamTarget());
  else MarkDropped(writer->GetDescription(), false);
}

void TConvertItem::NameTargetNotWritten(const std::string& target) {
  if (!target.empty()) MarkDropped(target, false);
}

// The one place that says what became of a target its item did not write.
void TConvertItem::MarkDropped(const std::string& target, bool streamTarget) {
  Dropped = true;
  // A pipe or a device can not take back what it got; a file that was not there stays away
  // (the name as the system resolves it once its folders are made: "x/../a.csv" is "a.csv").
  if (streamTarget)
    DroppedReport = "Not complete: " + target + " got only a part of the output.";
  else
    DroppedReport = NotWrittenReport(target);
}

std::string NotWrittenReport(const std::string& target) {
  if (!FileFactsOnceMade(target).Exists()) return "Not written: " + target + ".";
  return "Not written: " + target + " is left as it was.";
}

bool TConvertItem::TakeDroppedOutput(std::string& report) {
  if (!Dropped) return false;
  Dropped = false;
  report = std::move(DroppedReport);
  DroppedReport.clear();
  return true;
}

}  // namespace quarlen
