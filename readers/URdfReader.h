// The source reader of RDF files: takes the loaded file from the cache, selects the data view
// ("S-P-O" or "Relational", optionally one class) and serves its rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/UFileReader.h"

namespace quarlen {

class TRdfFileStruct;

class TRdfReader : public TFileReader {
 public:
  TRdfReader();
  ~TRdfReader() override;

  std::string DataMode;   // "S-P-O" or "Relational"
  std::string ClassType;  // class filter of the relational view; empty for none

  void Open() override;
  void Close() override;
  // Raises "Index out range. Index: i, Total: n" beyond a known count.
  void GotoIndex(int index) override;
  bool HasNext() override;
  void Next() override;
  bool IsRecordCountEstimated() override;
  bool NeedLogFileContent() override { return true; }
  bool NeedLineCount() override { return true; }
  std::string_view ColumnValueNoFileName(int index) override;

  const std::shared_ptr<TRdfFileStruct>& FileStruct() const { return FFileStruct; }

 protected:
  int DoGetRecordCount() override { return FRecordCount; }

 private:
  void LoadStructure();

  int FRecordCount = 0;
  std::shared_ptr<TRdfFileStruct> FFileStruct;
  std::vector<std::string> FRowValues;
};

}  // namespace quarlen
