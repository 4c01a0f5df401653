// The JSON and XML writers over any column names and values, in every layout and field form
// and in UTF-8, UTF-16 and two code pages. Invariants: the JSON a writer writes parses (each
// record of the comma-separated and line layouts does), a record line is already in the
// writer's own strict compact form, and a text value reads back as itself; the XML parses,
// has one element per row, and a value of plain characters reads back as itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/URtl.h"
#include "engine/UTableStruct.h"
#include "readers/JsonTools.h"
#include "text/UEncoding.h"
#include "writers/UJsonWriter.h"
#include "writers/UXmlWriter.h"

using namespace quarlen;

namespace {

const char* const Encodings[] = {"UTF-8", "UCS-2LE (Unicode Little Endian)", "CP1252 (Western European)",
                                 "ISO-8859-2 (Central European)"};
const char* const Layouts[] = {"Array With Name", "Array Without Name", "One By One", "JSON Lines"};

struct Table {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
};

template <class W>
std::string WriteTable(W& writer, const Table& table, const std::string& file, const std::string& encoding) {
  TTableStruct tableStruct;
  for (const auto& name : table.names) tableStruct.ColumnNames.Add(name);
  writer.SetFileName(file);
  writer.SetEncoding(encoding);
  writer.SetTableStruct(&tableStruct);
  writer.InitBySourceTableStruct(tableStruct);
  writer.BeforeWork();
  for (const auto& row : table.rows) {
    writer.NewRow();
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
    writer.Write();
  }
  writer.AfterWork();
  std::string bytes;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// Plain: valid UTF-8 of printable characters that every output encoding holds as they are.
bool IsPlain(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

void CheckJson(const Table& table, const std::string& layout, const std::string& encoding) {
  TJsonWriter writer;
  writer.SetJsonFormat(layout);
  const std::string file = fuzz::ScratchFileName(".json");
  std::string bytes = WriteTable(writer, table, file, encoding);
  const std::string bom = EncodingByteOrderMark(NormalizeEncodingName(encoding));
  std::string text = DecodeBytesToUtf8(std::string_view(bytes).substr(bom.size()), NormalizeEncodingName(encoding));
  TJsonNode node;
  std::vector<std::string> records;
  if (layout == "JSON Lines") {
    for (size_t from = 0, at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
      records.push_back(text.substr(from, at - from));
  } else {
    try {
      node.Parse(layout == "One By One" ? "[" + text + "]" : text);
    } catch (const Exception& e) {
      FUZZ_CHECK(false, layout + " does not parse: " + e.Message() + "\n" + text);
    }
    const TJsonNode* array = layout == "Array With Name" ? node.At(0) : &node;
    FUZZ_CHECK(array->Count() == static_cast<int>(table.rows.size()), text);
    for (int i = 0; i < array->Count(); ++i) records.push_back(array->At(i)->ToJson());
  }
  FUZZ_CHECK(records.size() == table.rows.size(), text);
  std::vector<std::string> seen;
  bool unique = true;
  for (const auto& name : table.names) {
    if (name.empty()) continue;
    for (const auto& other : seen) unique = unique && other != name;
    seen.push_back(name);
  }
  const size_t named = seen.size();
  for (size_t r = 0; r < records.size(); ++r) {
    try {
      node.Parse(records[r]);
    } catch (const Exception& e) {
      FUZZ_CHECK(false, "record does not parse: " + e.Message() + "\n" + records[r]);
    }
    // Members of the same name are one member to a reader; names a code page cannot hold
    // (broken UTF-8 among them) may meet as the same "?".
    if (!unique || node.Count() != static_cast<int>(named)) continue;
    if (layout == "JSON Lines" && encoding == "UTF-8" && IsValidUtf8(records[r])) {
      std::string again;
      FUZZ_CHECK(writer.AppendJsonText(again, records[r]) && again == records[r], records[r] + "\n" + again);
    }
    int member = 0;
    for (size_t i = 0; i < table.names.size(); ++i) {
      if (table.names[i].empty()) continue;
      const TJsonNode* child = node.At(member++);
      const std::string& value = table.rows[r][i];
      if (IsPlain(value) && IsPlain(table.names[i]) && !(value.size() >= 2 && (value[0] == '{' || value[0] == '['))) {
        FUZZ_CHECK(child->Kind() == nkString && JsonStringDecode(child->Text()) == value, value + " -> " + std::string(child->Text()));
      }
    }
  }
}

// The element at or after `node`, skipping the line breaks between elements.
pugi::xml_node Element(pugi::xml_node node) {
  while (node && node.type() != pugi::node_element) node = node.next_sibling();
  return node;
}

void CheckXml(const Table& table, bool attributes, const std::string& encoding) {
  TXmlWriter writer;
  if (attributes) writer.SetFieldNodeType("Attribute");
  const std::string file = fuzz::ScratchFileName(".xml");
  const std::string bytes = WriteTable(writer, table, file, encoding);
  writer.TakeNotes();
  pugi::xml_document document;
  pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  FUZZ_CHECK(parsed, std::string(parsed.description()) + " at " + IntToStr(parsed.offset));
  pugi::xml_node root = document.document_element();
  size_t rows = 0;
  for (pugi::xml_node record = Element(root.first_child()); record; record = Element(record.next_sibling()), ++rows) {
    FUZZ_CHECK(rows < table.rows.size(), "more records than rows");
    pugi::xml_node field = Element(record.first_child());
    pugi::xml_attribute attribute = record.first_attribute();
    for (size_t i = 0; i < table.names.size(); ++i) {
      if (table.names[i].empty()) continue;
      const std::string& value = table.rows[rows][i];
      const std::string read = attributes ? attribute.value() : field.text().get();
      if (IsPlain(value)) FUZZ_CHECK(read == (value == "null" ? "" : value), value + " -> " + read);
      if (attributes) attribute = attribute.next_attribute();
      else field = Element(field.next_sibling());
    }
  }
  FUZZ_CHECK(rows == table.rows.size(), "records missing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string layout = Layouts[input.ConsumeIntegralInRange<size_t>(0, 3)];
  const std::string encoding = Encodings[input.ConsumeIntegralInRange<size_t>(0, 3)];
  const bool attributes = input.ConsumeBool();
  Table table;
  const size_t columns = input.ConsumeIntegralInRange<size_t>(1, 4);
  for (size_t i = 0; i < columns; ++i) table.names.push_back(input.ConsumeRandomLengthString(16));
  const size_t rows = input.ConsumeIntegralInRange<size_t>(0, 3);
  for (size_t r = 0; r < rows; ++r) {
    table.rows.emplace_back();
    for (size_t i = 0; i < columns; ++i) table.rows.back().push_back(input.ConsumeRandomLengthString(64));
  }
  fuzz::Guarded([&] { CheckJson(table, layout, encoding); });
  fuzz::Guarded([&] { CheckXml(table, attributes, encoding); });
  fuzz::ResetProcessState();
  return 0;
}
