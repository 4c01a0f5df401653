// Temporary file of cells.
#include "spreadsheet/UCellSpill.h"

#include <algorithm>
#include <cstring>

#include "app/UExceptions.h"

namespace quarlen {

namespace {

constexpr size_t kBufferSize = 1024 * 1024;
// Cells in memory go into blocks of this size: no copying as they grow, as a growing array
// would do, and each block is one huge page, mapped in the background.
constexpr size_t kBlockSize = kBigBlockSize;

// The first byte of a cell says what follows: the sheet only when it changed, the row only
// when it is another than the cell before's, the column only when it is not the next one.
constexpr uint8_t kNumber = 1, kNewSheet = 2, kNewRow = 4, kNewCol = 8;
// The most bytes a cell's head takes: the tag, three varints of up to 5 bytes, and a number or
// the text's length (a varint of up to 10).
constexpr size_t kMaxHead = 1 + 3 * 5 + 10;

}  // namespace

// Throws through Fail when no temporary file can be made. A block is mapped ahead of time only if
// the memory bound can hold at least one whole block.
TCellSpill::TCellSpill(std::string what, size_t memoryBound)
    : FWhat(std::move(what)), FFile(std::tmpfile()), FMemoryBound(memoryBound) {
  if (FFile == nullptr) Fail("create");
  if (FMemoryBound >= kBlockSize) FNextBlock = TsByteBuffer(kBlockSize, true);
}

TCellSpill::~TCellSpill() {
  if (FFile != nullptr) std::fclose(FFile);
}

// Setting FBroken first makes every later Add or Rewind throw too, so nothing reads or extends a
// half-written spill. Only a failed write gets the disk-full hint.
void TCellSpill::Fail(const char* action) {
  FBroken = true;
  const std::string what = std::string(action) + " the temporary file of " + FWhat;
  throw EInOutError("Cannot " + what + (std::string(action) == "write" ? " (disk full?)." : "."));
}

size_t TCellSpill::BlockUsed(size_t i) const {
  return i + 1 < FBlocks.size() ? kBlockSize : static_cast<size_t>(FWritten) - i * kBlockSize;
}

// Writes the blocks to the file in order and frees each one as it goes. From then on the single
// kBufferSize buffer is used, first for writing and later for reading back.
void TCellSpill::GoToFile() {
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    const size_t used = BlockUsed(i);
    if (std::fwrite(FBlocks[i].Data(), 1, used, FFile) != used) Fail("write");
    FBlocks[i] = TsByteBuffer();
  }
  FBlocks.clear();
  FNextBlock = TsByteBuffer();
  FInMemory = false;
  FFileBuffer.resize(kBufferSize);
  FBuffer = FFileBuffer.data();
  FCapacity = FFileBuffer.size();
  FPos = 0;
}

void TCellSpill::Put(const void* data, size_t size) {
  // A write that would pass the memory bound moves everything to the file first, then falls
  // through to the file path below with the same data.
  if (FInMemory) {
    if (static_cast<size_t>(FWritten) + size > FMemoryBound) {
      GoToFile();
    } else {
      const auto* in = static_cast<const char*>(data);
      FWritten += static_cast<int64_t>(size);
      while (size > 0) {
        if (FPos == FCapacity) {
          // Takes the block mapped in advance if there is one. A further block is mapped only
          // while one more still fits: with a bound of three blocks, one is mapped after the
          // second block is taken but not after the third.
          FBlocks.push_back(FNextBlock.Size() > 0 ? std::move(FNextBlock) : TsByteBuffer(kBlockSize, true));
          FBuffer = reinterpret_cast<char*>(FBlocks.back().Data());
          if ((FBlocks.size() + 1) * kBlockSize <= FMemoryBound) FNextBlock = TsByteBuffer(kBlockSize, true);
          FCapacity = kBlockSize;
          FPos = 0;
        }
        const size_t n = std::min(size, FCapacity - FPos);
        std::memcpy(FBuffer + FPos, in, n);
        FPos += n;
        in += n;
        size -= n;
      }
      return;
    }
  }
  // When the data is larger than the whole buffer, it is written straight to the file once the
  // buffered bytes have gone out, which keeps the byte order.
  if (FPos + size > FCapacity) {
    FlushWrites();
    if (size > FCapacity) {
      if (std::fwrite(data, 1, size, FFile) != size) Fail("write");
      FWritten += static_cast<int64_t>(size);
      return;
    }
  }
  std::memcpy(FBuffer + FPos, data, size);
  FPos += size;
  FWritten += static_cast<int64_t>(size);
}

