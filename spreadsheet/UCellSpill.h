// Cells kept in the order they come, so that the Excel source and target need not hold a sheet
// in memory: each cell is its sheet, row, column and a text or a number. A cell in the row of
// the one before takes three bytes plus its text. The first cells stay in memory; past a bound
// they all go to a temporary file, so memory stays flat however many there are.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/vqmNodePool.h"

namespace quarlen {

class TCellSpill {
 public:
  // Bytes of encoded cells kept in memory before the file takes them: a sheet of a million
  // short cells fits, and a reader's peak memory stays small beyond it.
  static constexpr size_t kMemoryBound = 16 * 1024 * 1024;

  // Creates the temporary file (removed when the object goes); `what` names the data in
  // messages. Raises EInOutError when no temporary file can be made.
  explicit TCellSpill(std::string what, size_t memoryBound = kMemoryBound);
  ~TCellSpill();
  TCellSpill(const TCellSpill&) = delete;
  TCellSpill& operator=(const TCellSpill&) = delete;

  // --- writing ---
  void AddText(uint32_t sheet, uint32_t row, uint32_t col, std::string_view text) {
    // The cell after the one before, in its row, with a text under 128 bytes and room for it
    // (nearly every cell): a tag of 0, the length in one byte, the text.
    const size_t size = 2 + text.size();
    if (FHasLast && col == FLastCol + 1 && row == FLastRow && sheet == FLastSheet && text.size() < 128 &&
        HasRoom(size) && !FBroken) {
      FBuffer[FPos] = 0;
      FBuffer[FPos + 1] = static_cast<char>(text.size());
      if (!text.empty()) std::memcpy(FBuffer + FPos + 2, text.data(), text.size());
      FPos += size;
      FWritten += static_cast<int64_t>(size);
      FLastCol = col;
      return;
    }
    Add(sheet, row, col, text, nullptr);
  }
  void AddNumber(uint32_t sheet, uint32_t row, uint32_t col, double value) { Add(sheet, row, col, {}, &value); }
  // The place of the next cell added, from which Rewind can read again.
  int64_t Mark();
  // Whether the cells went to the file (else they are all still in memory).
  bool InFile() const { return !FInMemory; }

  // --- reading, once the writing is done ---
  // Reads on from a place given by Mark (0 is the first cell).
  void Rewind(int64_t position = 0);
  // The next cell into the fields below; false at the end. Text stays valid until the next
  // Next or Rewind, or as long as the object where TextStays says so.
  bool Next();
  bool TextStays() const { return FInMemory && (Text.empty() || Text.data() != FText.data()); }
  uint32_t Sheet = 0, Row = 0, Col = 0;
  bool IsNumber = false;
  double Number = 0;
  std::string_view Text;

 private:
  void Add(uint32_t sheet, uint32_t row, uint32_t col, std::string_view text, const double* number);
  // Whether `size` more bytes fit in the block or buffer being written, the memory bound kept.
  bool HasRoom(size_t size) const {
    return FPos + size <= FCapacity && (!FInMemory || static_cast<size_t>(FWritten) + size <= FMemoryBound);
  }
  void Put(const void* data, size_t size);
  void FlushWrites();
  // The bytes of block i that hold cells.
  size_t BlockUsed(size_t i) const;
  // Moves the cells held in memory to the file, which takes every later one.
  void GoToFile();
  bool Get(void* data, size_t size);
  bool GetVarint(uint64_t& value);
  bool Fill();
  // Raises; after a failed write the file is broken, so every later use raises too.
  [[noreturn]] void Fail(const char* action);

  std::string FWhat;
  std::string FText;  // a text that is not in one piece in the buffer
  std::FILE* FFile = nullptr;
  size_t FMemoryBound;
  // While FInMemory every cell is in FBlocks (all full but the last), and FBuffer is the block
  // being written or read; else FBuffer is FFileBuffer, through which the file is written and read.
  bool FInMemory = true;
  std::vector<TsByteBuffer> FBlocks;
  TsByteBuffer FNextBlock;  // mapped ahead, so that writing never waits for fresh memory
  size_t FBlock = 0;  // reading: the index of FBuffer in FBlocks
  std::vector<char> FFileBuffer;
  char* FBuffer = nullptr;
  size_t FCapacity = 0;
  size_t FPos = 0, FEnd = 0;  // writing: FPos is the end; reading: the unread bytes of FBuffer
  int64_t FWritten = 0;       // bytes handed to the file, the buffer's included
  bool FReading = false;
  bool FBroken = false;
  // The cell before, which the next one is written against; none after Mark and Rewind.
  bool FHasLast = false;
  uint32_t FLastSheet = 0, FLastRow = 0, FLastCol = 0;
};

}  // namespace quarlen
