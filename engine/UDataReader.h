// The row-source contract every reader fulfils: a forward cursor over records whose values
// are texts, with column names, a record count, a position text for messages and a description.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace quarlen {

// Values handed out by GetValue/FilteredValue are views into the reader's own buffers: they
// stay valid until the next Next, GotoIndex, Open or Close of that reader (or of the reader it
// wraps). Callers copy what they keep.
class TDataReader {
 public:
  TDataReader() = default;
  virtual ~TDataReader() = default;
  TDataReader(const TDataReader&) = delete;
  TDataReader& operator=(const TDataReader&) = delete;

  void SetHasHeader(bool value) { FHasHeader = value; }

  virtual int GetRecordIndex() { return FRecordIndex; }
  // " Row " and the record index; the engine puts it into its error messages.
  virtual std::string GetPositionText();
  virtual bool GetHasHeader() { return FHasHeader; }
  // "DataReader class " + class name + CR LF + " Desc: " + GetDescription.
  virtual std::string GetDebugDescription();

  // Opens the source and positions before the first record.
  virtual void Open() = 0;
  virtual void Close() = 0;
  // The count is a hint only; the base opens as usual.
  virtual void OpenForSample(int rowCount);
  // Positions so that the next Next reads the record with this 0-based index. A reader stops
  // at the end of its data (HasNext then answers false); it never loops or wraps around.
  virtual void GotoIndex(int index) = 0;
  virtual bool HasNext() = 0;
  virtual void Next() = 0;

  virtual std::string GetColumnName(int index) = 0;
  virtual std::string_view GetValue(int index) = 0;
  // The value the engine hands to the writer; readers that transform values replace it.
  virtual std::string_view FilteredValue(int index) { return GetValue(index); }

  // Number of records, never negative: a reader's own count (DoGetRecordCount) below 0
  // reads as 0. Readers implement DoGetRecordCount.
  int GetRecordCount();
  virtual int GetColumnCount() = 0;
  // Number of values the current record holds as the source gave it: the column count, or
  // more when the record carries values beyond the columns. GetValue answers for every index
  // below it; the values past the columns follow them in their order. The bad-row file copies
  // them all, so a record refused for its extra values keeps them.
  virtual int GetRawValueCount() { return GetColumnCount(); }
  // True when GetRecordCount is only an estimate.
  virtual bool IsRecordCountEstimated() { return false; }
  // Text for status lines and logs ("From File: " + file in the file readers).
  virtual std::string GetDescription() = 0;
  // File that receives rejected rows.
  virtual std::string GetBadFileName() = 0;

  // The dynamic class name without namespace, such as "TTxtReader".
  std::string ClassName() const;

 protected:
  virtual int DoGetRecordCount() = 0;
  // Calls Next while the record index is below `index` and records remain: the loop every
  // GotoIndex that re-reads from the start needs, bounded by the end of the data.
  void NextUntilIndex(int index);

  bool FHasHeader = false;
  int FRecordIndex = 0;
};

// The class name of a dynamic type without its namespace, such as "TTxtReader".
std::string ClassNameOf(const std::type_info& type);

}  // namespace quarlen
