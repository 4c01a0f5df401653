// The three compound-document calls of the BIFF readers and writer: read one named stream
// out of a compound document, and write a new compound document holding one named stream,
// into a stream or (all at once, through a temporary file) into a file.
#pragma once

#include <memory>
#include <string>

#include "app/UStreams.h"
#include "spreadsheet/vqmNodePool.h"

namespace quarlen {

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

  // A new compound document in the file holding the whole of `stream` as `streamName`. An
  // existing file raises EStreamError "File \"name\" already exists." unless `overwrite`;
  // otherwise it is replaced only once the new document is complete (a failure leaves it).
  void WriteOLEFile(const std::string& fileName, TStream& stream, bool overwrite,
                    const std::string& streamName);
  // A new compound document from position 0 of `target` (whose old content is dropped).
  void WriteOLEStream(TStream& target, TStream& stream, const std::string& streamName);
};

}  // namespace quarlen
