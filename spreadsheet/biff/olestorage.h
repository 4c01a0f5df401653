// The three compound-document calls of the BIFF readers and writer: read one named stream
// out of a compound document, and write a new compound document holding one named stream,
// into a stream or (all at once, through a temporary file) into a file.
#pragma once

#include <memory>
#include <string>

#include "app/UStreams.h"
#include "spreadsheet/vqmNodePool.h"

namespace quarlen {

// A named stream of a compound-document file for reading. A stream whose sectors follow one
// another in the file is used in place, through a read-only mapping of the file, which saves
// copying it (and the memory of a copy); any other is read into memory. Raises as
// TOLEStorage::ReadOLEStreamBytes does.
class TOLEFileStream {
 public:
  TOLEFileStream(const std::string& fileName, const std::string& streamName);
  ~TOLEFileStream();
  TOLEFileStream(const TOLEFileStream&) = delete;
  TOLEFileStream& operator=(const TOLEFileStream&) = delete;
  const uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }
  bool Mapped() const { return FMap != nullptr; }

 private:
  void* FMap = nullptr;
  size_t FMapSize = 0;
  TsByteBuffer FBytes;
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
};

class TOLEStorage {
 public:
  // The named stream of the compound document in `source`, into `memory` (cleared first).
  // EStreamError "Unable to open /" + name when there is no such stream (also when the source
  // is no compound document); "Damaged stream" when its chains are damaged.
  void ReadOLEStream(TStream& source, const std::string& streamName, TMemoryStream& memory);
  // The same into a new memory stream.
  std::unique_ptr<TMemoryStream> ReadOLEStream(TStream& source, const std::string& streamName);
  // The same into a buffer of the stream's size (a big block for a large stream, not cleared
  // before the stream's bytes are read into it).
  TsByteBuffer ReadOLEStreamBytes(TStream& source, const std::string& streamName);
  // The named stream's offset and size in `source` when its sectors follow one another there,
  // so that its bytes can be used in place; false for any other stream (ReadOLEStreamBytes
  // then reads it, and says what is wrong with it).
  bool FindContiguousStream(TStream& source, const std::string& streamName, uint64_t& offset, uint64_t& size);

  // A new compound document in the file holding the whole of `stream` as `streamName`. An
  // existing file raises EStreamError "File \"name\" already exists." unless `overwrite`;
  // otherwise it is replaced only once the new document is complete (a failure leaves it).
  void WriteOLEFile(const std::string& fileName, TStream& stream, bool overwrite,
                    const std::string& streamName);
  // A new compound document from position 0 of `target` (whose old content is dropped).
  void WriteOLEStream(TStream& target, TStream& stream, const std::string& streamName);
};

}  // namespace quarlen
