// Any bytes as a ZIP package: every entry is read whole, pulled and streamed through expat and
// the DOM, ending in a result or one of our exceptions; the three reads of an entry agree.
// The same bytes as text: checked for XML, the text parses back inside an element as the
// checked text; escaping alone parses back to the input when it is valid; part names resolved
// from them never leave the package.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "spreadsheet/vqmxmlcommon.h"

using namespace quarlen;

namespace {

struct TCollect : TXMLStreamHandler {
  uint64_t Elements = 0;
  void StartElement(const char*, const char**) override { ++Elements; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Guarded([&] {
    TMemoryStream input;
    if (size) input.WriteBuffer(data, size);
    TZipLimits limits;  // small bounds keep each run short
    limits.MaxEntrySize = 8 << 20;
    limits.RatioFloor = 1 << 20;
    limits.MaxPackageSize = 32 << 20;
    TStreamUnzipper zip(input, limits);
    for (int i = 0; i < zip.EntryCount() && i < 16; ++i) {
      std::string name = zip.Entry(i).Name;
      std::string whole, streamed, pulled;
      bool gotWhole = fuzz::Guarded([&] { zip.ReadEntryToString(name, whole, 8 << 20); });
      bool gotStreamed = fuzz::Guarded([&] {
        zip.ReadEntry(name, [&](const char* p, size_t n) { streamed.append(p, n); });
      });
      fuzz::Guarded([&] {
        auto entry = zip.OpenEntry(name);
        char buf[700];
        for (size_t n; entry && (n = entry->Read(buf, sizeof buf)) > 0;) pulled.append(buf, n);
      });
      if (gotWhole && gotStreamed) FUZZ_CHECK(whole == streamed, name);
      if (gotStreamed) FUZZ_CHECK(pulled == streamed, name);
      if (gotWhole) {
        pugi::xml_document doc;
        bool dom = fuzz::Guarded([&] { ParseXMLDocument(doc, whole.data(), whole.size(), name); });
        TCollect counter;
        bool stream = fuzz::Guarded([&] { ParseXMLPart(zip, name, counter); });
        (void)dom;
        (void)stream;
      }
    }
  });
  fuzz::Guarded([&] {
    std::string checked = bytes;
    bool valid = ValidXMLText(checked, false);
    std::string plain = checked;
    std::string escaped = checked;
    ValidXMLText(escaped, true, size % 2 == 1);
    std::string xml = "<a>" + escaped + "</a>";
    pugi::xml_document doc;
    ParseXMLDocument(doc, xml.data(), xml.size(), "text");
    std::string back = GetNodeValue(doc.child("a"));
    // The parser folds CR LF and lone CR into LF unless they were written as references.
    std::string expected;
    for (size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == '\r' && size % 2 == 0) {
        expected += '\n';
        if (i + 1 < plain.size() && plain[i + 1] == '\n') ++i;
      } else {
        expected += plain[i];
      }
    }
    FUZZ_CHECK(back == expected, "checked text does not read back");
    if (valid) FUZZ_CHECK(plain == bytes, "valid text was changed");
    std::string a = ResolvePartName(bytes.substr(0, size / 2), bytes.substr(size / 2));
    FUZZ_CHECK(a.empty() || (a[0] != '/' && a.find("/../") == std::string::npos && a.rfind("../", 0) != 0 && a != ".."),
               a);
  });
  return 0;
}
