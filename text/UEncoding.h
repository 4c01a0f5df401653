// Text encodings: the table of the 28 encodings the program offers, the normalisation and
// upgrade of their names, byte-order-mark detection, and conversion between file bytes and
// the program's UTF-8 text (iconv underneath).
//
// Conversion never stops at a bad byte: a byte the source encoding does not define (or an
// invalid UTF-8 sequence) is read as U+FFFD, a character the target encoding cannot hold is
// written as "?", and the converters count these replacements so callers can warn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/UStringList.h"

namespace quarlen {

class TInputFile;

// The decoders `GetEncodingByName` chooses from; every other code page goes through the
// code-page converter.
enum TTextEncoding { teUtf8, teUtf16LE, teUtf16BE, teAnsi };

inline constexpr int EncodingCount = 28;
inline constexpr std::string_view AutoDetectEncodingName = "Auto Detect";
// The ANSI code page of a Windows machine with Western settings, used for "ansi".
inline constexpr std::string_view AnsiCodePage = "cp1252";

// Builds the encoding table (idempotent; also done on first use).
void InitEncodingNames();
// Clears the list and adds the 28 display names in table order.
void FillEncodingNames(TStringList& list);
// The code of table row `index` (0-based) and its display name.
std::string EncodingCode(int index);
std::string EncodingDisplayName(int index);
// The display name for a code (letter case ignored); "" when the table has no such code.
std::string EncodingDisplayNameOf(std::string_view code);
// An encoding (any written form; "" is UTF-8) as messages name it: its display name, UTF-32,
// which the table does not hold, as "UTF-32LE" or "UTF-32BE", any other as written.
std::string EncodingMessageName(std::string_view encoding);
// The name iconv converts an encoding by (any written form: display name, code, or a name
// iconv knows as written, lower-cased, or with its "-" taken out, such as "windows1251" for
// "windows-1251"); "UTF-8" for "" and the UTF-8 codes; "" when no form of it is known.
// "UTF-16" and "UTF-32" are big endian, "UNICODE" little endian (see WithByteOrder).
std::string IconvEncodingName(std::string_view encoding);
// True for "", "Auto Detect" and every encoding IconvEncodingName knows.
bool IsKnownEncoding(std::string_view encoding);
// True for an encoding iconv knows in which every byte below 0x80 is that ASCII character,
// whatever comes before or after it (ISO-8859-5, KOI8-U, EUC-JP; not Shift_JIS, GB18030,
// UTF-7, ISO-2022-JP, UTF-16 or EBCDIC): text in it can be cut at any such byte, and an
// ASCII text (an XML declaration) reads in it as it does in ASCII.
bool KeepsAsciiApart(std::string_view encoding);
// The run-log warning for a source whose encoding is not known (its bytes are read as UTF-8),
// naming the encoding as given; "" when it is known.
std::string UnknownEncodingNote(const std::string& fileName, std::string_view encoding);

// "ISO-8859-1 (Western European)" -> "iso88591": text before the first " (", lower-cased,
// every "-" removed.
std::string NormalizeEncodingName(std::string_view text);
// Names of older session files ("Unicode", "UTF-8 + BOM", ...) and codes -> display names;
// a name the table does not hold stays as written.
std::string UpgradeEncodingName(std::string_view text);
TTextEncoding GetEncodingByName(std::string_view text);
bool IsAutoDetect(std::string_view text);

// The display name of the encoding the file's first bytes show ("UTF-8" for every file
// without a byte-order mark; "UTF-32LE" for FF FE 00 00 and "UTF-32BE" for 00 00 FE FF), or
// "" for an empty file. Raises EInOutError when the file cannot be opened.
std::string DetectFileEncoding(const std::string& fileName);
// The same for a file that is open: its first bytes are read, and reading goes back to the start.
std::string DetectFileEncoding(TInputFile& file);

// The bytes of a text that the UTF-16 guess looks at: its first 4 KiB.
inline constexpr size_t Utf16GuessSize = 4096;
// "ucs2le" or "ucs2be" when the first Utf16GuessSize bytes of `data` look like UTF-16 without
// a byte-order mark: of the two bytes of each unit, one is NUL at least three times in four
// and the other at most once in four (the high byte of Latin text is NUL, a NUL character
// makes both NUL). "" otherwise, and for a text that begins with a byte-order mark or holds
// fewer than two units. `oddStart`: `data` begins at an odd offset of the file, so its units
// begin at its second byte.
std::string GuessUtf16WithoutMark(const char* data, size_t size, bool oddStart = false);
// Like DetectFileEncoding, but a file without a byte-order mark whose first bytes look like
// UTF-16 (GuessUtf16WithoutMark) gives "UCS-2LE (Unicode Little Endian)" or
// "UCS-2BE (Unicode Big Endian)". What "Auto Detect" means for delimited text.
std::string DetectTextEncoding(const std::string& fileName);

// Bytes in the named encoding (any written form) -> UTF-8. The bytes should end at a
// character boundary; a cut character at the end becomes U+FFFD. For "UTF-16" and "UTF-32",
// a byte-order mark at the start of the bytes gives the order (WithByteOrder).
std::string DecodeBytesToUtf8(const char* bytes, size_t count, std::string_view encoding);
inline std::string DecodeBytesToUtf8(std::string_view bytes, std::string_view encoding) {
  return DecodeBytesToUtf8(bytes.data(), bytes.size(), encoding);
}
// UTF-8 -> bytes in the named encoding, without byte-order mark.
std::string EncodeUtf8ToBytes(std::string_view text, std::string_view encoding);
// The byte-order mark a file in that encoding begins with: for "utf8bom", "ucs2le" and
// "ucs2be", and for "UTF-16", "UTF-32" (big endian) and "UNICODE" (little endian), whose
// order the mark tells every reader; "" for every other encoding.
std::string EncodingByteOrderMark(std::string_view encoding);

// Length of the longest prefix of `data` that is valid UTF-8 (`size` when all of it is).
size_t Utf8ValidPrefix(const char* data, size_t size);
inline bool IsValidUtf8(std::string_view text) {
  return Utf8ValidPrefix(text.data(), text.size()) == text.size();
}
// The text with each invalid UTF-8 sequence as U+FFFD (one per maximal invalid run), as the
// decoders read it; `replaced` (when given) gets how many were replaced.
std::string ToValidUtf8(std::string_view text, int64_t* replaced = nullptr);
// The run-log warning of a source read with replacements: "<file>: reading it as <encoding>
// replaced <count> byte(s) that are not valid in that encoding by U+FFFD, first on line
// <line>; <advice>" (without the line when it is not known, 0).
std::string ReplacedBytesNote(const std::string& fileName, const std::string& encodingName, int64_t count,
                              int64_t firstLine, std::string_view advice);

// Line-end masks for line readers: one 32-bit mask per 32 bytes of `data` (the last for the
// rest), bit i set when byte i of that run is CR or LF. `masks` holds (size + 31) / 32 entries.
void MarkLineEnds(const char* data, size_t size, uint32_t* masks);
// True when all of `data` is valid UTF-8; then the masks are filled too, in the same pass.
bool IsValidUtf8MarkingLineEnds(const char* data, size_t size, uint32_t* masks);

// CR and LF as an encoding writes them: each one code unit of `Width` bytes (1, 2 or 4) at an
// offset that is a multiple of it, never part of another character, and no other unit reads
// as either, so that every reader finds line ends among a file's bytes: the block reader cuts
// its blocks there, the line counter counts them and the start-row search skips them. Width 0
// when the encoding writes them otherwise (after a byte-order mark, after a shift, or another
// byte too reads as one): where a line ends is known only from the text decoded from the start.
struct TLineEndCodes {
  int Width = 1;
  char CR[4] = {'\r'};
  char LF[4] = {'\n'};
  // EBCDIC's NL (the byte 15 of IBM037, U+0085), which mainframe text ends its lines with: a
  // second LF, which the decoder reads as LF. Only in encodings whose LF is no ASCII byte.
  bool HasNL = false;
  char NL = 0;
  // UTF-7 also writes CR and LF inside a base64 run ("+AAo-" is LF), where no byte shows
  // them: a CR or LF byte is still a line end (it ends the run, so a block may end after it),
  // but not every line end is one, so lines are counted and a start row is found in the
  // decoded text.
  bool Hidden = false;
  bool operator==(const TLineEndCodes& other) const {
    return Width == other.Width && std::memcmp(CR, other.CR, 4) == 0 && std::memcmp(LF, other.LF, 4) == 0 &&
           HasNL == other.HasNL && NL == other.NL && Hidden == other.Hidden;
  }
  // The byte is LF or NL (for Width 1).
  bool IsLF(char byte) const { return byte == LF[0] || (HasNL && byte == NL); }
};

// "UTF-16" and "UTF-32" (and "UNICODE") are read in the byte order a byte-order mark at the
// start shows, else "UTF-16" and "UTF-32" big endian (RFC 2781) and "UNICODE" little endian:
// for those names, the same encoding named with the byte order `head` (a file's first bytes)
// is read in, "UTF-16LE", "UTF-16BE", "UTF-32LE" or "UTF-32BE". Any other name is returned
// unchanged.
std::string WithByteOrder(std::string_view encoding, std::string_view head);

// Decodes bytes of one encoding into UTF-8. Keeps its iconv state between calls, so make one
// per reader, not per line. Not copyable.
class TTextDecoder {
 public:
  // Any written form (IconvEncodingName); "" and a name not known in any form are UTF-8.
  explicit TTextDecoder(std::string_view encoding);
  ~TTextDecoder();
  TTextDecoder(const TTextDecoder&) = delete;
  TTextDecoder& operator=(const TTextDecoder&) = delete;

