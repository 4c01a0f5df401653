// What the XML-based readers and writers share: reading entries of a ZIP package (whole or as
// a stream of inflated chunks), XML parts as a DOM (pugixml) or streamed (expat, and the fast
// scanner of vqmSheetScanner.h), part names of relationships, escaping and checking text for
// XML, temporary part streams.
//
// Reading a package:
//   TStreamUnzipper zip(stream);                        // EUnzipError when no ZIP archive
//   pugi::xml_document doc;
//   if (ReadXMLPart(zip, "xl/workbook.xml", doc)) ...  // small part (<= 64 MiB) as a DOM
//   MyHandler h;                                        // derives from TXMLStreamHandler
//   ParseXMLPart(zip, "xl/worksheets/sheet1.xml", h);   // large part: expat, fed chunk by chunk
//   zip.ReadEntry(name, [&](const char* p, size_t n) { ... });    // raw inflated chunks
//   auto in = zip.OpenEntry(name); in->Read(buf, n);               // or pulled as a stream
//   ResolvePartName("xl/workbook.xml", "worksheets/sheet1.xml")   // "xl/worksheets/sheet1.xml"
// Names match exactly first, then without letter case. Every entry inflates as a stream with
// its bytes counted: an entry past 4 GiB, or past 100 MiB at over 1000 times the compressed
// bytes read, and a package past 8 GiB in all are refused (zip bombs), as is XML with a
// DOCTYPE (no entity is ever expanded), with ETarrowindReaderRefused; so is a package cut short
// or damaged (its directory of entries missing or not matching them, an entry whose data end
// early, fail their CRC or do not inflate), each with its reason. A file that is no ZIP
// archive at all gives EUnzipError, damaged XML EXMLReadError. All derive from
// ETarrowindReader. Nothing is ever written to the file system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "app/UStreams.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmSheetScanner.h"

namespace quarlen {

class EUnzipError : public ETarrowindReader {
 public:
  using ETarrowindReader::ETarrowindReader;
};

class EXMLReadError : public ETarrowindReader {
 public:
  using ETarrowindReader::ETarrowindReader;
};

// ------------------------------------------------------------------------- ZIP

struct TZipLimits {
  uint64_t MaxEntrySize = uint64_t(4) << 30;      // inflated bytes of one entry
  uint64_t RatioFloor = uint64_t(100) << 20;      // the ratio is checked past this size
  uint64_t MaxRatio = 1000;                       // inflated : compressed bytes read
  uint64_t MaxPackageSize = uint64_t(8) << 30;    // inflated bytes of all entries read
};

struct TZipEntryInfo {
  std::string Name;
  uint64_t Size = 0;            // as the archive declares it
  uint64_t CompressedSize = 0;
};

class TZipEntryStream;

class TStreamUnzipper {
 public:
  // The stream stays the caller's; it must outlive the unzipper.
  explicit TStreamUnzipper(TStream& input, const TZipLimits& limits = TZipLimits());
  ~TStreamUnzipper();
  TStreamUnzipper(const TStreamUnzipper&) = delete;
  TStreamUnzipper& operator=(const TStreamUnzipper&) = delete;

  // Inflates the entry into output at its position; false when there is no such entry.
  bool UnzipFile(const std::string& entryName, TStream& output);
  // Index of the entry: exact name first, then without letter case; -1 when missing.
  int FindEntry(std::string_view name) const;
  int EntryCount() const { return static_cast<int>(FEntries.size()); }
  const TZipEntryInfo& Entry(int index) const { return FEntries[static_cast<size_t>(index)]; }
  // Hands the inflated bytes to sink in chunks of up to 64 KiB; false when missing. An
  // exception of the sink stops the inflating and passes on.
  bool ReadEntry(std::string_view name, const std::function<void(const char* data, size_t size)>& sink);
  // The whole entry; ETarrowindReaderRefused when it inflates past maxSize. false when missing.
  bool ReadEntryToString(std::string_view name, std::string& text, uint64_t maxSize);
  // A forward-only stream over the inflating entry (Read; Seek answers only the position);
  // null when missing. One open entry at a time; it must not outlive the unzipper.
  std::unique_ptr<TZipEntryStream> OpenEntry(std::string_view name);