namespace {

// Stores 7 bits per byte, lowest first, with the high bit set while more bytes follow. For
// example, 300 becomes 0xAC 0x02.
uint8_t* EncodeVarint(uint8_t* out, uint64_t value) {
  do {
    const auto b = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    *out++ = static_cast<uint8_t>(b | (value ? 0x80 : 0));
  } while (value);
  return out;
}

}  // namespace

void TCellSpill::FlushWrites() {
  if (FInMemory) return;
  if (FPos > 0 && std::fwrite(FBuffer, 1, FPos, FFile) != FPos) Fail("write");
  FPos = 0;
}

// Cells (0,5,3) then (0,5,4) give the second a bare tag plus its text length. A following (0,6,0)
// sets both the row flag and the column flag, because a new row always forces a column.
void TCellSpill::Add(uint32_t sheet, uint32_t row, uint32_t col, std::string_view text, const double* number) {
  if (FBroken) Fail("write");
  uint8_t tag = number ? kNumber : 0;
  const bool newSheet = !FHasLast || sheet != FLastSheet;
  const bool newRow = newSheet || row != FLastRow;
  const bool newCol = newRow || col != FLastCol + 1;
  if (newSheet) tag |= kNewSheet;
  if (newRow) tag |= kNewRow;
  if (newCol) tag |= kNewCol;
  auto encodeHead = [&](uint8_t* end) {
    *end++ = tag;
    if (newSheet) end = EncodeVarint(end, sheet);
    if (newRow) end = EncodeVarint(end, row);
    if (newCol) end = EncodeVarint(end, col);
    if (number) {
      std::memcpy(end, number, sizeof *number);
      end += sizeof *number;
    } else {
      end = EncodeVarint(end, text.size());
    }
    return end;
  };
  if (HasRoom(kMaxHead + text.size())) {
    // Room in the block or buffer being written (nearly every cell): straight into it.
    auto* start = reinterpret_cast<uint8_t*>(FBuffer + FPos);
    uint8_t* end = encodeHead(start);
    if (!text.empty()) std::memcpy(end, text.data(), text.size());
    const auto size = static_cast<size_t>(end - start) + text.size();
    FPos += size;
    FWritten += static_cast<int64_t>(size);
  } else {
    uint8_t head[kMaxHead];
    // The slow path goes through Put, so the cell may cross into a new block or send the spill to
    // the file.
    Put(head, static_cast<size_t>(encodeHead(head) - head));
    if (!text.empty()) Put(text.data(), text.size());
  }
  FHasLast = true;
  FLastSheet = sheet;
  FLastRow = row;
  FLastCol = col;
}

// Clearing FHasLast makes the next cell carry its full position. A reader that Rewinds to the
// returned offset therefore needs no earlier cell to decode it.
int64_t TCellSpill::Mark() {
  FHasLast = false;
  return FWritten;
}

void TCellSpill::Rewind(int64_t position) {
  if (FBroken) Fail("read back");
  // On the first Rewind, buffered writes are pushed into the file so that reading sees all of
  // them.
  if (!FReading) {
    FlushWrites();
    if (!FInMemory && std::fflush(FFile) != 0) Fail("write");
    FReading = true;
  }
  FHasLast = false;
  if (FInMemory) {
    if (position < 0 || position > FWritten) Fail("read back");
    FBlock = static_cast<size_t>(position) / kBlockSize;
    FPos = static_cast<size_t>(position) % kBlockSize;
    // An offset exactly at the end, past the last block, leaves nothing to read. Fill then finds
    // no next block, and Next returns false.
    FBuffer = FBlock < FBlocks.size() ? reinterpret_cast<char*>(FBlocks[FBlock].Data()) : nullptr;
    FEnd = FBlock < FBlocks.size() ? BlockUsed(FBlock) : FPos;
    return;
  }
  if (std::fseek(FFile, position, SEEK_SET) != 0) Fail("read back");
  // Emptying the buffer makes the next read call Fill, which reads from the new file position.
  FPos = FEnd = 0;
}

