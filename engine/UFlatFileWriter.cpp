// Text-stream target files: written beside the target and put in its place when complete,
// backup of the replaced file, byte-order mark, output encoding and a buffered stream that
// reports every write failure.
#include "engine/UFlatFileWriter.h"

#include <cerrno>
#include <cstdint>

#include "app/UExceptions.h"
#include "app/UFileSystem.h"
#include "app/URtl.h"
#include "text/UEncoding.h"

namespace quarlen {

namespace {

constexpr size_t kStreamBufferSize = 1 << 16;

}  // namespace

// ---------------------------------------------------------------- TFileOutputStream

TFileOutputStream::TFileOutputStream(const std::string& fileName) : FFileName(fileName), FShownName(fileName) {
  FFile = std::fopen(fileName.c_str(), "wb");
  if (!FFile) Fail("create", errno);
  // Our own buffer decides when bytes reach the system; the C stream only passes them on.
  std::setvbuf(FFile, nullptr, _IONBF, 0);
  FBuffer.reserve(kStreamBufferSize);
}

TFileOutputStream::TFileOutputStream(std::FILE* file, const std::string& shownName, TRoomWait waitForRoom)
    : FFileName(shownName), FShownName(shownName), FFile(file), FWaitForRoom(std::move(waitForRoom)) {
  std::setvbuf(FFile, nullptr, _IONBF, 0);
  FBuffer.reserve(kStreamBufferSize);
  FPipeCapacity = PipeCapacity(FFile);
}

TFileOutputStream::~TFileOutputStream() {
  if (FFile) std::fclose(FFile);
}

void TFileOutputStream::Fail(const char* action, int error) {
  throw EWriteError(std::string("Can not ") + action + " file: " + FShownName + " (" + WriteFailureText(error) + ")");
}

void TFileOutputStream::Write(std::string_view bytes) {
  if (!FFile) throw EInOutError("File is not open: " + FShownName);
  FHanded += static_cast<int64_t>(bytes.size());
  if (FBuffer.size() + bytes.size() > kStreamBufferSize) {
    Flush();
    if (bytes.size() >= kStreamBufferSize) {
      int error = 0;
      bool written = false;
      WriteThrough(bytes, written, error);
      if (!written) Fail("write", error);
      return;
    }
  }
  FBuffer.append(bytes);
}

void TFileOutputStream::EndRecord() {
  if (FHanded <= FTaken) CountTaken(FHanded);
  else FRecordEnds.push_back(FHanded);
}

void TFileOutputStream::CountTaken(int64_t end) {
  ++FDeliveredRecords;
  if (FPipeCapacity == 0) return;
  FUnreadEnds.push_back(end);
  while (!FUnreadEnds.empty() && FUnreadEnds.front() <= FTaken - FPipeCapacity) FUnreadEnds.pop_front();
}

// The pipe's reader closed it: the records still in the pipe never reached it.
void TFileOutputStream::UncountUnread() {
  const int64_t read = FTaken - UnreadInPipe(FFile);
  while (!FUnreadEnds.empty() && FUnreadEnds.back() > read) {
    FUnreadEnds.pop_back();
    --FDeliveredRecords;
  }
}

// Writes past the buffer, counting what the system took, also when a stop ends a wait for room.
void TFileOutputStream::WriteThrough(std::string_view bytes, bool& written, int& error) {
  size_t taken = 0;
  auto count = [&] {
    FTaken += static_cast<int64_t>(taken);
    while (FFirstEnd < FRecordEnds.size() && FRecordEnds[FFirstEnd] <= FTaken) CountTaken(FRecordEnds[FFirstEnd++]);
    if (FFirstEnd == FRecordEnds.size()) {
      FRecordEnds.clear();
      FFirstEnd = 0;
    }
  };
  try {
    written = WriteAllTo(FFile, bytes, error, FWaitForRoom, &taken);
  } catch (...) {
    count();
    throw;
  }
  count();
  if (!written && error == EPIPE && FPipeCapacity > 0) UncountUnread();
}

void TFileOutputStream::Flush() {
  if (!FFile || FBuffer.empty()) return;
  int error = 0;
  bool written = false;
  try {
    WriteThrough(FBuffer, written, error);
  } catch (...) {
    FBuffer.clear();  // a stop while a pipe was full: the output is given up
    throw;
  }
  FBuffer.clear();  // written, or the file is broken anyway: the same bytes are not tried again
  if (!written) Fail("write", error);
}

void TFileOutputStream::Close() {
  if (!FFile) return;
  std::FILE* file = FFile;
  try {
    Flush();
  } catch (...) {
    FFile = nullptr;
    std::fclose(file);
    throw;
  }
  FFile = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) Fail("close", errno ? errno : EIO);
}

// ---------------------------------------------------------------- TFlatFileWriter

TFlatFileWriter::~TFlatFileWriter() { CloseOutput(); }

