// Streamed XML parts: expat behind a small face, and the fast scanner that reads the content of
// one element in its place when the handler asks (ScanContentFast: a sheet's cells, the shared
// strings). The scanner takes UTF-8 text only and knows start, end and empty-element tags with
// ASCII names and values of printable ASCII without "<" or "&", text, the five named entities
// and references to characters XML allows. At the scanned element's end tag, a comment, CDATA,
// a processing instruction or DOCTYPE, any token it doubts (a value expat would normalise, a
// duplicate attribute, a control byte, bad UTF-8, "]]>"), a token not complete after 64 KiB, and
// the end of the text, it hands the rest for good to a new expat parser first told the elements
// still open: what is refused, and the message, stay expat's. The events are the same either way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quarlen {

// Receives a streamed part. Names are as written ("x:row" keeps its prefix); attributes come
// as name, value, ..., nullptr. Text may arrive in several pieces. Exceptions pass on.
class TXMLStreamHandler {
 public:
  virtual ~TXMLStreamHandler() = default;
  virtual void StartElement(const char* /*name*/, const char** /*attributes*/) {}
  virtual void EndElement(const char* /*name*/) {}
  virtual void CharacterData(const char* /*data*/, size_t /*length*/) {}

 protected:
  // Called from StartElement: the content of the element just started is bulk data (a sheet's
  // cells), which the parser reads with its own scanner of plain markup instead of expat. The
  // events are the same either way; the parser hands anything unusual back to expat.
  void ScanContentFast() { FScanFast = true; }

 private:
  friend class TXMLStreamParser;
  bool FScanFast = false;
};

// expat behind a small face: feed text chunk by chunk. A DOCTYPE stops it with EXMLReadError.
// The content of an element whose handler asks for it (ScanContentFast) goes through the
// scanner described above.
class TXMLStreamParser {
 public:
  TXMLStreamParser(TXMLStreamHandler& handler, std::string what);
  ~TXMLStreamParser();
  TXMLStreamParser(const TXMLStreamParser&) = delete;
  TXMLStreamParser& operator=(const TXMLStreamParser&) = delete;
  // last: the final chunk (may be empty). Raises EXMLReadError, or the handler's exception.
  void Feed(const char* data, size_t size, bool last);
  // false: expat reads everything (ScanContentFast is ignored); set before the first Feed.
  void SetFastScan(bool enabled);
  // true once the scanner has read part of the text.
  bool UsedScanner() const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace quarlen
