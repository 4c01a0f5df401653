// Shared body of the RDF loader targets: the file read through the RDF reader in the S-P-O
// view and, from the same cached structure, the relational view (with a class of the file
// when it has one); rows read equal the record count, every row has the view's columns, and
// a second pass after GotoIndex(0) gives the same rows.
#pragma once

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "readers/URdfFileStruct.h"
#include "readers/URdfReader.h"

namespace quarlen::fuzz {

inline std::vector<std::string> ReadRdfRows(TRdfReader& reader) {
  std::vector<std::string> rows;
  while (reader.HasNext()) {
    reader.Next();
    std::string row;
    for (int i = 0; i < reader.GetColumnCount(); ++i) row += std::string(reader.GetValue(i)) + '\x1F';
    rows.push_back(row);
    FUZZ_CHECK(reader.GetRecordIndex() == static_cast<int>(rows.size()), "the record index steps by one");
  }
  return rows;
}

inline void RunRdfFile(const std::string& file, bool classFilter) {
  TRdfFileStructCache::Clear();
  for (const char* mode : {"S-P-O", "Relational"}) {
    Guarded([&] {
      TRdfReader reader;
      reader.SetFileName(file);
      reader.DataMode = mode;
      if (std::string(mode) == "Relational" && classFilter) {
        auto fs = TRdfFileStructCache::GetFileStruct(file);
        if (!fs->ClassTypes().Empty()) reader.ClassType = fs->ClassTypes()[0];
      }
      reader.Open();
      std::vector<std::string> rows = ReadRdfRows(reader);
      FUZZ_CHECK(static_cast<int>(rows.size()) == reader.GetRecordCount(), "rows read equal the record count");
      if (!rows.empty()) {
        reader.GotoIndex(0);
        FUZZ_CHECK(ReadRdfRows(reader) == rows, "a second pass gives the same rows");
      }
      reader.Close();
    });
  }
  TRdfFileStructCache::Clear();
}

}  // namespace quarlen::fuzz