void TFlatFileWriter::Open() {
  FStream.reset();
  FEncodingCode = NormalizeEncodingName(FEncoding);
  FEncoder.reset();
  FReplacementsSeen = 0;
  RecordIndex = -1;
  // The encoder takes the name as the session wrote it: iconv may know it only so.
  FUnknownEncoding = !IsKnownEncoding(FEncoding);
  if (!FEncodingCode.empty() && FEncodingCode != "utf8" && FEncodingCode != "utf8bom" && !FUnknownEncoding) {
    FEncoder = std::make_unique<TTextEncoder>(FEncoding);
  }
  FReplacement.reset();
  FDeliveredRecords = 0;
  ForceFileFolder();
  LockTarget();
  FReplacement = std::make_unique<TAtomicFileWriter>(FFullName, TAtomicFileWriter::swDirect);
  if (!FHoldsTarget) FReplacement->SetSideFile();
  FStreamTarget = FReplacement->IsStreamTarget();
  FStream = std::make_unique<TFileOutputStream>(FReplacement->NewOutput(), FFullName, FReplacement->RoomWait());
  WriteBOM();
}

void TFlatFileWriter::WriteBOM() {
  if (!FStream) throw EInOutError("File is not open: " + FFullName);
  if (FUnknownEncoding) return;
  const std::string mark = EncodingByteOrderMark(FEncodingCode);
  if (!mark.empty()) FStream->Write(mark);
}

void TFlatFileWriter::WriteText(std::string_view text) {
  if (!FStream) throw EInOutError("File is not open: " + FFullName);
  if (!FEncoder) {
    FStream->Write(text);
    return;
  }
  FConverted.clear();
  FEncoder->Encode(text, FConverted);
  if (FEncoder->Replacements() != FReplacementsSeen) NoteReplacements();
  FStream->Write(FConverted);
}

void TFlatFileWriter::NoteReplacements() {
  FLostCharacters += FEncoder->Replacements() - FReplacementsSeen;
  FReplacementsSeen = FEncoder->Replacements();
  if (!FFirstLoss.empty()) return;
  std::string column = FirstLossColumn();
  FFirstLoss = RecordIndex < 0 ? "before the first record" : "at record index " + IntToStr(RecordIndex);
  if (!column.empty()) FFirstLoss += ", " + column;
}

// Which value of the row (or, before the first record, which column name) lost a character:
// each is encoded alone once, only for the first loss of a run.
std::string TFlatFileWriter::FirstLossColumn() {
  TTextEncoder probe(FEncoding);
  std::string scratch;
  const TStringList& values = RecordIndex < 0 ? FColumnNames : FRowValues;
  for (int i = 0; i < values.Count(); ++i) {
    int64_t before = probe.Replacements();
    scratch.clear();
    probe.Encode(values[i], scratch);
    if (probe.Replacements() == before) continue;
    std::string name = i < FColumnNames.Count() ? FColumnNames[i] : std::string();
    return "column " + IntToStr(i) + " [" + name + "]";
  }
  return std::string();
}

void TFlatFileWriter::LeaveOutUnnamedColumns(const TStringList& names) {
  FUnnamedColumns.clear();
  for (int i = 0; i < names.Count(); ++i)
    if (names[i].empty()) FUnnamedColumns.push_back(i);
}

void TFlatFileWriter::NoteUnnamedValue(int column) {
  if (FUnnamedValues++ == 0) FFirstUnnamedValue = "at record index " + IntToStr(RecordIndex) + ", column " + IntToStr(column);
}

TStringList TFlatFileWriter::TakeNotes() {
  TStringList warnings;
  if (FUnknownEncoding) {
    warnings.Add("Warning: the encoding " + FEncoding + " is not known, so " + FFullName + " was written in UTF-8.");
    FUnknownEncoding = false;
  }
  if (FLostCharacters > 0) {
    warnings.Add("Warning: " + IntToStr(FLostCharacters) + " character(s) can not be written in the encoding " +
                       FEncoding + " and were written as \"?\"; the first " + FFirstLoss + ".");
  }
  if (FUnnamedValues > 0) {
    warnings.Add("Warning: " + IntToStr(FUnnamedValues) + " value(s) under a column without a name were left out of " +
                 FFullName + ", which names every value by its column; the first " + FFirstUnnamedValue + ".");
  }
  FLostCharacters = 0;
  FFirstLoss.clear();
  FUnnamedValues = 0;
  FFirstUnnamedValue.clear();
  return warnings;
}

void TFlatFileWriter::AfterWork() {
  if (!FStream) return;
  std::unique_ptr<TFileOutputStream> stream = std::move(FStream);
  std::unique_ptr<TAtomicFileWriter> replacement = std::move(FReplacement);
  try {
    stream->Close();  // on failure the replacement removes the temporary file
  } catch (...) {
    FDeliveredRecords = stream->DeliveredRecords();
    throw;
  }
  FDeliveredRecords = stream->DeliveredRecords();
  replacement->Commit(true);
  KeepMadeFolders();
  UnlockTarget();
}

void TFlatFileWriter::CloseOutput() {
  if (FStream) FDeliveredRecords = FStream->DeliveredRecords();
  FStream.reset();  // closed before its file is removed
  FReplacement.reset();
  UnlockTarget();
  RemoveMadeFolders();
}

}  // namespace quarlen
