// The row-sink contract every writer fulfils: the engine opens the output once, then per
// source record starts a row, sets one value per source column and emits the row, and closes
// the output at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStringList.h"
#include "engine/UTableStruct.h"

namespace quarlen {

class TDataWriter {
 public:
  TDataWriter() = default;
  virtual ~TDataWriter() = default;
  TDataWriter(const TDataWriter&) = delete;
  TDataWriter& operator=(const TDataWriter&) = delete;

  // The output column names.
  virtual const TStringList& GetColumnNames() = 0;
  // Opens the output and writes what precedes the rows; once before the first row.
  virtual void BeforeWork() {}
  // Writes what follows the rows and releases the output; once after the last row.
  virtual void AfterWork() {}
  // Releases the output if it is still held; also after a failed conversion.
  virtual void CloseOutput() {}
  virtual void NewRow() {}
  // The value source column `index` contributes to the row. The view is only valid during
  // the call: writers copy it.
  virtual void SetValue(int index, std::string_view value) { (void)index; (void)value; }
  // Emits the row.
  virtual void Write() {}

  // Batch mode: no writer of this program uses it; the engine never takes its batch path.
  virtual bool IsBatchMode() { return false; }
  virtual std::string GetBatchBadFileName() { return std::string(); }
  virtual std::string GetBatchErrorText() { return std::string(); }
  virtual int GetBatchErrorCount() { return 0; }
  virtual void FlushBatch() {}

  // Text for status lines.
  virtual std::string GetDescription() { return std::string(); }
  virtual bool NeedInitBySourceTableStruct() { return true; }
  virtual void InitBySourceTableStruct(TTableStruct& tableStruct) { (void)tableStruct; }
  virtual bool NeedReadSourceSample() { return false; }
  virtual void ReadSourceSample(const TSampleRows& sampleRows) { (void)sampleRows; }
  virtual int GetColumnCount() { return GetColumnNames().Count(); }
  // Lines for the run log about what was written since the last call: what the output could
  // not hold as it was given (a character the target encoding lacks, a delimiter in a value
  // written without quotes; at most one line per kind, with the count and the first place) and
  // names the format had to change. Each line is handed over once; the counts start again.
  virtual TStringList TakeNotes() { return TStringList(); }
  // The converter's index of the record whose row is being written, for those warnings.
  void SetRecordIndex(int64_t index) { RecordIndex = index; }
  // The row of the last Write is whole in the output: a target that keeps what it got (a pipe)
  // counts it as got once the system has taken its last byte.
  virtual void RecordWritten() {}

  // "DataWriter class " + class name + CR LF + " Desc: " + GetDescription.
  std::string GetDebugText();
  std::string ClassName() const;

 protected:
  int64_t RecordIndex = -1;  // -1 before the first record: the header or the opening part
};

}  // namespace quarlen
