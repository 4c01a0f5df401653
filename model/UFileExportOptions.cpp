// The export-options base.
#include "model/UFileExportOptions.h"

#include "engine/UFileWriter.h"
#include "text/UDateFormatMatcher.h"

namespace quarlen {

// TableStruct exists from construction, so CreateDateFormatMatcher can hand out its pointer before
// any writer is made.
TFileExportOptions::TFileExportOptions() : TableStruct(std::make_unique<TTableStruct>()) {}

TFileExportOptions::~TFileExportOptions() = default;

void TFileExportOptions::SetDestItems(const TStringList& names, const TStringList& dateFormats,
                                      const TStringList& nullIfs, const TStringList& numericNames) {
  TableStruct->ColumnNames.Assign(names);
  TableStruct->DateFormats.Assign(dateFormats);
  TableStruct->NullIfTexts.Assign(nullIfs);
  TableStruct->NumericColumns.Assign(numericNames);
}

std::unique_ptr<TDateFormatMatcher> TFileExportOptions::CreateDateFormatMatcher() {
  // The matcher keeps a raw pointer to TableStruct, so it must not outlive these options.
  return std::make_unique<TFileDateFormatMatcher>(TableStruct.get());
}

TFileWriter& TFileExportOptions::FileWriter() const {
  auto* writer = dynamic_cast<TFileWriter*>(DataWriter.get());
  if (!writer) throw Exception(ClassName() + ": no file writer has been made.");
  return *writer;
}

// Under reset, each item sets the columns of both the structure and the writer. Under map, only
// the first item sets them, and then every item rebuilds the writer's index map from its own
// names. Any other type changes nothing.
void TFileExportOptions::AdjustForNTo1(const TStringList& sourceColumnNames, bool firstItem) {
  std::string type = GetNTo1AdjustType();
  bool map = type == NTo1AdjustTypeMap;
  if (type != NTo1AdjustTypeReset && !map) return;
  if (!map || firstItem) {
    TableStruct->SetColumnNames(sourceColumnNames);
    FileWriter().SetColumnNames(sourceColumnNames);
  }
  if (!map) return;
  // For the first item, the table's names and the source's names are the same list, which seeds
  // the adapter.
  if (firstItem) NTo1DestAdapter.SetColumnNames(TableStruct->ColumnNames, sourceColumnNames);
  NTo1DestAdapter.NewNames = &sourceColumnNames;
  NTo1DestAdapter.IndexMap = &FileWriter().GetIndexMap();
  NTo1DestAdapter.BuildIndexMap();
  NTo1DestAdapter.NewNames = nullptr;  // the caller's list does not outlive the call
}

}  // namespace quarlen