  const std::string& Code() const { return FCode; }  // NormalizeEncodingName of the name
  // True when the bytes are UTF-8 (no conversion, only checking).
  bool IsUtf8() const { return FHandle == nullptr; }
  const TLineEndCodes& LineEndCodes() const { return FLineEndCodes; }

  // Appends the UTF-8 text of the bytes to `out`. The conversion state is reset afterwards,
  // so each call should end at a character boundary (a line end is one).
  void Decode(const char* data, size_t size, std::string& out);
  // Replacement characters written since construction.
  int64_t Replacements() const { return FReplacements; }
  // The bytes they stand for: one replacement may stand for an invalid run of several.
  int64_t ReplacedBytes() const { return FReplacedBytes; }

 private:
  std::string FCode;
  void* FHandle = nullptr;  // iconv_t; null for UTF-8
  TLineEndCodes FLineEndCodes;
  int FUnitSize = 1;        // bytes skipped at an undefined sequence
  int64_t FReplacements = 0;
  int64_t FReplacedBytes = 0;
};

// Encodes UTF-8 text into one encoding (any written form, IconvEncodingName), without a
// byte-order mark. "utf8" and "utf8bom" (and names not known in any form) pass the text
// through unchanged. Not copyable.
class TTextEncoder {
 public:
  explicit TTextEncoder(std::string_view encoding);
  ~TTextEncoder();
  TTextEncoder(const TTextEncoder&) = delete;
  TTextEncoder& operator=(const TTextEncoder&) = delete;

  const std::string& Code() const { return FCode; }
  bool IsUtf8() const { return FHandle == nullptr; }
  std::string ByteOrderMark() const { return EncodingByteOrderMark(FCode); }
  // Appends the encoded bytes of `text` to `out`; a character the encoding cannot hold
  // (or an invalid UTF-8 sequence) is written as "?".
  void Encode(std::string_view text, std::string& out);
  int64_t Replacements() const { return FReplacements; }

 private:
  std::string FCode;
  void* FHandle = nullptr;
  std::string FQuestionMark;  // "?" in the target encoding
  int64_t FReplacements = 0;
};

}  // namespace quarlen
