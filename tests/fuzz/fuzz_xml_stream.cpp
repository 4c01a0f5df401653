// The streamed XML reader against the document it must agree with, over any document: the
// file read through the streaming parser in chunks of 1 to 7 bytes or the usual size (one
// chosen from the input) gives the same tree as pugixml's parse of the cached document (node
// by node: kinds, names, values, attributes; the pieces of white space of a text that the
// stream finds inserted there), is refused exactly when that parse is refused, refuses
// what pugixml's own parse of the text refuses (with its message, unless a fault pugixml does
// not know comes first: a second root element, text outside the root element) and nothing else,
// and the reader opened on the stream (Open) gives the columns, record count, rows and Record
// On choices of the reader opened on the document (OpenDocument), with the same settings
// chosen as fuzz_xml_reader chooses them. CheckDataItem and ListChildNodeNames, which stream,
// answer as a walk of the document does.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "fuzz_xml.h"
#include "readers/UXmlReader.h"
#include "readers/UXmlRecordStream.h"
#include "readers/UXmlTextSource.h"

using namespace quarlen;

namespace {

struct TTable {
  std::vector<std::string> Columns;
  int RecordCount = 0;
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::string> RecordOnChoices;
  bool operator==(const TTable&) const = default;
};

// Opens with `open`, reads every row as the engine does; the error text when it fails.
template <class F>
bool ReadTable(TXmlReader& reader, F open, TTable& table, std::string& error) {
  try {
    open();
    for (int i = 0; i < reader.GetColumnCount(); ++i) table.Columns.push_back(reader.GetColumnName(i));
    table.RecordCount = reader.GetRecordCount();
    reader.GotoIndex(0);
    while (reader.HasNext()) {
      reader.Next();
      std::vector<std::string> row;
      for (int i = 0; i < reader.GetColumnCount(); ++i) row.emplace_back(reader.GetValue(i));
      table.Rows.push_back(std::move(row));
    }
    table.RecordOnChoices = reader.GetRecordOnChoices().Items();
    reader.Close();
    return true;
  } catch (const Exception& e) {
    error = e.what();
    return false;
  }
}

std::string Describe(std::string_view kind, std::string_view name, std::string_view value) {
  return std::string(kind) + " <" + std::string(name) + "> \"" + std::string(value) + "\"";
}

// Compares the streamed tree of the whole document with pugixml's, node by node in document
// order (an explicit stack: documents may nest deeply).
void CompareTrees(pugi::xml_node expected, TXmlLiteNode actual) {
  struct TPair {
    pugi::xml_node Expected;
    TXmlLiteNode Actual;
  };
  std::vector<TPair> pending{{expected, actual}};
  while (!pending.empty()) {
    TPair pair = pending.back();
    pending.pop_back();
    pugi::xml_node e = pair.Expected;
    TXmlLiteNode a = pair.Actual;
    const std::string where = Describe(std::to_string(e.type()), e.name(), e.value());
    FUZZ_CHECK(a.type() == e.type(), where + " is " + std::to_string(a.type()));
    FUZZ_CHECK(a.name() == e.name(), where + " named " + std::string(a.name()));
    FUZZ_CHECK(a.value() == e.value(), where + " holds " + std::string(a.value()));
    auto ea = e.first_attribute();
    auto aa = a.first_attribute();
    for (; ea && aa; ea = ea.next_attribute(), aa = aa.next_attribute()) {
      FUZZ_CHECK(aa.name() == ea.name(), where + " attribute " + ea.name() + " named " + std::string(aa.name()));
      FUZZ_CHECK(aa.value() == ea.value(), where + " attribute " + ea.name() + " = " + std::string(aa.value()));
    }
    FUZZ_CHECK(!ea && !aa, where + ": attribute counts differ");
    // Only elements and texts are compared below the document: the streamed tree holds the
    // first element only, pugixml's document every top-level node.
    std::vector<TPair> children;
    pugi::xml_node ec = e.first_child();
    TXmlLiteNode ac = a.first_child();
    if (e.type() == pugi::node_document) {
      ec = ElementOfNode(e);
      children.push_back({ec, ac});
      FUZZ_CHECK(!ac.next_sibling(), "the streamed document holds one element");
    } else {
      for (; ec && ac; ec = ec.next_sibling(), ac = ac.next_sibling()) children.push_back({ec, ac});
      FUZZ_CHECK(!ec && !ac, where + ": child counts differ");
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

// The names ListChildNodeNames must give: the path's steps walked as first children of that
// name, then the distinct element names below (letter case ignored).
std::vector<std::string> ExpectedChildNames(const pugi::xml_document& document, const std::string& dataItem) {
  const TXmlDataItemPath path = ParseXmlDataItemPath(dataItem, true);
  pugi::xml_node element = document.document_element();
  for (const std::string& step : path.Steps) element = FindChildElement(element, step);
  TStringList names;
  TXmlNameIndex index;
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) index.AddIfAbsent(names, c.name());
  return names.Items();
}

bool ExpectedCheck(const pugi::xml_document& document, const std::string& dataItem) {
  const TXmlDataItemPath path = ParseXmlDataItemPath(dataItem, false);
  if (!path.HasRecord || path.RecordName.empty()) return false;
  pugi::xml_node element = document.document_element();
  for (const std::string& step : path.Steps) element = FindChildElement(element, step);
  return element && FindChildElement(element, path.RecordName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  FuzzedDataProvider input(data, size);
  const int chunkChoice = input.ConsumeIntegralInRange<int>(0, 7);
  const size_t chunk = chunkChoice == 0 ? 0 : static_cast<size_t>(chunkChoice);
  const fuzz::TXmlFuzzInput settings = fuzz::ReadXmlFuzzInput(input);
  static const std::string file = fuzz::ScratchFileName(".xml");
  fuzz::WriteScratchFile(file, settings.Document.data(), settings.Document.size());
  if (settings.Document.empty()) return 0;  // refused when the file name is set

  // The tree: pugixml's parse of the decoded text, and the streamed one.
  TXmlDocumentPtr document;
  std::string documentError;
  fuzz::Guarded([&] {
    try {
      document = ParseXmlFile(file);
    } catch (const Exception& e) {
      documentError = e.what();
      throw;
    }
  });
  std::string streamError;
  TXmlLiteTree tree;
  TXmlLiteNode whole;
  fuzz::Guarded([&] {
    try {
      TXmlRecordStream stream;
      stream.Open(file, ParseXmlDataItemPath("", false));
      if (chunk > 0) stream.Parser().Source().SetChunkSize(chunk);
      FUZZ_CHECK(stream.NextRecord(&tree, whole), "a parsed document has a first element");
      stream.ReadToEnd();
    } catch (const Exception& e) {
      streamError = e.what();
      throw;
    }
  });
  FUZZ_CHECK(documentError.empty() == streamError.empty(),
             "document: \"" + documentError + "\", stream: \"" + streamError + "\"");
  fuzz::Guarded([&] {
    std::string text;
    TXmlTextSource source;
    source.Open(file);
    while (source.Read(text)) {
    }
    pugi::xml_document own;
    const pugi::xml_parse_result verdict =
        own.load_buffer_inplace(text.data(), text.size(), TXmlDocCache::ParseOptions(), pugi::encoding_utf8);
    bool unknownToPugixml = false;
    for (std::string_view fault : {XmlSecondRootFault, XmlTextBeforeRootFault, XmlTextAfterRootFault})
      unknownToPugixml |= streamError.find(": " + std::string(fault) + " at line ") != std::string::npos;
    std::string expected;
    if (!verdict) {
      try {
        ThrowXmlFault(source, verdict.description(), static_cast<int64_t>(verdict.offset));
      } catch (const Exception& e) {
        expected = e.what();
      }
    }
    FUZZ_CHECK(streamError == expected || (unknownToPugixml && streamError.find(file) != std::string::npos),
               "pugixml: \"" + expected + "\", stream: \"" + streamError + "\"");
  });
  if (!document) return 0;
  CompareTrees(*document, whole);

  // The reader both ways.
  auto configure = [&](TXmlReader& reader) {
    reader.SetFileName(file);
    reader.DataItem = settings.Path;
    reader.Sublevel = settings.Sublevel;
    reader.RecordOn = settings.RecordOn;
  };
  TXmlReader onDocument, onStream;
  TTable expected, actual;
  std::string expectedError, actualError;
  fuzz::Guarded([&] { configure(onDocument); });
  fuzz::Guarded([&] { configure(onStream); });
  onStream.SetStreamChunkSize(chunk);
  const bool expectedRead = ReadTable(onDocument, [&] { onDocument.OpenDocument(); }, expected, expectedError);
  const bool actualRead = ReadTable(onStream, [&] { onStream.Open(); }, actual, actualError);
  FUZZ_CHECK(expectedRead == actualRead, "document: \"" + expectedError + "\", stream: \"" + actualError + "\"");
  FUZZ_CHECK(expectedError == actualError, "document: \"" + expectedError + "\", stream: \"" + actualError + "\"");
  FUZZ_CHECK(expected.Columns == actual.Columns, "columns differ");
  FUZZ_CHECK(expected.RecordCount == actual.RecordCount,
             std::to_string(expected.RecordCount) + " records, streamed " + std::to_string(actual.RecordCount));
  FUZZ_CHECK(expected.Rows == actual.Rows, "rows differ");
  FUZZ_CHECK(expected.RecordOnChoices == actual.RecordOnChoices, "Record On choices differ");

  fuzz::Guarded([&] {
    FUZZ_CHECK(onStream.CheckDataItem(settings.Path) == ExpectedCheck(*document, settings.Path), "CheckDataItem");
    onStream.DataItem = settings.Path;
    onStream.ListChildNodeNames();
    FUZZ_CHECK(onStream.GetChildNodeNames().Items() == ExpectedChildNames(*document, settings.Path),
               "ListChildNodeNames");
  });
  return 0;
}
