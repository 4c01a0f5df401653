// The XML reader over arbitrary documents, with the value-node path, the sublevel and "Record
// On" chosen from the input (mostly names of the document's own elements), read the way the
// engine reads: the record count is exact, the record index only grows, every value can be
// read, a second opening and a second pass give the same table, and only quarlen::Exception
// escapes (a document that does not parse, a path that names nothing).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "readers/UXmlReader.h"

using namespace quarlen;

namespace {

// A child element of `node` picked by `choice`; the empty node when it has none.
pugi::xml_node PickChild(pugi::xml_node node, unsigned choice) {
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) children.push_back(c);
  return children.empty() ? pugi::xml_node() : children[choice % children.size()];
}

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
  const int sublevel = input.ConsumeIntegralInRange<int>(-1, 5);
  const int depth = input.ConsumeIntegralInRange<int>(0, 3);
  const unsigned pathChoice = input.ConsumeIntegral<uint16_t>();
  const int recordOnMode = input.ConsumeIntegralInRange<int>(0, 4);
  const unsigned recordOnChoice = input.ConsumeIntegral<uint16_t>();
  const int gotoIndex = input.ConsumeIntegralInRange<int>(0, 3);
  const bool preview = input.ConsumeBool();
  std::string free = input.ConsumeRandomLengthString(24);
  std::string document = input.ConsumeBytesAsString(input.remaining_bytes());
  static const std::string file = fuzz::ScratchFileName(".xml");
  fuzz::WriteScratchFile(file, document.data(), document.size());

  fuzz::Guarded([&] {
    TXmlReader reader;
    reader.SetFileName(file);
    // The path: the root and `depth` steps down the document's own elements, or free text.
    pugi::xml_document parsed;
    std::string path;
    std::string recordOn;
    if (parsed.load_buffer(document.data(), document.size(), TXmlDocCache::ParseOptions()) && depth > 0) {
      pugi::xml_node node = parsed.document_element();
      path = "<" + std::string(node.name()) + ">";
      unsigned choice = pathChoice;
      for (int i = 0; i < depth && node; ++i, choice /= 3) {
        node = PickChild(node, choice);
        if (node) path += "|<" + std::string(node.name()) + ">";
      }
      pugi::xml_node inner = PickChild(node, recordOnChoice);
      switch (recordOnMode) {
        case 1: recordOn = inner ? inner.name() : ""; break;
        case 2:
          if (inner) {
            pugi::xml_node deeper = PickChild(inner, recordOnChoice / 7);
            recordOn = std::string(inner.name()) + (deeper ? "/" + std::string(deeper.name()) : "");
          }
          break;
        case 3: recordOn = free; break;
        default: break;
      }
    } else if (depth > 0) {
      path = free;
    }
    reader.DataItem = path;
    reader.Sublevel = sublevel;
    reader.RecordOn = recordOn;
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