bool TCellSpill::Fill() {
  if (FInMemory) {
    if (FBlock + 1 >= FBlocks.size()) return false;
    FBuffer = reinterpret_cast<char*>(FBlocks[++FBlock].Data());
    FPos = 0;
    FEnd = BlockUsed(FBlock);
    return true;
  }
  // Unread bytes are kept by moving them to the front before reading more behind them, so a cell
  // split across two reads stays contiguous.
  if (FPos < FEnd) std::memmove(FBuffer, FBuffer + FPos, FEnd - FPos);
  FEnd -= FPos;
  FPos = 0;
  const size_t n = std::fread(FBuffer + FEnd, 1, FCapacity - FEnd, FFile);
  if (n == 0 && std::ferror(FFile)) Fail("read back");
  FEnd += n;
  return n > 0;
}

bool TCellSpill::Get(void* data, size_t size) {
  auto* out = static_cast<char*>(data);
  while (size > 0) {
    if (FPos == FEnd && !Fill()) return false;
    const size_t n = std::min(size, FEnd - FPos);
    std::memcpy(out, FBuffer + FPos, n);
    FPos += n;
    out += n;
    size -= n;
  }
  return true;
}

// A value may take at most 10 bytes, because the shift stops at 63. The function returns false
// when the data ends or a value runs longer than that.
bool TCellSpill::GetVarint(uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (FPos == FEnd && !Fill()) return false;
    const auto b = static_cast<uint8_t>(FBuffer[FPos++]);
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

bool TCellSpill::Next() {
  uint64_t length = 0;  // of the text
  // With at least kMaxHead bytes buffered, the head is decoded without bounds checks on each byte.
  if (FEnd - FPos >= kMaxHead) {
    // The whole head is in the buffer (nearly every cell): read it in place.
    const auto* p = reinterpret_cast<const uint8_t*>(FBuffer + FPos);
    const uint8_t tag = *p++;
    // At most the bytes the writer makes of the kind: the head stays inside those 26.
    auto varint = [&p](int bytes) {
      uint64_t value = 0;
      for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        value |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0 || --bytes == 0) return value;
      }
    };
    Sheet = tag & kNewSheet ? static_cast<uint32_t>(varint(5)) : FLastSheet;
    Row = tag & kNewRow ? static_cast<uint32_t>(varint(5)) : FLastRow;
    Col = tag & kNewCol ? static_cast<uint32_t>(varint(5)) : FLastCol + 1;
    IsNumber = (tag & kNumber) != 0;
    if (IsNumber) {
      std::memcpy(&Number, p, sizeof Number);
      p += sizeof Number;
    } else {
      length = varint(10);
    }
    FPos = static_cast<size_t>(reinterpret_cast<const char*>(p) - FBuffer);
  } else {
    uint8_t tag;
    // Running out of data at a tag is the normal end. Running out anywhere inside a cell throws.
    if (!Get(&tag, 1)) return false;
    auto field = [&](uint8_t flag, uint32_t& target, uint32_t following) {
      uint64_t v = following;
      if ((tag & flag) && !GetVarint(v)) Fail("read back");
      target = static_cast<uint32_t>(v);
    };
    field(kNewSheet, Sheet, FLastSheet);
    field(kNewRow, Row, FLastRow);
    field(kNewCol, Col, FLastCol + 1);
    IsNumber = (tag & kNumber) != 0;
    if (IsNumber ? !Get(&Number, sizeof Number) : !GetVarint(length)) Fail("read back");
  }
  if (!IsNumber) {
    // Text that lies whole in the buffer is viewed in place, and in file mode that view holds only
    // until Fill moves or refills the buffer. Longer text is copied into FText.
    if (length <= FEnd - FPos) {
      Text = std::string_view(FBuffer + FPos, static_cast<size_t>(length));
      FPos += static_cast<size_t>(length);
    } else {
      FText.resize(static_cast<size_t>(length));
      if (!Get(FText.data(), FText.size())) Fail("read back");
      Text = FText;
    }
  }
  FLastSheet = Sheet;
  FLastRow = Row;
  FLastCol = Col;
  FHasLast = true;
  return true;
}

}  // namespace quarlen
