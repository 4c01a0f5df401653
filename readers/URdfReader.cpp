// RDF reader.
#include "readers/URdfReader.h"

#include <limits>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "readers/URdfFileStruct.h"

namespace quarlen {

TRdfReader::TRdfReader() { SetHasHeader(true); }

TRdfReader::~TRdfReader() {
  try {
    // Close can throw through the structure's CloseQuery; the throw is kept inside the destructor.
    Close();
  } catch (...) {
  }
}

void TRdfReader::Open() {
  // Close first releases the query of a structure opened before.
  Close();
  LogFileInfo();
  LoadStructure();
}

void TRdfReader::LoadStructure() {
  FFileStruct = TRdfFileStructCache::GetFileStruct(FFileName);
  // SetDataMode comes first: the relational mode may reload the file whole, and SetClassType then
  // builds its columns from that table.
  FFileStruct->SetDataMode(DataMode);
  if (DataMode != "Relational") {
    FColumnNames.Assign(FFileStruct->Columns());
  } else {
    FFileStruct->SetClassType(ClassType);
    FColumnNames.Assign(FFileStruct->ColumnCaptions());
  }
  int64_t count = FFileStruct->GetRecordCount();
  // Counts above the int range are capped at its maximum.
  FRecordCount = static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int>::max()));
  FRecordIndex = 0;
  // From the first row, also when an earlier reader left a file read in chunks further on.
  FFileStruct->GotoIndex(0);
  FFileStruct->ReadRowValues(FRowValues);
}

void TRdfReader::Close() {
  if (FFileStruct) FFileStruct->CloseQuery();
}

void TRdfReader::GotoIndex(int index) {
  // The bound is checked only for a known count; with an estimated count the structure's GotoIndex
  // may run past the end, where HasNext turns false.
  if (!IsRecordCountEstimated() && index >= FRecordCount)
    throw Exception("Index out range. Index: " + IntToStr(index) + ", Total: " + IntToStr(FRecordCount));
  FRecordIndex = index;
  FFileStruct->GotoIndex(index);
  FFileStruct->ReadRowValues(FRowValues);
}

bool TRdfReader::HasNext() { return FFileStruct && FFileStruct->HasNext(); }

void TRdfReader::Next() {
  // Values are read before the cursor moves, so after Next they hold the row that was current when
  // Next was called.
  FFileStruct->ReadRowValues(FRowValues);
  ++FRecordIndex;
  FFileStruct->Next();
}

bool TRdfReader::IsRecordCountEstimated() { return FFileStruct && FFileStruct->IsStreaming(); }

std::string_view TRdfReader::ColumnValueNoFileName(int index) {
  // An index outside the row gives an empty view.
  if (index < 0 || index >= static_cast<int>(FRowValues.size())) return {};
  return FRowValues[static_cast<size_t>(index)];
}

}  // namespace quarlen
