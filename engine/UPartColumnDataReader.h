// Exposes a selection and order of the wrapped reader's columns.
#pragma once

#include <memory>
#include <vector>

#include "app/UStringList.h"
#include "engine/UFilterDataReader.h"

namespace quarlen {

class TPartColumnDataReader : public TFilterDataReader {
 public:
  // Entry i of `indexes` is the inner column number of column i in decimal; "-1" is an empty
  // column (empty name, empty values). The list is not owned and must outlive the reader;
  // it is read again on every Open. A text that is not an integer raises the conversion error.
  TPartColumnDataReader(TDataReader* inner, const TStringList* indexes);

  void Open() override;
  int GetColumnCount() override;
  std::string GetColumnName(int index) override;
  // The selected columns, then the inner record's values beyond the inner columns.
  int GetRawValueCount() override;
  // Past the selected columns: the inner record's values beyond the inner columns.
  std::string_view GetValue(int index) override;
  std::string_view FilteredValue(int index) override;

 private:
  void ReadIndexes();
  int InnerColumn(int index) const;

  const TStringList* FIndexes;  // not owned
  std::vector<int> FInnerColumns;
};

// Keeps the column decorator it made last; a new one replaces (and frees) the previous one.
class TPartColumnDataReaderAdapter {
 public:
  TPartColumnDataReader* CreateReader(TDataReader* inner, const TStringList* indexes);
  TPartColumnDataReader* GetReader() const { return FReader.get(); }

 private:
  std::unique_ptr<TPartColumnDataReader> FReader;
};

}  // namespace quarlen
