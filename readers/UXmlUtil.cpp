// XML helpers shared by the XML reader and the RDF/XML loader.
#include "readers/UXmlUtil.h"

#include "app/URtl.h"
#include "readers/UXmlTextSource.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// s := the text after the first occurrence of the marker (empty when absent), trimmed.
std::string TakeAfter(std::string_view s, std::string_view marker) { return Trim(StrAfter(s, marker)); }

}  // namespace

std::string DetectXmlRootNameInText(std::string_view head) {
  std::string s = Trim(head);
  if (s.empty()) return "";
  if (s.starts_with("<?xml ")) s = TakeAfter(s, "?>");
  if (s.starts_with("<?xml-stylesheet ")) s = TakeAfter(s, "?>");
  while (s.starts_with("<!--")) s = TakeAfter(s, "-->");
  if (s.starts_with("<?xml-stylesheet ")) s = TakeAfter(s, "?>");
  if (s.starts_with("<!DOCTYPE")) {
    size_t close = s.find('>');
    std::string_view before = std::string_view(s).substr(0, close == std::string::npos ? s.size() : close);
    if (before.find('[') != std::string_view::npos) s = StrAfter(s, "]");
    s = TakeAfter(s, ">");
  }
  while (s.starts_with("<!--")) s = TakeAfter(s, "-->");
  s = StrAfter(s, "<");
  size_t end = 0;
  while (end < s.size() && s[end] != '>' && s[end] != '/' && !IsXmlSpace(s[end])) ++end;
  return s.substr(0, end);
}

std::string DetectXmlRootName(const std::string& fileName) {
  // The first 100 lines, but no more than the first MiB: a file written on one line is not
  // read whole to find its first tag.
  constexpr size_t HeadLines = 100, HeadLimit = 1 << 20;
  TXmlTextSource source;
  source.SetChunkSize(65536);
  source.Open(fileName);
  std::string head;
  size_t lines = 0, scanned = 0;
  while (head.size() < HeadLimit && source.Read(head)) {
    for (; scanned < head.size(); ++scanned) {
      if (head[scanned] == '\n' && ++lines == HeadLines) {
        head.resize(scanned + 1);
        return DetectXmlRootNameInText(head);
      }
    }
  }
  if (head.size() > HeadLimit) head.resize(HeadLimit);
  return DetectXmlRootNameInText(head);
}

}  // namespace quarlen
