// The bad-row file of a convert item: rows the target refused are copied, exactly as the
// source delivered them, into a comma-separated UTF-8 file in the per-user data folder, so
// the user can correct and load them again. The file is created on the first refused row
// and removed at the end of the item when it got none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/UTxtWriter.h"

namespace quarlen {

class TDataReader;

// The bad-row file's text writer: "," between values, every value in double quotes, UTF-8
// with a byte-order mark. Values are kept as they came: "null" stays "null" and line breaks
// inside a value stay in it.
class TBadRowWriter : public TTxtWriter {
 public:
  TBadRowWriter();
  bool IsNullTextAsEmpty() override { return false; }
  using TTxtWriter::NewRow;
  // A row of at least `count` values: a refused record may hold more values than the file
  // has columns, and it is kept whole.
  void NewRow(int count);
  // Every value of the row, quoted.
  void Write() override;
};

class TBadFileCreator {
 public:
  TBadFileCreator();
  ~TBadFileCreator();

  // Takes the name and the columns of the item's reader right after it opened.
  void StartCreate(TDataReader* reader);
  void ResetHasRows() { HasRows = false; }
  // Copies the reader's current record (all its raw values, those beyond the columns too),
  // creating the file first when needed.
  void WriteCurrentRow();
  // The same for a record whose values the reader refused to filter: the raw values are
  // read first, and when the reader cannot give them either nothing is written and false
  // comes back. A failure to write the bad-row file still raises.
  bool WriteCurrentRowIfReadable();
  // End of the item: closes the file and deletes it when no row went into it.
  void Close();

  const std::string& GetFileName() const { return FileName; }
  bool GetHasRows() const { return HasRows; }

 private:
  void OpenFile();
  // The current record's values: at least the columns taken at StartCreate.
  int32_t RawValueCount();

  std::string FileName;
  bool HasRows = false;
  bool Opened = false;
  TDataReader* Reader = nullptr;
  std::unique_ptr<TBadRowWriter> Writer;
  int32_t ColumnCount = 0;
  std::vector<std::string> RawValues;  // reused by WriteCurrentRowIfReadable
};

}  // namespace quarlen
