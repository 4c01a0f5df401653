// Temporary file of cells.
#include "spreadsheet/UCellSpill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/UExceptions.h"

namespace quarlen {

namespace {

constexpr size_t kBufferSize = 1024 * 1024;
constexpr size_t kFirstCapacity = 64 * 1024;

// The first byte of a cell says what follows: the sheet only when it changed, the row only
// when it is another than the cell before's, the column only when it is not the next one.
constexpr uint8_t kNumber = 1, kNewSheet = 2, kNewRow = 4, kNewCol = 8;

}  // namespace

TCellSpill::TCellSpill(std::string what, size_t memoryBound)
    : FWhat(std::move(what)), FFile(std::tmpfile()), FMemoryBound(memoryBound) {
  if (FFile == nullptr) Fail("create");
  Grow(std::min(kFirstCapacity, std::max<size_t>(FMemoryBound, 1)));
}

TCellSpill::~TCellSpill() {
  if (FFile != nullptr) std::fclose(FFile);
  std::free(FBuffer);
}

void TCellSpill::Fail(const char* action) {
  FBroken = true;
  const std::string what = std::string(action) + " the temporary file of " + FWhat;
  throw EInOutError("Cannot " + what + (std::string(action) == "write" ? " (disk full?)." : "."));
}

void TCellSpill::Grow(size_t capacity) {
  // realloc moves a large block by remapping its pages, not by copying them.
  char* grown = static_cast<char*>(std::realloc(FBuffer, capacity));
  if (grown == nullptr) throw std::bad_alloc();
  FBuffer = grown;
  FCapacity = capacity;
}

void TCellSpill::GoToFile() {
  FInMemory = false;
  FlushWrites();
  std::free(FBuffer);
  FBuffer = nullptr;
  FCapacity = 0;
  Grow(kBufferSize);
}

void TCellSpill::Put(const void* data, size_t size) {
  if (FPos + size > FCapacity) {
    if (FInMemory && FPos + size <= FMemoryBound) {
      Grow(std::min(FMemoryBound, std::max(FCapacity * 2, FPos + size)));
    } else {
      if (FInMemory) GoToFile();
      FlushWrites();
      if (size > FCapacity) {
        if (std::fwrite(data, 1, size, FFile) != size) Fail("write");
        FWritten += static_cast<int64_t>(size);
        return;
      }
    }
  }
  std::memcpy(FBuffer + FPos, data, size);
  FPos += size;
  FWritten += static_cast<int64_t>(size);
}

void TCellSpill::PutVarint(uint64_t value) {
  uint8_t bytes[10];
  size_t n = 0;
  do {
    uint8_t b = value & 0x7F;
    value >>= 7;
    bytes[n++] = static_cast<uint8_t>(b | (value ? 0x80 : 0));
  } while (value);
  Put(bytes, n);
}

void TCellSpill::FlushWrites() {
  if (FInMemory) return;
  if (FPos > 0 && std::fwrite(FBuffer, 1, FPos, FFile) != FPos) Fail("write");
  FPos = 0;
}

void TCellSpill::Add(uint32_t sheet, uint32_t row, uint32_t col, std::string_view text, const double* number) {
  if (FBroken) Fail("write");
  uint8_t tag = number ? kNumber : 0;
  const bool newSheet = !FHasLast || sheet != FLastSheet;
  const bool newRow = newSheet || row != FLastRow;
  const bool newCol = newRow || col != FLastCol + 1;
  if (newSheet) tag |= kNewSheet;
  if (newRow) tag |= kNewRow;
  if (newCol) tag |= kNewCol;
  Put(&tag, 1);
  if (newSheet) PutVarint(sheet);
  if (newRow) PutVarint(row);
  if (newCol) PutVarint(col);
  if (number) {
    Put(number, sizeof *number);
  } else {
    PutVarint(text.size());
    Put(text.data(), text.size());
  }
  FHasLast = true;
  FLastSheet = sheet;
  FLastRow = row;
  FLastCol = col;
}

int64_t TCellSpill::Mark() {
  FHasLast = false;
  return FWritten;
}

void TCellSpill::Rewind(int64_t position) {
  if (FBroken) Fail("read back");
  if (!FReading) {
    FlushWrites();
    if (!FInMemory && std::fflush(FFile) != 0) Fail("write");
    if (FInMemory) FEnd = FPos;
    FReading = true;
  }
  FHasLast = false;
  if (FInMemory) {
    if (position < 0 || position > static_cast<int64_t>(FEnd)) Fail("read back");
    FPos = static_cast<size_t>(position);
    return;
  }
  if (std::fseek(FFile, position, SEEK_SET) != 0) Fail("read back");
  FPos = FEnd = 0;
}

bool TCellSpill::Fill() {
  if (FInMemory) return false;  // the buffer holds every cell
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
  uint8_t tag;
  if (!Get(&tag, 1)) return false;
  uint64_t v = 0;
  auto field = [&](uint8_t flag, uint32_t& target, uint32_t following) {
    if (tag & flag) {
      if (!GetVarint(v)) Fail("read back");
      target = static_cast<uint32_t>(v);
    } else {
      target = following;
    }
  };
  field(kNewSheet, Sheet, FLastSheet);
  field(kNewRow, Row, FLastRow);
  field(kNewCol, Col, FLastCol + 1);
  IsNumber = (tag & kNumber) != 0;
  if (IsNumber) {
    if (!Get(&Number, sizeof Number)) Fail("read back");
  } else {
    if (!GetVarint(v)) Fail("read back");
    Text.resize(static_cast<size_t>(v));
    if (v > 0 && !Get(Text.data(), Text.size())) Fail("read back");
  }
  FLastSheet = Sheet;
  FLastRow = Row;
  FLastCol = Col;
  FHasLast = true;
  return true;
}

}  // namespace quarlen
