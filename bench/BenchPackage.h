// What the .xlsx benches share to generate their packages with Python's zipfile: the names of
// the namespaces and a relationships part, and running a generator script.
#pragma once

#include <cstdio>
#include <string>

namespace quarlen::bench {

// Python that a generator starts with: `main` (the SpreadsheetML namespace attribute), `rel`
// (the relationship type base), rels(items), a relationships part of (id, type, target), and
// one_sheet_parts(z), the parts around one sheet "Data" (worksheets/sheet1.xml) with shared
// strings and a style sheet of one font and one cell format.
inline constexpr const char* kPackagePython = R"PY(
import sys, zipfile
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
def rels(items):
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            ''.join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, rel, t, g) for i, t, g in items) +
            '</Relationships>')
def one_sheet_parts(z):
    z.writestr('_rels/.rels', rels([('rId1', 'officeDocument', 'xl/workbook.xml')]))
    z.writestr('xl/_rels/workbook.xml.rels', rels([('rId1', 'worksheet', 'worksheets/sheet1.xml'),
        ('rId2', 'sharedStrings', 'sharedStrings.xml'), ('rId3', 'styles', 'styles.xml')]))
    z.writestr('xl/workbook.xml', '<workbook %s xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>'
               '</sheets></workbook>' % (main, rel))
    z.writestr('xl/styles.xml', '<styleSheet %s><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font>'
               '</fonts><fills count="1"><fill><patternFill/></fill></fills><borders count="1"><border/></borders>'
               '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellXfs></styleSheet>' % main)
)PY";

// Runs the script with /usr/bin/python3 and the arguments (written to `path` first); its
// output goes to `output` when given. False when it fails.
inline bool RunPython(const std::string& script, const std::string& path, const std::string& args,
                      std::string* output = nullptr) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fputs(script.c_str(), f);
  std::fclose(f);
  FILE* p = popen(("/usr/bin/python3 '" + path + "' " + args).c_str(), "r");
  if (p == nullptr) return false;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr)
    if (output != nullptr) *output += buffer;
  return pclose(p) == 0;
}

}  // namespace quarlen::bench
