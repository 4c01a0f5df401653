// The streamed JSON reader against the tree of the whole document, over any file: `Open`
// (which streams a document whose records are the objects of one array) and `OpenDocument`
// (the tree) give the same error text, columns, record count, rows with their record numbers
// and values (or the message a value raises), Record On choices and child items, and the same
// rows again after a rewind to row 2. The path, sublevel, Record On and array modes come from
// the first 3 bytes, the paths mostly plain member paths, which stream.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "readers/UJsonNodeCache.h"
#include "readers/UJsonReader.h"
#include "text/ULineCount.h"

using namespace quarlen;

namespace {

struct TTable {
  std::string Error;
  std::vector<std::string> Columns;
  int RecordCount = 0;
  bool Estimated = false;
  std::vector<std::string> Choices, Items;
  std::vector<std::vector<std::string>> Rows;
  bool operator==(const TTable&) const = default;
};

std::vector<std::string> ReadRow(TJsonReader& reader) {
  reader.Next();
  std::vector<std::string> row{std::to_string(reader.GetRecordIndex())};
  for (int i = 0; i < reader.GetRawValueCount(); ++i) {
    try {
      row.emplace_back(i < reader.GetColumnCount() ? reader.FilteredValue(i) : reader.GetValue(i));
    } catch (const Exception& e) {
      row.push_back(std::string("raises ") + e.what());
    }
  }
  return row;
}

TTable Read(const std::string& file, const uint8_t* settings, bool stream, bool& streamed) {
  static const char* const paths[] = {"", "{}", "[]", "a", "{}|a", "a/b", "/a/0/b", "a//b", "a^1|b", "0"};
  static const char* const recordOns[] = {"", "a", "b", "a/b", "a.b", "x/y/z"};
  TJsonNodeCache::Clear();
  TFileLineCountCache::Clear();
  TTable table;
  TJsonReader reader;
  reader.SetFileName(file);
  reader.DataItem = paths[settings[0] % 10];
  reader.Sublevel = 1 + (settings[0] >> 4) % 4;
  reader.RecordOn = recordOns[settings[1] % 6];
  reader.ArrayDataMode = settings[1] & 0x80 ? JsonFlatArrayItems : JsonUseFirstItem;
  reader.ArrayObjectValueMode = settings[1] & 0x40 ? JsonWholeStringMode : JsonArrayObjectMode;
  reader.SetFileNameColumn(settings[2] & 1);
  try {
    if (stream) {
      reader.Open();
    } else {
      reader.OpenDocument();
    }
    streamed = reader.IsStreamed();
    for (int i = 0; i < reader.GetColumnCount(); ++i) table.Columns.push_back(reader.GetColumnName(i));
    table.RecordCount = reader.GetRecordCount();
    table.Estimated = reader.IsRecordCountEstimated();
    table.Choices = reader.RecordOnChoices.Items();
    table.Items = reader.ChildItems.Items();
    reader.GotoIndex(0);
    for (int row = 0; row < 20000 && reader.HasNext(); ++row) table.Rows.push_back(ReadRow(reader));
    reader.GotoIndex(1);
    if (reader.HasNext()) table.Rows.push_back(ReadRow(reader));
    reader.Close();
  } catch (const Exception& e) {
    table.Error = e.what();
  }
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;  // an empty file is refused before either reader sees it
  static const std::string file = fuzz::ScratchFileName(".json");
  fuzz::WriteScratchFile(file, data + 3, size - 3);
  fuzz::ResetProcessState();
  fuzz::Guarded([&] {
    bool streamed = false, unused = false;
    const TTable actual = Read(file, data, true, streamed);
    const TTable expected = Read(file, data, false, unused);
    FUZZ_CHECK(!unused, "OpenDocument streamed");
    FUZZ_CHECK(actual.Error == expected.Error, "streamed: \"" + actual.Error + "\", tree: \"" + expected.Error + "\"");
    FUZZ_CHECK(actual.Columns == expected.Columns, "columns differ");
    FUZZ_CHECK(actual.RecordCount == expected.RecordCount,
               std::to_string(actual.RecordCount) + " records streamed, " + std::to_string(expected.RecordCount));
    FUZZ_CHECK(actual.Estimated == expected.Estimated, "estimated count differs");
    FUZZ_CHECK(actual.Choices == expected.Choices, "Record On choices differ");
    FUZZ_CHECK(actual.Items == expected.Items, "child items differ");
    FUZZ_CHECK(actual.Rows == expected.Rows, std::string("rows differ") + (streamed ? " (streamed)" : ""));
  });
  TJsonNodeCache::Clear();
  return 0;
}
