// Preparation of one item: source, destination, row window, the writer's view of the
// source, and the column check once the reader is open.
#include "engine/UConvertItem.h"

#include <algorithm>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "engine/UBadFileCreator.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"
#include "engine/UPartRowDataReader.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "model/UConvertTypeOptions.h"
#include "model/UDestOptions.h"
#include "model/USourceOptions.h"

namespace quarlen {

TConvertItem::TConvertItem() : BadFileCreator(std::make_unique<TBadFileCreator>()) {}

TConvertItem::~TConvertItem() = default;

void TConvertItem::Prepare() {
  SharedDest = DestOptions->SharedDest;
  LastItem = DestOptions->LastItem;
  LogDebug("SourceOptions.PrepareConvert");
  TLog::GetLogger("cmdline")->Debug("SourceOptions.PrepareConvert");
  SourceOptions->PrepareConvert();
  LogDebug("SourceOptions.DataReader");
  DataReader = SourceOptions->GetDataReader();
  PrepareDest();
  LogDebug("DestOptions.DataWriter");
  DataWriter = DestOptions->DataWriter;
  LogDebug("ConfigDataReaderWithConvertRowsSelectOptions");
  ConfigDataReaderWithConvertRowsSelectOptions();
  if (DataWriter->NeedInitBySourceTableStruct()) {
    LogDebug("FDataWriter.InitBySourceTableStruct");
    DataWriter->InitBySourceTableStruct(*SourceOptions->TableStruct);
  }
  if ((ManyItems || ConvertTypeOptions->DestType == "Table") && DataWriter->NeedReadSourceSample()) {
    LogDebug("FDataWriter.ReadSourceSample");
    DataWriter->ReadSourceSample(SourceOptions->SampleRows);
  }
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
    DestOptions->FirstItem = true;  // this item fixes the target's columns
    LogDebug("DestOptions.PrepareConvert");
    DestOptions->PrepareConvert();
  }
  LogDebug("DestOptions.AdjustForNTo1");
  DestOptions->AdjustForNTo1(SourceOptions->GetSelectedColumnNames());
  SharedPrepared = true;
}

void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions() {
  RowLimit = -1;
  if (LowerCase(RowsSelectOptions->LoadRowsType) != "part") return;
  int32_t skipRows = RowsSelectOptions->SkipRows;
  int32_t total = DataReader->GetRecordCount();
  if (total > 0 && skipRows >= total)
    throw Exception("Error: Skip rows (" + IntToStr(skipRows) + ") >= Total rows (" + IntToStr(total) + ")");
  auto window = std::make_unique<TPartRowDataReader>(DataReader, skipRows + 1, RowsSelectOptions->LoadRows);
  DataReader = window.get();
  RowWindow = std::move(window);
  RowLimit = std::max(0, RowsSelectOptions->LoadRows);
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
  LogDebug(SourceOptions->OriginNames.Text());
  throw Exception("ReadColumnCount: " + IntToStr(readColumns) + " > WriteColumnCount: " + IntToStr(writeColumns) +
                  ", SourceOptions.SelectedColumnCount: " + IntToStr(SourceOptions->SelectedColumnCount()) +
                  ", SourceOptions.OriginColumnCount: " + IntToStr(SourceOptions->OriginColumnCount()) + ". ");
}

int32_t TConvertItem::GetErrorsToAllow() const { return MiscOptions->ErrorsToAllow; }

bool TConvertItem::CanConvert() const { return DestOptions->CanConvert(); }

void TConvertItem::CloseOutput() {
  if (DataWriter) DataWriter->CloseOutput();
}

void TConvertItem::ResetRun() {
  SharedPrepared = false;
  SharedWriter = nullptr;
}

bool TConvertItem::NeedOpenOutput() const { return !SharedDest || !SharedWriter; }

void TConvertItem::OutputOpened() {
  if (SharedDest) SharedWriter = DataWriter;
}

bool TConvertItem::NeedCloseOutput() const { return !SharedDest || LastItem; }

void TConvertItem::OutputClosed() { SharedWriter = nullptr; }

void TConvertItem::FinishSharedOutput() {
  if (!SharedWriter) return;
  TDataWriter* writer = SharedWriter;
  SharedWriter = nullptr;
  LogDebug("ConvertItem.FinishSharedOutput DataWriter.AfterWork");
  writer->AfterWork();
}

}  // namespace quarlen
