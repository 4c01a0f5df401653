// See olestorage.h.
#include "spreadsheet/biff/olestorage.h"

#include <filesystem>
#include <system_error>

#include "app/UAtomicFileWriter.h"
#include "spreadsheet/biff/uvirtuallayer_ole.h"
#include "spreadsheet/biff/uvirtuallayer_stream.h"

namespace quarlen {

void TOLEStorage::ReadOLEStream(TStream& source, const std::string& streamName,
                                TMemoryStream& memory) {
  // Clearing first means a reused memory stream ends up holding only this stream's bytes.
  memory.Clear();
  TVirtualLayer_OLE layer(source);
  layer.Initialize();
  // The leading "/" names the stream at the compound document's root; a missing stream or a source
  // that is no compound document raises EStreamError here.
  auto stream = layer.CreateStream("/" + streamName, fmVLRead);
  // The size has been checked against the stream's chain when it was opened, so this
  // allocates no more than the file holds.
  int64_t size = stream->Size();
  memory.SetSize(static_cast<size_t>(size));
  stream->SetPosition(0);
  stream->ReadBuffer(memory.Memory(), static_cast<size_t>(size));
  // Rewound so that the caller reads the stream's content from its start.
  memory.SetPosition(0);
  stream->Close();
  layer.Close();
}

std::unique_ptr<TMemoryStream> TOLEStorage::ReadOLEStream(TStream& source,
                                                         const std::string& streamName) {
  auto memory = std::make_unique<TMemoryStream>();
  // Delegating keeps one read path for both overloads.
  ReadOLEStream(source, streamName, *memory);
  return memory;
}

TsByteBuffer TOLEStorage::ReadOLEStreamBytes(TStream& source, const std::string& streamName) {
  TVirtualLayer_OLE layer(source);
  layer.Initialize();
  auto stream = layer.CreateStream("/" + streamName, fmVLRead);
  // The size has been checked against the stream's chain when it was opened.
  TsByteBuffer bytes(static_cast<size_t>(stream->Size()), true);
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.Data(), bytes.Size());
  stream->Close();
  layer.Close();
  return bytes;
}

void TOLEStorage::WriteOLEFile(const std::string& fileName, TStream& stream, bool overwrite,
                               const std::string& streamName) {
  std::error_code ec;
  // symlink_status counts a dangling link as an existing file; with the error code, a path whose
  // status cannot be read counts as absent.
  if (std::filesystem::exists(std::filesystem::symlink_status(fileName, ec)) && !overwrite)
    throw EStreamError("File \"" + fileName + "\" already exists.");
  // The document is built in the writer's temporary stream and replaces the file only at Commit,
  // so a throw before Commit leaves the old file in place.
  TAtomicFileWriter file(fileName);
  WriteOLEStream(file.Stream(), stream, streamName);
  file.Commit();
}

void TOLEStorage::WriteOLEStream(TStream& target, TStream& stream, const std::string& streamName) {
  // Truncating drops old bytes that a shorter new document would otherwise leave behind its end.
  if (target.Size() > 0) target.SetSize(0);
  target.SetPosition(0);
  TVirtualLayer_OLE layer(target);
  layer.Format();
  auto out = layer.CreateStream("/" + streamName, fmVLCreate);
  // The whole source is copied from position 0, wherever the caller left its position.
  stream.SetPosition(0);
  out->CopyFrom(stream, stream.Size());
  out->Close();
  layer.Close();
}

}  // namespace quarlen
