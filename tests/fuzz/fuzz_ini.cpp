// The in-memory INI class over arbitrary text: reading every section and key, writing the text
// back and reading it again gives the same content, and values the program writes are read
// back unchanged after the text went through a file.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzSupport.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "app/UStringList.h"

using namespace quarlen;

namespace {

// Names and values as the program writes them: one line, no blanks at either end, and for
// keys no "=" and nothing that reads as a comment or a section header.
std::string Printable(FuzzedDataProvider& input, bool isKey) {
  std::string text = Trim(input.ConsumeRandomLengthString(12));
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') continue;
    if (isKey && (c == '=' || c == '[' || c == ']' || c == ';' || c == '#')) continue;
    out += c;
  }
  out = Trim(out);
  if (isKey && out.empty()) out = "k";
  return out;
}

void CheckSameContent(const TMemIniFile& a, const TMemIniFile& b) {
  TStringList sectionsA, sectionsB;
  a.ReadSections(sectionsA);
  b.ReadSections(sectionsB);
  FUZZ_CHECK(sectionsA.Count() == sectionsB.Count(), "section count after rewriting");
  for (int i = 0; i < sectionsA.Count(); ++i) {
    FUZZ_CHECK(sectionsA[i] == sectionsB[i], "section name " + sectionsA[i]);
    TStringList valuesA, valuesB;
    a.ReadSectionValues(sectionsA[i], valuesA);
    b.ReadSectionValues(sectionsB[i], valuesB);
    FUZZ_CHECK(valuesA.Text() == valuesB.Text(), "values of section " + sectionsA[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::string text = input.ConsumeRandomLengthString(size);
  fuzz::Guarded([&] {
    TMemIniFile ini;
    ini.SetText(text);
    std::string written = ini.GetText();
    TMemIniFile again;
    again.SetText(written);
    // A second byte-order mark is the start of the first line; written first, it reads as
    // the mark of the file, which is what any reader of the written file would do.
    if (!written.starts_with("\xEF\xBB\xBF")) {
      FUZZ_CHECK(again.GetText() == written, "text changed by reading it back");
      CheckSameContent(ini, again);
    }

    TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
      TStringList keys;
      ini.ReadSection(sections[i], keys);
      for (int k = 0; k < keys.Count(); ++k) {
        ini.ReadInteger(sections[i], keys[k], 0);
        ini.ReadBool(sections[i], keys[k], false);
        ReadIniBool(ini, sections[i], keys[k], true);
        FUZZ_CHECK(ini.ValueExists(sections[i], keys[k]), "listed key missing: " + keys[k]);
      }
    }

    // Writes of the program, then the text through a file and back.
    std::string section, key, value;
    while (input.remaining_bytes() > 0) {
      switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
          section = sections.Count() && input.ConsumeBool()
                        ? sections[input.ConsumeIntegralInRange<int>(0, sections.Count() - 1)]
                        : Printable(input, true);
          key = Printable(input, true);
          value = Printable(input, false);
          ini.WriteString(section, key, value);
          FUZZ_CHECK(ini.ReadString(section, key, "\x01") == value, "value not read as written");
          break;
        case 1:
          ini.DeleteKey(Printable(input, true), Printable(input, true));
          break;
        case 2:
          ini.EraseSection(Printable(input, true));
          break;
        default:
          ini.WriteInteger(Printable(input, true), Printable(input, true), input.ConsumeIntegral<int>());
          break;
      }
    }
    TMemIniFile reread;
    std::string text2 = ini.GetText();
    if (text2.starts_with("\xEF\xBB\xBF")) return;  // a second mark, as above
    reread.SetText(text2);
    CheckSameContent(ini, reread);
    if (!key.empty() && ini.ValueExists(section, key))
      FUZZ_CHECK(reread.ReadString(section, key, "\x01") == ini.ReadString(section, key, ""),
                 "written value lost through the text: [" + section + "] " + key);
  });
  return 0;
}
