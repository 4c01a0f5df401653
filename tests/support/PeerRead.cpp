// Runs the peer parsers through /usr/bin/python3; records come back framed by control
// characters that no value the tests write contains.
#include "support/PeerRead.h"

#include <set>

#include "support/TestSupport.h"

namespace quarlen::test {

namespace {

// Reads the file with the chosen parser and prints one answer: ERROR and the exception text, or
// OK, the root, \x1c, the record tags joined by \x1d, \x1c, and the records joined by \x1e, each a
// \x1f-joined list of name \x1d value. Errors still exit with status 0, so PeerRead tells them
// apart by the missing OK prefix. In jv the bool test comes before the number test because
// Python's bool is a subclass of int. json-lines splits on CRLF, so its lines must end with \r\n.
const char* const Script = R"PY(
import sys, json, xml.etree.ElementTree as ET
from html.parser import HTMLParser
fmt, path, enc = sys.argv[1], sys.argv[2], sys.argv[3]
out = []
root = ''
tags = []
def jv(v):
    if isinstance(v, str): return 's' + v
    if v is None: return 'z'
    if isinstance(v, bool): return 'b' + ('true' if v else 'false')
    if isinstance(v, (int, float)): return 'n' + json.dumps(v)
    return 'j' + json.dumps(v, separators=(',', ':'), ensure_ascii=False)
def jrec(o):
    if not isinstance(o, dict): raise ValueError('record is not an object: %r' % (o,))
    return [(k, jv(v)) for k, v in o.items()]
try:
    if fmt in ('xml-sublevel1', 'xml-sublevel2'):
        def xt(e):
            s = '<' + e.tag + ''.join(' %s="%s"' % a for a in e.attrib.items()) + '>' + (e.text or '')
            for c in e: s += xt(c) + (c.tail or '')
            return s + '</' + e.tag + '>'
        def last(e):
            return e.text if len(e) == 0 and (e.text is not None or not e.attrib) else xt(e)
        r = ET.parse(path).getroot()
        root = r.tag
        for rec in r:
            tags.append(rec.tag)
            row = []
            for c in rec:
                if fmt == 'xml-sublevel2' and (len(c) > 0 or c.attrib):
                    if len(c) == 0 and c.text is not None: row.append((c.tag, c.text))
                    row += [(c.tag + '/' + g.tag, last(g) or '') for g in c]
                    row += [(c.tag + '/' + k, v) for k, v in c.attrib.items()]
                else:
                    row.append((c.tag, last(c) or ''))
            out.append(row + list(rec.attrib.items()))
    elif fmt in ('xml', 'xml-marked'):
        r = ET.parse(path).getroot()
        root = r.tag
        mark = '@' if fmt == 'xml-marked' else ''
        for rec in r:
            tags.append(rec.tag)
            out.append([(mark + k, v) for k, v in rec.attrib.items()] + [(c.tag, c.text or '') for c in rec])
    elif fmt == 'html':
        class P(HTMLParser):
            def __init__(s):
                super().__init__(convert_charrefs=True); s.rows = []; s.cell = None
            def handle_starttag(s, tag, attrs):
                if tag not in ('html', 'style', 'body', 'br', 'table', 'tr', 'td') or (attrs and tag != 'style'):
                    raise ValueError('unexpected element <%s %r>' % (tag, attrs))
                if tag == 'tr': s.rows.append([])
                if tag == 'td': s.cell = ''
            def handle_endtag(s, tag):
                if tag == 'td': s.rows[-1].append(('', s.cell)); s.cell = None
            def handle_data(s, d):
                if s.cell is not None: s.cell += d
        p = P(); p.feed(open(path, encoding=enc, newline='').read()); p.close()
        out = p.rows
    else:
        text = open(path, encoding=enc, newline='').read()
        if fmt == 'json-named':
            d = json.loads(text)
            if not isinstance(d, dict) or len(d) != 1: raise ValueError('not one named array')
            root = list(d)[0]
            out = [jrec(o) for o in d[root]]
        elif fmt == 'json-array':
            d = json.loads(text)
            if not isinstance(d, list): raise ValueError('not an array')
            out = [jrec(o) for o in d]
        elif fmt == 'json-objects':
            out = [jrec(o) for o in json.loads('[' + text + ']')]
        elif fmt == 'json-lines':
            out = [jrec(json.loads(l)) for l in text.split('\r\n') if l != '']
except Exception as e:
    sys.stdout.write('ERROR ' + type(e).__name__ + ': ' + str(e)); sys.exit(0)
sys.stdout.write('OK' + root + '\x1c' + '\x1d'.join(tags) + '\x1c' +
                 '\x1e'.join('\x1f'.join(k + '\x1d' + v for k, v in rec) for rec in out))
)PY";

// Empty text gives no parts; otherwise n separators give n+1 parts, keeping empty ones, so
// "a\x1db" gives a and b, and "a\x1d" gives a and an empty string.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Quotes the same way as ShellQuote: each embedded quote becomes '\'', so a path that contains
// quotes still reaches python3 as one argument.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

PeerResult PeerRead(const std::string& format, const std::string& path, const std::string& encoding) {
  TempDir dir;
  WriteFile(dir.File("peer.py"), Script);
  std::string output;
  PeerResult result;
  // The script is written to a fresh TempDir and runs with stderr merged into output, so a
  // traceback or parser message lands in Error; a nonzero status or output that does not start
  // with OK counts as a failure.
  const int status = RunCommand("/usr/bin/python3 " + Quote(dir.File("peer.py")) + " " + Quote(format) + " " +
                                    Quote(path) + " " + Quote(encoding) + " 2>&1",
                                &output);
  if (status != 0 || output.rfind("OK", 0) != 0) {
    result.Error = output.empty() ? "python3 failed" : output;
    return result;
  }
  // After the OK prefix, the answer splits into root, tags and records; even an answer with all
  // three empty, "\x1c\x1c", gives three parts.
  std::vector<std::string> parts = Split(output.substr(2), '\x1c');
  if (parts.size() != 3) {
    result.Error = "unreadable answer: " + output;
    return result;
  }
  result.Root = parts[0];
  result.RecordTags = Split(parts[1], '\x1d');
  for (const std::string& record : Split(parts[2], '\x1e')) {
    PeerRecord fields;
    for (const std::string& field : Split(record, '\x1f')) {
      const size_t at = field.find('\x1d');
      // A field without the \x1d separator gets an empty value, and the whole field becomes its
      // name.
      fields.emplace_back(field.substr(0, at), at == std::string::npos ? "" : field.substr(at + 1));
    }
    result.Records.push_back(std::move(fields));
  }
  return result;
}

std::vector<std::map<std::string, std::string>> XmlSourceColumns(const PeerResult& peer) {
  // Attribute names are gathered from all records first, so an element is renamed even in a record
  // that lacks that attribute.
  std::set<std::string> attributes;
  for (const PeerRecord& record : peer.Records)
    for (const auto& [name, value] : record)
      if (name.starts_with("@")) attributes.insert(name.substr(1));
  std::vector<std::map<std::string, std::string>> records;
  for (const PeerRecord& record : peer.Records) {
    std::map<std::string, std::string>& values = records.emplace_back();
    for (const auto& [name, value] : record) {
      const bool attribute = name.starts_with("@");
      const std::string plain = attribute ? name.substr(1) : name;
      // For example, @id="7" and an element id with text x in one record give {id: 7, id^1: x}; a
      // name repeated within a record keeps its last value, because the map overwrites.
      values[!attribute && attributes.contains(plain) ? plain + "^1" : plain] = value;
    }
  }
  return records;
}

PeerRecord StringRecord(const std::vector<std::string>& names, const std::vector<std::string>& values, bool json) {
  PeerRecord record;
  // Pairs run to the shorter of the two lists; with json set, each value gets the string kind
  // letter s.
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    record.emplace_back(names[i], (json ? "s" : "") + values[i]);
  return record;
}

}  // namespace quarlen::test