  // Bytes inflated so far over all entries.
  uint64_t TotalInflated() const { return FTotalInflated; }

 private:
  friend class TZipEntryStream;
  struct TSource;
  std::unique_ptr<TSource> FSource;
  void* FArchive = nullptr;  // zip_t
  std::vector<TZipEntryInfo> FEntries;
  TZipLimits FLimits;
  uint64_t FTotalInflated = 0;
};

class TZipEntryStream : public TStream {
 public:
  ~TZipEntryStream() override;
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return static_cast<int64_t>(FInfo.Size); }

 private:
  friend class TStreamUnzipper;
  TZipEntryStream(TStreamUnzipper& owner, void* file, const TZipEntryInfo& info);
  TStreamUnzipper& FOwner;
  void* FFile;  // zip_file_t
  TZipEntryInfo FInfo;
  uint64_t FInflated = 0;
  uint64_t FCompressedStart;
};

// Extracts one entry into destStream and puts destStream back at its position; false (and
// destStream unchanged) when the archive lacks the entry.
bool UnzipToStream(TStream& zipStream, const std::string& entryName, TStream& destStream);

// The package part a relationship target names, resolved against its source part
// ("xl/workbook.xml" + "worksheets/sheet1.xml", "/xl/styles.xml" absolute); "" for a target
// that leaves the package root or is empty.
std::string ResolvePartName(std::string_view sourcePart, std::string_view target);
// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels",
// "" -> "_rels/.rels".
std::string RelsPartName(std::string_view part);

// ------------------------------------------------------------------------- XML

constexpr uint64_t kMaxDomPartSize = uint64_t(64) << 20;

// Parses text into doc, whitespace-only text kept as text nodes. EXMLReadError (naming what)
// for malformed XML or a DOCTYPE.
void ParseXMLDocument(pugi::xml_document& doc, const char* data, size_t size, std::string_view what);
// A part of at most kMaxDomPartSize inflated bytes into doc; false when missing.
bool ReadXMLPart(TStreamUnzipper& zip, std::string_view partName, pugi::xml_document& doc);

// Streams a part through handler; false when missing.
bool ParseXMLPart(TStreamUnzipper& zip, std::string_view partName, TXMLStreamHandler& handler);
// The value of attribute name in an expat attribute list, or nullptr.
const char* FindXMLAttr(const char** attributes, const char* name);

// First attribute of that exact name ("r:id" as written); "" when absent or no node.
std::string GetAttrValue(const pugi::xml_node& node, const char* attributeName);
// All text and CDATA children joined ("" for none).
std::string GetNodeValue(const pugi::xml_node& node);

// The base of the XML-based readers.
class TsSpreadXMLReader : public TsCustomSpreadReader {
 public:
  using TsCustomSpreadReader::TsCustomSpreadReader;
  // Parses the stream from its position into a new document (whitespace kept).
  void ReadXMLStream(std::unique_ptr<pugi::xml_document>& document, TStream& stream);
};

// ------------------------------------------------------------------------- text

// CR LF, lone CR and lone LF each become "<br />".
std::string LineEndingToBR(std::string_view text);
// Escapes < > " ' % and & (always), and with processLineEndings LF and CR as &#10; &#13;.
std::string UTF8TextToXMLText(std::string_view text, bool processLineEndings = false);
// Control bytes (not TAB, LF, CR) become U+2395, invalid UTF-8 and U+FFFE/U+FFFF become
// U+FFFD; then escapes when replaceSpecialChars. False when anything was replaced.
bool ValidXMLText(std::string& text, bool replaceSpecialChars = true, bool processLineEndings = false);

std::string AlgorithmToStr(TsCryptoAlgorithm algorithm, int form = 0);
TsCryptoAlgorithm StrToAlgorithm(std::string_view text);

// ------------------------------------------------------------------------- part streams

// A memory stream, or with the workbook's woFileStream / woBufStream options a temporary file
// whose name starts with namePrefix.
std::unique_ptr<TStream> CreateTempStream(TsWorkbook* workbook, const std::string& namePrefix);
// Frees the stream; a file stream's file is deleted.
void DestroyTempStream(std::unique_ptr<TStream>& stream);

}  // namespace quarlen
