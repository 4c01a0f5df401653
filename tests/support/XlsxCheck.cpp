// The openpyxl peer: a Python script that hands its facts back as one JSON array of strings
// per line.
#include "support/XlsxCheck.h"

#include <algorithm>

#include "support/TestSupport.h"

namespace quarlen::test {

// --- openpyxl ---

namespace {

// The openpyxl reader run by ReadXlsxPeer. Every line it prints is one JSON array whose first
// string names the fact; a load failure prints a single "error" fact and exits with status 0. The
// active sheet is given as its index among the sheet names, and an image anchored by one cell only
// has an empty "to".
const char* const kPeerScript = R"PY(
import sys, json, datetime
try:
    import openpyxl
    wb = openpyxl.load_workbook(sys.argv[1])
except Exception as e:
    print(json.dumps(['error', type(e).__name__ + ': ' + str(e)])); sys.exit(0)
def text(v):
    if isinstance(v, bool): return 'True' if v else 'False'
    if isinstance(v, (int, float)): return repr(v)
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)): return v.isoformat()
    return '' if v is None else str(v)
print(json.dumps(['active', str(wb.sheetnames.index(wb.active.title))]))
for ws in wb.worksheets:
    print(json.dumps(['sheet', ws.title, ws.sheet_state]))
    # Only the cells the file holds: iter_rows() would make every cell of the used range
    # (three million for a sheet whose last row is the format's last).
    for _, c in sorted(ws._cells.items()):
        if c.value is not None:
            print(json.dumps(['cell', ws.title, c.coordinate, c.data_type, text(c.value), c.number_format]))
        if c.comment is not None:
            print(json.dumps(['comment', ws.title, c.coordinate, c.comment.text]))
        if c.hyperlink is not None:
            print(json.dumps(['link', ws.title, c.coordinate, c.hyperlink.target or '', c.hyperlink.location or '']))
    for m in ws.merged_cells.ranges:
        print(json.dumps(['merge', ws.title, m.coord]))
    for img in ws._images:
        f, t = img.anchor._from, getattr(img.anchor, 'to', None)
        mark = lambda m: '%d,%d,%d,%d' % (m.col, m.colOff, m.row, m.rowOff)
        print(json.dumps(['image', ws.title, mark(f), mark(t) if t else '', img.format, '%dx%d' % (img.width, img.height)]))
)PY";

// One line of the peer: a JSON array of strings (ASCII, as json.dumps writes it).
std::vector<std::string> DecodeLine(const std::string& line) {
  // Fields are read as the quoted strings of the array, in order; the brackets, commas and spaces
  // between them are skipped, which holds because every field the script prints is a string.
  std::vector<std::string> fields;
  size_t i = line.find('[');
  while (i != std::string::npos && i < line.size()) {
    size_t q = line.find('"', i);
    if (q == std::string::npos) break;
    std::string value;
    size_t k = q + 1;
    // An escaped quote cannot end the field, since the backslash branch consumes the character
    // after it.
    for (; k < line.size() && line[k] != '"'; ++k) {
      if (line[k] != '\\') {
        value += line[k];
        continue;
      }
      char e = line[++k];
      if (e == 'n') value += '\n';
      else if (e == 't') value += '\t';
      else if (e == 'r') value += '\r';
      else if (e == 'b') value += '\b';
      else if (e == 'f') value += '\f';
      else if (e == 'u') {
        uint32_t cp = static_cast<uint32_t>(std::stoul(line.substr(k + 1, 4), nullptr, 16));
        k += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && line.compare(k + 1, 2, "\\u") == 0) {
          uint32_t low = static_cast<uint32_t>(std::stoul(line.substr(k + 3, 4), nullptr, 16));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          k += 6;
        }
        // The code point is written as UTF-8 of one to four bytes by range: U+00E9 becomes 0xC0 |
        // 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        if (cp < 0x80) value += static_cast<char>(cp);
        else if (cp < 0x800) value += static_cast<char>(0xC0 | (cp >> 6)), value += static_cast<char>(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
          value += static_cast<char>(0xE0 | (cp >> 12)), value += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              value += static_cast<char>(0x80 | (cp & 0x3F));
        else
          value += static_cast<char>(0xF0 | (cp >> 18)), value += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
              value += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), value += static_cast<char>(0x80 | (cp & 0x3F));
      } else value += e;
    }
    fields.push_back(value);
    // The next field is looked for after this field's closing quote.
    i = k + 1;
  }
  return fields;
}

// Single quotes keep every character literal to the shell; an embedded quote closes the quoting,
// adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<std::string> XlsxPeer::Find(const std::vector<std::string>& keys) const {
  std::vector<std::vector<std::string>> found = FindAll(keys);
  // The first of FindAll's matches, in openpyxl's order.
  return found.empty() ? std::vector<std::string>() : found.front();
}

std::vector<std::vector<std::string>> XlsxPeer::FindAll(const std::vector<std::string>& keys) const {
  std::vector<std::vector<std::string>> found;
  for (const auto& fact : Facts)
    if (fact.size() >= keys.size() && std::equal(keys.begin(), keys.end(), fact.begin())) found.push_back(fact);
  return found;
}

size_t XlsxPeer::Count(const std::string& kind) const {
  // Counts the facts whose first field, the kind, equals `kind`.
  return static_cast<size_t>(std::count_if(Facts.begin(), Facts.end(), [&](const auto& f) { return f[0] == kind; }));
}

XlsxPeer ReadXlsxPeer(const std::string& path) {
  // A temporary folder per call: the script is written fresh and removed with the folder when
  // ReadXlsxPeer returns.
  TempDir dir;
  WriteFile(dir.File("peer.py"), kPeerScript);
  std::string output;
  XlsxPeer peer;
  int status = RunCommand("/usr/bin/python3 " + ShellQuote(dir.File("peer.py")) + " " + ShellQuote(path) + " 2>&1", &output);
  // A nonzero status means Python itself failed, such as openpyxl missing at import; a file
  // openpyxl cannot load exits with 0 and arrives as an "error" fact instead.
  if (status != 0) {
    peer.Error = output.empty() ? "python3 failed" : output;
    return peer;
  }
  size_t from = 0;
  while (from < output.size()) {
    size_t end = output.find('\n', from);
    std::string line = output.substr(from, end == std::string::npos ? std::string::npos : end - from);
    from = end == std::string::npos ? output.size() : end + 1;
    if (line.empty()) continue;
    // Lines not opening a JSON array come from Python besides the facts, such as openpyxl's
    // warnings on stderr merged by 2>&1.
    if (line[0] != '[') {
      peer.Warnings += line + "\n";
      continue;
    }
    std::vector<std::string> fact = DecodeLine(line);
    // The "error" fact fills Error and is not kept among the facts.
    if (!fact.empty() && fact[0] == "error") peer.Error = fact.size() > 1 ? fact[1] : "error";
    else peer.Facts.push_back(std::move(fact));
  }
  return peer;
}

}  // namespace quarlen::test
