// The XML reader over arbitrary documents, with the value-node path, the sublevel and "Record
// On" chosen from the input (mostly names of the document's own elements), read the way the
// engine reads: the record count is exact, the record index only grows, every value can be
// read, a second opening and a second pass give the same table, and only quarlen::Exception
// escapes (a document that does not parse, a path that names nothing).
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "fuzz_xml.h"
#include "readers/UXmlReader.h"

using namespace quarlen;

namespace {

using TTable = std::vector<std::vector<std::string>>;

TTable ReadAll(TXmlReader& reader, bool preview, int gotoIndex, std::vector<std::string>& columns) {
  if (preview)
    reader.OpenPreview();
  else
    reader.Open();
  columns.clear();
  for (int i = 0; i < reader.GetColumnCount(); ++i) columns.push_back(reader.GetColumnName(i));
  const int count = reader.GetRecordCount();
  FUZZ_CHECK(count >= 0, "record count negative");
  TTable rows;
  reader.GotoIndex(gotoIndex);
  FUZZ_CHECK(reader.GetRecordIndex() == std::min(gotoIndex, count), "GotoIndex position");
  int last = reader.GetRecordIndex();
  while (reader.HasNext()) {
    reader.Next();
    FUZZ_CHECK(reader.GetRecordIndex() == last + 1, "record index moves by one");
    last = reader.GetRecordIndex();
    std::vector<std::string> row;
    for (int i = 0; i < reader.GetColumnCount(); ++i) row.emplace_back(reader.GetValue(i));
    rows.push_back(std::move(row));
    FUZZ_CHECK(last <= count, "more rows than the record count");
  }
  FUZZ_CHECK(last == count, "rows read " + std::to_string(last) + " != record count " + std::to_string(count));
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  FuzzedDataProvider input(data, size);
  const fuzz::TXmlFuzzInput settings = fuzz::ReadXmlFuzzInput(input);
  const std::string& document = settings.Document;
  static const std::string file = fuzz::ScratchFileName(".xml");
  fuzz::WriteScratchFile(file, document.data(), document.size());

  fuzz::Guarded([&] {
    TXmlReader reader;
    reader.SetFileName(file);
    const std::string& path = settings.Path;
    const bool preview = settings.Preview;
    const int gotoIndex = settings.GotoIndex;
    reader.DataItem = path;
    reader.Sublevel = settings.Sublevel;
    reader.RecordOn = settings.RecordOn;
    reader.CheckDataItem(path);
    std::vector<std::string> columns, columnsAgain;
    TTable first = ReadAll(reader, preview, gotoIndex, columns);
    TTable second = ReadAll(reader, preview, gotoIndex, columnsAgain);
    FUZZ_CHECK(columns == columnsAgain, "columns changed on a second opening");
    FUZZ_CHECK(first == second, "rows changed on a second pass");
    reader.ListChildNodeNames();
    reader.DetectRootName();
  });
  return 0;
}
