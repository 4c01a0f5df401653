// Base of the writers that stream text into one file (delimited text, JSON, XML, HTML, SQL):
// the text goes into a temporary file beside the target, which replaces the target (keeping
// one backup of it) only when the output is complete, while a pipe or a device gets the text
// as it comes; the byte-order mark of the encoding, and every text converted from UTF-8 to the
// output encoding on its way into a buffered stream.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UAtomicFileWriter.h"
#include "engine/UFileWriter.h"
#include "text/UEncoding.h"

namespace quarlen {

// A file opened for writing with a buffer of its own, so that a row costs no system call.
// Every failure (cannot create, disk full, file too large) raises EWriteError naming the file;
// the destructor closes without raising, and without writing what is still buffered: an output
// given up takes nothing more.
class TFileOutputStream {
 public:
  // Creates (or truncates) the file.
  explicit TFileOutputStream(const std::string& fileName);
  // Takes over an open C stream; failures name `shownName` (the file the user knows, when the
  // stream writes its temporary stand-in). A full pipe makes a write wait as `waitForRoom` says.
  TFileOutputStream(std::FILE* file, const std::string& shownName, TRoomWait waitForRoom = nullptr);
  ~TFileOutputStream();
  TFileOutputStream(const TFileOutputStream&) = delete;
  TFileOutputStream& operator=(const TFileOutputStream&) = delete;

  void Write(std::string_view bytes);
  // The bytes written so far end a record: DeliveredRecords counts it once the system has
  // taken them all.
  void EndRecord();
  int64_t DeliveredRecords() const { return FDeliveredRecords; }
  void Flush();
  // Flushes and closes; raises when anything could not be written.
  void Close();
  const std::string& FileName() const { return FFileName; }

 private:
  [[noreturn]] void Fail(const char* action, int error);
  void WriteThrough(std::string_view bytes, bool& written, int& error);

  std::string FFileName;
  std::string FShownName;
  std::FILE* FFile = nullptr;
  std::string FBuffer;
  TRoomWait FWaitForRoom;
  int64_t FHanded = 0, FTaken = 0;  // bytes given to Write, and those the system took
  std::vector<int64_t> FRecordEnds;  // where records end past FTaken, in order
  size_t FFirstEnd = 0;              // the first of them not yet taken
  int64_t FDeliveredRecords = 0;
  // A pipe: the ends of the records counted that its reader may not have read yet (those within
  // its capacity of FTaken). A reader that closed the pipe did not get what it left there.
  int64_t FPipeCapacity = 0;
  std::deque<int64_t> FUnreadEnds;
  void CountTaken(int64_t end);
  void UncountUnread();
};

class TFlatFileWriter : public TFileWriter {
 public:
  TFlatFileWriter() = default;
  ~TFlatFileWriter() override;

  // Folders; the hold on the target (a run writing it makes this one wait); a new temporary
  // file beside the target; the byte-order mark. The target itself is not touched before
  // AfterWork, unless it is a pipe or a device.
  void Open();
  // EF BB BF for "utf8bom", FF FE for "ucs2le", FE FF for "ucs2be", nothing otherwise.
  void WriteBOM();
  // Converts the UTF-8 text to the output encoding and appends it; line ends are the caller's.
  void WriteText(std::string_view text);
  bool IsOpen() const { return FStream != nullptr; }

  // Flush and close the stream, then put the file in the target's place: the existing target
  // becomes its ".bak" (one backup) at that moment. A write failure raises and leaves the
  // target as it was (never a silently cut file).
  void AfterWork() override;
  // Drops an output that AfterWork did not finish: the temporary file goes, the target stays
  // as it was (a pipe or a device keeps what it got).
  void CloseOutput() override;
  bool IsStreamTarget() const override { return FStreamTarget; }
  void RecordWritten() override {
    if (FStreamTarget && FStream) FStream->EndRecord();
  }
  int64_t DeliveredRecords() const override { return FStream ? FStream->DeliveredRecords() : FDeliveredRecords; }
  // Characters the output encoding cannot hold are written as "?"; this reports how many, and
  // the record and column of the first. So are the values a column without a name held in
  // a target that leaves such a column out, and an output encoding known in no form (the
  // file is then written in UTF-8).
  TStringList TakeNotes() override;

 protected:
  // For the targets that name every value by its column (SQL, JSON, XML), which leave a
  // column without a name out: `names` are the output columns, set whenever they change.
  void LeaveOutUnnamedColumns(const TStringList& names);
  // Per written row: counts a value that is not empty under a column left out.
  void NoteUnnamedValues() {
    for (int column : FUnnamedColumns)
      if (column < FRowValues.Count() && !FRowValues[column].empty()) NoteUnnamedValue(column);
  }

  std::string FLineText;  // the line a concrete writer builds before WriteText
  std::unique_ptr<TFileOutputStream> FStream;

 private:
  void NoteReplacements();
  std::string FirstLossColumn();
  void NoteUnnamedValue(int column);

  std::unique_ptr<TAtomicFileWriter> FReplacement;  // the temporary file until AfterWork
  bool FStreamTarget = false;
  int64_t FDeliveredRecords = 0;  // of the stream, once it is let go
  std::string FEncodingCode;  // normalized at Open
  std::unique_ptr<TTextEncoder> FEncoder;  // none for UTF-8 output
  std::string FConverted;     // reused conversion buffer
  int64_t FReplacementsSeen = 0;  // of FEncoder, when the last row was written
  bool FUnknownEncoding = false;  // FEncoding is known in no form: written as UTF-8
  int64_t FLostCharacters = 0;    // since the last TakeNotes
  std::string FFirstLoss;         // where the first of them was
  std::vector<int> FUnnamedColumns;  // the output columns without a name
  int64_t FUnnamedValues = 0;        // left out since the last TakeNotes
  std::string FFirstUnnamedValue;    // where the first of them was
};

}  // namespace quarlen
