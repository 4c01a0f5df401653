// The text of an XML file as UTF-8, read in chunks whatever the file's encoding. The document
// parse and the streamed record reader both read through it, so both see the same text: bytes
// that are not valid in the file's encoding, and NUL characters (which XML never holds), are
// read as U+FFFD and counted, so the caller can warn once per file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/USampledFile.h"
#include "text/UTextFile.h"

namespace quarlen {

class TTextDecoder;

// The encoding of an XML document from its first bytes: a byte-order mark, the first bytes of
// UTF-16 or UTF-32 text ("<" or "<?"), else the encoding its XML declaration names when it is
// one of ours, or another that keeps ASCII apart (KeepsAsciiApart: "ISO-8859-5", "KOI8-U"),
// else UTF-8. Returns our encoding code ("utf8", "ucs2le", "ucs2be", "utf32le", "utf32be",
// "iso88591", "cp1252", ...) or that other name as declared, and the length of the
// byte-order mark to skip.
std::string DetectXmlEncoding(std::string_view head, size_t& markLength);

class TXmlTextSource {
 public:
  static constexpr size_t DefaultChunkSize = 262144;  // raw bytes per read

  TXmlTextSource();
  ~TXmlTextSource();
  TXmlTextSource(const TXmlTextSource&) = delete;
  TXmlTextSource& operator=(const TXmlTextSource&) = delete;

  // Opens the file and detects its encoding. Raises "Can not find file: " + name when it is
  // missing and "Can not read file: " + name when it cannot be read.
  void Open(const std::string& fileName);
  // Hands out `text`, the file's text read already, as Read would hand out the file's (the
  // text must outlive the reading).
  void OpenText(const std::string& fileName, const std::string& text);
  // Reads what `other` reads, from the start, without opening anything by name: the file it
  // has open (which `other` must keep open meanwhile), or the text it was given. Reading here
  // does not move `other`.
  void OpenSame(const TXmlTextSource& other);
  // For tests: called each time a source has opened a file by its name (a test renames another
  // file over the name there).
  static inline std::function<void(const std::string& fileName)> OpenHook;
  // Reads from the start again (the counts start again too).
  void Rewind();
  // Appends the text of the next chunk of raw bytes to `out`, ending at a character boundary;
  // false, with nothing appended, when the whole file has been read.
  bool Read(std::string& out);
  // True once every byte of the file has been decoded.
  bool AtEnd() const;
  // For tests: raw bytes per read (at least 1).
  void SetChunkSize(size_t size) { FChunkSize = size > 0 ? size : 1; }

  const std::string& FileName() const { return FFileName; }
  // The encoding's code and the name messages show ("UTF-8", "CP1252 (Western European)").
  const std::string& EncodingCode() const { return FCode; }
  std::string EncodingName() const;
  // Bytes read as U+FFFD since Open or Rewind (a NUL of UTF-16 counts 2, one U+FFFD for an
  // invalid run counts each of its bytes), and the offset in the
  // text handed out of the first of them (-1 when there is none).
  int64_t Replacements() const { return FReplacements; }
  int64_t FirstReplacementOffset() const { return FFirstReplacement; }
  // Text handed out since Open or Rewind, in bytes.
  int64_t TextRead() const { return FTextRead; }
  // The identity of the file this source reads, whatever its name gives now; false for a text.
  bool Identity(TFileIdentity& identity) const;

 private:
  void ReadRaw(std::string& into, size_t count);
  size_t CutAtCharacter(const char* data, size_t size) const;
  void Repair(std::string& out, size_t from, std::string_view raw);
  void NoteReplacements(const std::string& out, size_t from, int64_t before);

  void UseEncoding(const std::string& code);

  std::string FFileName;
  TInputFile FFile;
  const TInputFile* FReading = nullptr;  // FFile, or the file of the source OpenSame was given
  int64_t FSize = 0;
  int64_t FRawPos = 0;     // next byte of the file to read
  size_t FMarkLength = 0;  // byte-order mark skipped at the start
  std::string FCode;
  std::unique_ptr<TTextDecoder> FDecoder;  // the encoding's; for UTF-8 only repairs
  std::string FCarry;                      // bytes of a character cut by the last read
  std::string FRaw;                        // raw bytes of an encoding other than UTF-8
  size_t FChunkSize = DefaultChunkSize;
  int64_t FReplacements = 0;
  int64_t FFirstReplacement = -1;
  int64_t FTextRead = 0;
  const std::string* FText = nullptr;  // the text OpenText was given
  size_t FTextPos = 0;
};

// Counts the lines and columns of text: "line L, column C" of the position after it, lines
// counted by LF, columns by characters, both from 1.
class TXmlTextPosition {
 public:
  void Advance(std::string_view text);
  int64_t Line() const { return FLine; }
  int64_t Column() const { return FColumn; }
  std::string Text() const;

 private:
  int64_t FLine = 1;
  int64_t FColumn = 1;
};

// The line (from 1) of an offset of the decoded text that `source` reads, counted by reading it
// again (from the file it has open, not from what its name gives now).
int64_t XmlTextLineOf(const TXmlTextSource& source, int64_t offset);
// "line L, column C" of an offset of that text, read again.
std::string XmlTextPositionOf(const TXmlTextSource& source, int64_t offset);

// Raises Exception "File "<name>" is not valid XML: <fault> at line L, column C." for a fault
// at an offset of the decoded text that `source` reads: the message of every malformed
// document, whichever parser met it.
[[noreturn]] void ThrowXmlFault(const TXmlTextSource& source, std::string_view fault, int64_t offset);
// The fault of an element after the end of the root element: a document has one root.
inline constexpr std::string_view XmlSecondRootFault = "Second root element";
// The faults of text (or a CDATA section) outside the root element, which only white space,
// comments and instructions may surround.
inline constexpr std::string_view XmlTextBeforeRootFault = "Text before the root element";
inline constexpr std::string_view XmlTextAfterRootFault = "Text after the root element";

}  // namespace quarlen
