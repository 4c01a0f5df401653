// The record converter of a convert item: copies every record value by value from the
// item's reader to its writer, counting errors and sending refused rows to the bad-row file.
#pragma once

#include <cstdint>

#include "engine/UIterativeConverter.h"

namespace quarlen {

class TBadFileCreator;
class TConvertItem;
class TDataReader;
class TDataWriter;

class TGridDataConverter : public TIterativeConverter {
 public:
  void SetConvertItem(TConvertItem* item) { ConvertItem = item; }
  TConvertItem* GetConvertItem() const { return ConvertItem; }

 protected:
  void Init() override;
  void StartConvert() override;
  void EndConvert() override;
  void Close() override;
  void Failed() override;
  bool SkipBecauseEmpty() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  void CalcTotalRows() override;
  int32_t GetRowLimit() override;

 private:
  // The item's first record error, for the run's summary.
  void NoteFirstError(const std::string& where, const std::exception& error);
  void ReportReadError(const std::exception& error);
  void ReportSetValueError(int32_t column, std::string_view value, const std::exception& error);
  void ReportWriteError(const std::exception& error);
  void NoteBadRow();
  void ReportWriterNotes();

  TConvertItem* ConvertItem = nullptr;
  int32_t ColumnCount = 0;
  TDataReader* DataReader = nullptr;
  TDataWriter* DataWriter = nullptr;
  TBadFileCreator* BadFileCreator = nullptr;
  // The item's output could not be written (opened, or a row flushed): nothing more reaches it.
  bool OutputBroken = false;
  bool OutputStarted = false;  // the output was opened or continued for this item
  int64_t DeliveredAtStart = 0;  // what a pipe target had got when this item began
  // The index of the first record of the item that went to the bad-row file; -1 for none.
  int32_t FirstBadRecordIndex = -1;
};

}  // namespace quarlen
