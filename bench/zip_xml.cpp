// The ZIP and XML layer of the spreadsheet readers, as whole-process runs timed by
// bench/zip_xml.sh: inflating every entry of a package beside `unzip -p`, and a large sheet
// part streamed through expat, or with the scanner reading its sheet data, beside pugixml's DOM.
//   bench_zip_xml --make-xlsx FILE CELLS   a package with a sheet of CELLS cells (10 columns)
//   bench_zip_xml --inflate FILE           every entry inflated to stdout, as unzip -p does
//   bench_zip_xml --make-sheet FILE MB     a sheet part of about MB megabytes
//   bench_zip_xml --expat FILE | --scan FILE | --dom FILE   parse it; prints elements, seconds,
//                                          peak RSS (--scan: the scanner reads <sheetData>)
#include <sys/resource.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "spreadsheet/vqmxmlcommon.h"

using namespace quarlen;

namespace {

// Rows of 10 cells: numbers, shared-string indexes and a few inline strings, as a spreadsheet
// program writes them.
std::string SheetXml(uint64_t cells) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  const char* cols = "ABCDEFGHIJ";
  uint64_t rows = (cells + 9) / 10;
  for (uint64_t r = 1; r <= rows; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\" spans=\"1:10\">";
    for (int c = 0; c < 10 && (r - 1) * 10 + c < cells; ++c) {
      std::string ref(1, cols[c]);
      ref += std::to_string(r);
      if (c % 3 == 0)
        xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string((r * 7 + c) % 5000) + "</v></c>";
      else if (c == 8)
        xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>row " + std::to_string(r) + " &amp; more</t></is></c>";
      else
        xml += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(r * 1.25 + c) + "</v></c>";
    }
    xml += "</row>";
  }
  xml += "</sheetData></worksheet>";
  return xml;
}

std::string SharedStrings() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"5000\" uniqueCount=\"5000\">";
  for (int i = 0; i < 5000; ++i) xml += "<si><t>text value number " + std::to_string(i) + "</t></si>";
  return xml + "</sst>";
}

void Add(zip_t* zip, const char* name, const std::string& data) {
  zip_source_t* src = zip_source_buffer(zip, data.data(), data.size(), 0);
  zip_int64_t index = zip_file_add(zip, name, src, ZIP_FL_OVERWRITE);
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
}

int MakeXlsx(const char* file, uint64_t cells) {
  int error = 0;
  zip_t* zip = zip_open(file, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return 1;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"></Types>";
  std::string sheet = SheetXml(cells), strings = SharedStrings();
  Add(zip, "[Content_Types].xml", types);
  Add(zip, "xl/worksheets/sheet1.xml", sheet);
  Add(zip, "xl/sharedStrings.xml", strings);
  if (zip_close(zip) != 0) return 1;
  return 0;
}

int Inflate(const char* file) {
  TFileStream in(file, TFileStream::fmOpenRead);
  TStreamUnzipper zip(in);
  static char out[1 << 16];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  for (int i = 0; i < zip.EntryCount(); ++i)
    zip.ReadEntry(zip.Entry(i).Name, [](const char* p, size_t n) { fwrite(p, 1, n, stdout); });
  return 0;
}

struct TCounter : TXMLStreamHandler {
  uint64_t Elements = 0, TextBytes = 0;
  bool Scan = false;
  void StartElement(const char* name, const char**) override {
    ++Elements;
    if (Scan && std::strcmp(name, "sheetData") == 0) ScanContentFast();
  }
  void CharacterData(const char*, size_t n) override { TextBytes += n; }
};

uint64_t CountDom(const pugi::xml_node& node) {
  uint64_t n = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) n += 1 + CountDom(child);
  return n;
}

int Parse(const char* file, bool dom, bool scan = false) {
  auto start = std::chrono::steady_clock::now();
  uint64_t elements = 0;
  TFileStream in(file, TFileStream::fmOpenRead);
  if (dom) {
    std::string text(static_cast<size_t>(in.Size()), '\0');
    in.ReadBuffer(text.data(), text.size());
    pugi::xml_document doc;
    ParseXMLDocument(doc, text.data(), text.size(), file);
    elements = CountDom(doc);
  } else {
    TCounter counter;
    counter.Scan = scan;
    TXMLStreamParser parser(counter, file);
    std::string chunk(1 << 16, '\0');
    for (;;) {
      size_t n = in.Read(chunk.data(), chunk.size());
      parser.Feed(chunk.data(), n, n == 0);
      if (n == 0) break;
    }
    elements = counter.Elements;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s: %llu elements, %.3f s, peak RSS %ld MiB\n", dom ? "pugixml DOM" : scan ? "scanned stream" : "expat stream",
              static_cast<unsigned long long>(elements), seconds, usage.ru_maxrss / 1024);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "--make-xlsx") == 0) return MakeXlsx(argv[2], std::stoull(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--inflate") == 0) return Inflate(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--make-sheet") == 0) {
      uint64_t mb = std::stoull(argv[3]);
      std::string xml = SheetXml(mb * 1000000 / 46);  // about 46 bytes a cell
      FILE* f = std::fopen(argv[2], "wb");
      if (!f) return 1;
      std::fwrite(xml.data(), 1, xml.size(), f);
      return std::fclose(f) == 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--expat") == 0) return Parse(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return Parse(argv[2], false, true);
    if (argc == 3 && std::strcmp(argv[1], "--dom") == 0) return Parse(argv[2], true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: see the head of bench/zip_xml.cpp\n");
  return 2;
}
