// Block text reader (see UBlockTextReader.h).
#include "text/UBlockTextReader.h"

#include <algorithm>
#include <cstring>

#include "app/ULog.h"

namespace quarlen {

namespace {

constexpr size_t FirstBlockSize = 65536;

const char* FindLastByte(const char* data, size_t size, char c) {
  return size ? static_cast<const char*>(memrchr(data, c, size)) : nullptr;
}

}  // namespace

TBlockTextReader::TBlockTextReader() = default;
TBlockTextReader::~TBlockTextReader() = default;

void TBlockTextReader::OpenFile(const std::string& fileName) {
  FFile.Close();
  FFileName = fileName;
  FFile.Open(fileName);
  FSize = FFile.Size();
  FInMemory = FSize < FMemoryLimit;
  if (FInMemory) {
    size_t size = static_cast<size_t>(FSize);
    if (FMemoryCapacity < size || !FMemory) {
      FMemory = std::make_unique_for_overwrite<char[]>(std::max<size_t>(size, 1));
      FMemoryCapacity = std::max<size_t>(size, 1);
    }
    size_t got = FFile.Read(FMemory.get(), size);
    FBytesRead = static_cast<int64_t>(got);
    FSize = static_cast<int64_t>(got);  // a file that shrank meanwhile ends where it ends
  } else {
    FMemory.reset();
    FMemoryCapacity = 0;
  }
  if (!FInMemory) FBytesRead = 0;
  FStartPosition = 0;
  FLineIndex = 0;
  RewindRaw();
}

void TBlockTextReader::CloseFile() { FFile.Close(); }

std::string TBlockTextReader::ReadingEncoding(const std::string& fileName, const std::string& name) {
  if (name.empty() || IsAutoDetect(name)) return DetectFileEncoding(fileName);
  const std::string ordered = WithByteOrder(name, std::string_view());
  if (ordered == name || fileName.empty()) return name;
  // A name whose byte order a mark decides: the file's first bytes tell it.
  char head[4];
  TInputFile file(fileName);
  const size_t n = file.Read(head, sizeof(head));
  return WithByteOrder(name, std::string_view(head, n));
}

void TBlockTextReader::SetEncodingName(const std::string& name) {
  // A name that asks for detection is looked at again: the file may be another one now.
  if (!name.empty() && name == FEncodingName) return;
  const std::string encoding = ReadingEncoding(FFileName, name);
  FEncodingName = encoding;
  LogDebug("BlockTextReader EncodingName " + encoding);
  FEncodingCode = NormalizeEncodingName(encoding);
  if (FDecoder) {
    FReplacementsBefore += FDecoder->Replacements();
    FReplacedBytesBefore += FDecoder->ReplacedBytes();
  }
  FDecoder = std::make_unique<TTextDecoder>(encoding);
}

void TBlockTextReader::Seek(int64_t position) {
  FStartPosition = std::clamp<int64_t>(position, 0, FSize);
  RewindRaw();
}

void TBlockTextReader::Reset() {
  RewindRaw();
  FLineIndex = 0;
}

int64_t TBlockTextReader::ReplacementCount() const {
  return FReplacementsBefore + (FDecoder ? FDecoder->Replacements() : 0);
}

int64_t TBlockTextReader::ReplacedByteCount() const {
  return FReplacedBytesBefore + (FDecoder ? FDecoder->ReplacedBytes() : 0);
}

void TBlockTextReader::DropBlock() {
  FBlock = {};
  FLinePos = 0;
  FEndMask = 0;
  FMaskBase = 0;
  FScanPos = 0;
  FCurrentLine = {};
  FCurrentLineEnd = {};
}

// Back to the start position: lines of the current block are dropped, since they belong to
// wherever reading was before.
void TBlockTextReader::RewindRaw() {
  DropBlock();
  FFirstBlock = true;
  FMemoryPos = FStartPosition;
  FRawHead = FRawFill = 0;
  FFilePos = FStartPosition;
  if (!FInMemory && FFile.IsOpen()) FFile.Seek(FStartPosition);
}

bool TBlockTextReader::RawRemaining() const {
  if (FInMemory) return FMemoryPos < FSize;
  // Bytes held back are part of a line whose end was not read yet: without the file they are
  // no line.
  return FFile.IsOpen() && (FRawHead < FRawFill || FFilePos < FSize);
}

std::string_view TBlockTextReader::ReadLine() {
  if (FEncodingName.empty()) SetEncodingName(std::string(AutoDetectEncodingName));
  ++FLineIndex;
  while (FLinePos >= FBlock.size()) {
    if (!RawRemaining()) {
      FCurrentLine = {};
      FCurrentLineEnd = {};
      return FCurrentLine;
    }
    ReadNextBlock();
  }
  const char* text = FBlock.data();
  const size_t size = FBlock.size();
  const size_t pos = FLinePos;
  size_t end = NextLineEnd();
  FCurrentLine = std::string_view(text + pos, end - pos);
  FLinePos = end + 1;
  if (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n') ++FLinePos;
  FCurrentLineEnd = std::string_view(text + end, std::min(FLinePos, size) - end);
  return FCurrentLine;
}

// The position of the first CR or LF at or after FLinePos in the block, or its size. The line
// ends were marked for the whole block in one pass; short lines cost no search call each.
size_t TBlockTextReader::NextLineEnd() {
  // Locals, so the scan state stays in registers rather than in members the mask loads
  // might alias.
  const size_t size = FBlock.size();
  const size_t from = FLinePos;
  const uint32_t* ends = FLineEnds.data();
  uint32_t mask = FEndMask;
  size_t base = FMaskBase;
  size_t scan = FScanPos;
  size_t found = size;
  while (true) {
    while (mask != 0) {
      size_t at = base + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      if (at >= from) {  // else the LF of a CR LF already taken
        found = at;
        break;
      }
    }
    if (found != size || scan >= size) break;
    base = scan;
    mask = ends[scan / 32];
    scan += 32;
  }
  FEndMask = mask;
  FMaskBase = base;
  FScanPos = scan;
  return found;
}

void TBlockTextReader::ReadNextBlock() {
  if (!FDecoder) FDecoder = std::make_unique<TTextDecoder>(FEncodingName);
  const char* data;
  size_t size;
  NextRawBlock(data, size);
  DropBlock();
  if (FFirstBlock) {
    FUtf16Guess = FDecoder->LineEndCodes().Width == 1
                      ? GuessUtf16WithoutMark(data, size, FStartPosition % 2 != 0)
                      : std::string();
  }
  auto masksFor = [&](size_t bytes) {
    if (FLineEnds.size() < bytes / 32 + 1) FLineEnds.resize(bytes / 32 + 1);
    return FLineEnds.data();
  };
  if (FDecoder->IsUtf8() && IsValidUtf8MarkingLineEnds(data, size, masksFor(size))) {
    FBlock = std::string_view(data, size);  // valid UTF-8 is handed out where it lies
  } else {
    FText.clear();
    FDecoder->Decode(data, size, FText);
    FBlock = FText;
    MarkLineEnds(FText.data(), FText.size(), masksFor(FText.size()));
  }
  // A byte-order mark decodes to U+FEFF whatever the encoding; it is not part of the text.
  // Only the file's first bytes can be one: a line read after a seek keeps its U+FEFF.
  if (FFirstBlock && FStartPosition == 0 && FBlock.starts_with("\xEF\xBB\xBF")) FLinePos = 3;
  FFirstBlock = false;
}

// The offset just after the last line end in [from, to) of `data`, or npos. A CR in the last
// place is no cut: the LF of its CR LF may follow beyond `to`. Line ends are found as the
// encoding writes them (its TLineEndCodes), the way the line counter and the start-row search
// find them; an encoding without such codes is never cut. `data` starts at a character
// boundary, so code units of several bytes lie at multiples of their size. Where line ends
// also hide among other bytes (UTF-7), only an LF byte is a cut: the LF of a CR LF may be
// such a hidden one.
size_t TBlockTextReader::FindCut(const char* data, size_t from, size_t to) const {
  const TLineEndCodes& codes = FDecoder->LineEndCodes();
  const size_t width = static_cast<size_t>(codes.Width);
  if (width == 0 || to <= from) return std::string_view::npos;
  if (width == 1) {
    const char cr = codes.CR[0], lf = codes.LF[0];
    size_t end = data[to - 1] == cr ? to - 1 : to;
    if (end <= from) return std::string_view::npos;
    const char* lfAt = FindLastByte(data + from, end - from, lf);
    if (codes.HasNL) {
      // EBCDIC's NL ends a line too: the later of the two.
      const char* nlAt = FindLastByte(data + from, end - from, codes.NL);
      if (nlAt && (!lfAt || nlAt > lfAt)) lfAt = nlAt;
    }
    size_t after = lfAt ? static_cast<size_t>(lfAt - data) + 1 : from;
    if (codes.Hidden) return lfAt ? after : std::string_view::npos;
    const char* crAt = FindLastByte(data + after, end - after, cr);
    if (crAt) return static_cast<size_t>(crAt - data) + 1;
    return lfAt ? after : std::string_view::npos;
  }
  const size_t first = (from + width - 1) / width * width;
  if (to < first + width) return std::string_view::npos;
  for (size_t k = (to - width) / width * width;; k -= width) {
    if (std::memcmp(data + k, codes.LF, width) == 0) return k + width;
    // A CR with a whole unit after it: that unit is no LF (it was looked at first).
    if (std::memcmp(data + k, codes.CR, width) == 0 && k + 2 * width <= to) return k + width;
    if (k < first + width) break;
  }
  return std::string_view::npos;
}

void TBlockTextReader::EnsureRawCapacity(size_t size) {
  if (FRawCapacity >= size) return;
  size_t capacity = std::max(size, FRawCapacity + FRawCapacity / 2);
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  if (FRawFill > FRawHead) std::memcpy(buffer.get(), FRaw.get() + FRawHead, FRawFill - FRawHead);
  FRawFill -= FRawHead;
  FRawHead = 0;
  FRaw = std::move(buffer);
  FRawCapacity = capacity;
}

// The next run of raw bytes that ends right after a line end (or at the end of the file).
// A run without a line end grows block by block until it has one.
void TBlockTextReader::NextRawBlock(const char*& data, size_t& size) {
  size_t block = static_cast<size_t>(FBlockSize);
  // A held-back CR is seen again.
  const size_t width = static_cast<size_t>(FDecoder->LineEndCodes().Width);
  size_t overlap = width == 1 ? 1 : 2 * std::max<size_t>(width, 2);
  if (FInMemory) {
    size_t rest = static_cast<size_t>(FSize - FMemoryPos);
    data = FMemory.get() + FMemoryPos;
    size_t to = std::min(block, rest);
    size_t from = 0;
    size_t cut = std::string_view::npos;
    while (to < rest) {
      cut = FindCut(data, from, to);
      if (cut != std::string_view::npos) break;
      from = to > overlap ? to - overlap : 0;
      to = std::min(to + block, rest);
    }
    if (cut == std::string_view::npos) cut = rest;
    size = cut;
    FMemoryPos += static_cast<int64_t>(cut);
    return;
  }
  // The first block after opening or rewinding is small: a reader that wants a header and a
  // few sample rows reads no more of the file than that.
  if (FFirstBlock) block = std::min(block, FirstBlockSize);
  // Move the undecoded rest (part of one line) to the front and read behind it.
  if (FRawHead > 0) {
    std::memmove(FRaw.get(), FRaw.get() + FRawHead, FRawFill - FRawHead);
    FRawFill -= FRawHead;
    FRawHead = 0;
  }
  size_t from = FRawFill > overlap ? FRawFill - overlap : 0;
  size_t cut = std::string_view::npos;
  while (true) {
    int64_t left = FFile.IsOpen() ? FSize - FFilePos : 0;
    if (left <= 0) {
      cut = FRawFill;
      break;
    }
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block), left));
    EnsureRawCapacity(FRawFill + want);
    size_t got = FFile.Read(FRaw.get() + FRawFill, want);
    FBytesRead += static_cast<int64_t>(got);
    FRawFill += got;
    FFilePos += static_cast<int64_t>(got);
    if (got < want) FSize = FFilePos;  // the file shrank while being read
    if (FFilePos >= FSize) {
      cut = FRawFill;
      break;
    }
    cut = FindCut(FRaw.get(), from, FRawFill);
    if (cut != std::string_view::npos) break;
    from = FRawFill > overlap ? FRawFill - overlap : 0;
  }
  data = FRaw.get();
  size = cut;
  FRawHead = cut;
}

}  // namespace quarlen
