// Bad-row file: lazy creation, raw copies of refused records, removal when unused.
#include "engine/UBadFileCreator.h"

#include <algorithm>
#include <filesystem>

#include "app/UAppSettings.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "engine/UDataReader.h"

namespace quarlen {

TBadRowWriter::TBadRowWriter() {
  // Two runs of one source share its bad-row file; neither waits for the other's.
  FHoldsTarget = false;
  SetEncoding("utf8bom");
  SetDelimiter(",");
  SetQuoteChar('"');
  SetReplaceCRLF(false);
}

void TBadRowWriter::NewRow(int count) {
  TTxtWriter::NewRow();
  auto& values = FRowValues.Items();
  // Only grows: with 10 values held and count 12, the list becomes 12 long, while a list that is
  // already longer keeps its size.
  if (static_cast<int>(values.size()) < count) values.resize(static_cast<size_t>(count));
}

void TBadRowWriter::Write() {
  FLineText.clear();
  for (int i = 0; i < FRowValues.Count(); ++i) {
    if (i > 0) FLineText.append(GetDelimiter());
    AppendQuoted(FLineText, FRowValues[i], GetQuotedBy(), GetReplaceCRLF());
  }
  // Each record ends with CRLF, apart from any line break kept inside a quoted value.
  FLineText.append("\r\n");
  WriteText(FLineText);
}

TBadFileCreator::TBadFileCreator() : Writer(std::make_unique<TBadRowWriter>()) {}

TBadFileCreator::~TBadFileCreator() = default;

// Nothing is created here; the file is opened by the first row written.
void TBadFileCreator::StartCreate(TDataReader* reader) {
  Reader = reader;
  FileName = reader->GetBadFileName();
  Writer->SetHeader(reader->GetHasHeader());
  ColumnCount = reader->GetColumnCount();
  TStringList names;
  for (int32_t i = 0; i < ColumnCount; ++i) names.Add(reader->GetColumnName(i));
  Writer->SetColumnNames(names);
  Writer->SetSourceColumnNames(names);
}

void TBadFileCreator::OpenFile() {
  HasRows = false;
  // Only the file-name part of the reader's bad-file name is kept, so the file lands in the
  // per-user folder and GetFileName then reports that place.
  FileName = GetAppDataFolder("Quarlen") + ExtractFileName(FileName);
  Writer->SetFileName(FileName);
  Writer->BeforeWork();
  Opened = true;
}

// With 10 columns, a record of 12 raw values gives 12 and one of 8 gives 10.
int32_t TBadFileCreator::RawValueCount() { return std::max(ColumnCount, Reader->GetRawValueCount()); }

void TBadFileCreator::WriteCurrentRow() {
  if (!Opened) OpenFile();
  const int32_t count = RawValueCount();
  Writer->NewRow(count);
  for (int32_t i = 0; i < count; ++i) Writer->SetValue(i, Reader->GetValue(i));
  Writer->Write();
  HasRows = true;
}

bool TBadFileCreator::WriteCurrentRowIfReadable() {
  int32_t count = 0;
  try {
    count = RawValueCount();
    // The values are copied before the file is opened, so a read failure leaves no file and no
    // partial row.
    RawValues.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) RawValues[static_cast<size_t>(i)].assign(Reader->GetValue(i));
  } catch (const std::exception&) {
    return false;
  }
  if (!Opened) OpenFile();
  Writer->NewRow(count);
  for (int32_t i = 0; i < count; ++i) Writer->SetValue(i, RawValues[static_cast<size_t>(i)]);
  Writer->Write();
  HasRows = true;
  return true;
}

void TBadFileCreator::Close() {
  if (!Opened) return;
  // Cleared first, so a repeated Close does nothing, even after AfterWork raised.
  Opened = false;
  // Release the file before anything else can fail, so the next item starts clean.
  try {
    Writer->AfterWork();
  } catch (...) {
    Writer->CloseOutput();
    throw;
  }
  if (!HasRows) {
    std::error_code error;
    // The error_code form keeps a failed delete from raising.
    std::filesystem::remove(Writer->GetFullName(), error);
  }
}

}  // namespace quarlen
