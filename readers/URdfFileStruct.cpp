// RDF file structure and its cache.
#include "readers/URdfFileStruct.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "readers/UNqLoader.h"
#include "readers/UNtLoader.h"
#include "readers/URdfTerms.h"
#include "readers/UTurtleLoader.h"
#include "readers/UXmlLoader.h"
#include "readers/UJsonLdLoader.h"
#include "text/UEncoding.h"
#include "text/ULineCount.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

void LogFileInfoOnce(const std::string& fileName) {
  // Keyed by file name: name, size and line count are logged only while TDebugHelper holds no info
  // under that key, and the key is added afterwards.
  const std::string key = "RdfFileStruct:" + fileName;
  if (TDebugHelper::HasInfo(key)) return;
  LogDebug(fileName);
  LogDebug(GetFileSizeText(fileName));
  LogDebug(IntToStr(TFileLineCountCache::GetLineCount(fileName).LineCount) + " lines");
  TDebugHelper::AddInfo(key);
}

}  // namespace

TRdfFileStruct::TRdfFileStruct() {
  // Both views point at the same lists and table, so switching views works on one set of columns,
  // preview rows and triples; S-P-O is current at first.
  for (TRdfDataModeStrategy* view : {static_cast<TRdfDataModeStrategy*>(&FSpoStrategy),
                                     static_cast<TRdfDataModeStrategy*>(&FRelationalStrategy)}) {
    view->ClassTypes = &FClassTypes;
    view->Columns = &FColumns;
    view->PreviewRows = &FPreviewRows;
    view->Table = &FTable;
  }
  FCurrent = &FSpoStrategy;
}

TRdfFileStruct::~TRdfFileStruct() {
  FSpoStrategy.CloseQuery();
  // The relational close runs SQL to drop t_group and may throw; the throw is kept inside the
  // destructor.
  try {
    FRelationalStrategy.CloseQuery();
  } catch (...) {
  }
}

void TRdfFileStruct::CreateLoader(bool whole) {
  // The old loader is dropped and the shared lists emptied before the new one fills them; an
  // unknown format throws after this, leaving FLoader null.
  FLoader.reset();
  FTable.Clear();
  FPrefixes.Clear();
  FClassTypes.Clear();
  if (FFormat == "turtle" || FFormat == "n3")
    FLoader = std::make_unique<TTurtleLoader>(FFileName);
  else if (FFormat == "ntriples")
    FLoader = std::make_unique<TNtLoader>(FFileName);
  else if (FFormat == "nquads")
    FLoader = std::make_unique<TNqLoader>(FFileName);
  else if (FFormat == "xml")
    FLoader = std::make_unique<TXmlLoader>(FFileName);
  else if (FFormat == "jsonld")
    FLoader = std::make_unique<TJsonLdLoader>(FFileName, DetectFileEncoding(FFileName));
  else
    throw Exception("Not supported RDF format");
  FLoader->Prefixes = &FPrefixes;
  FLoader->ClassTypes = &FClassTypes;
  FLoader->Table = &FTable;
  FLoader->WholeFile = whole;
  FWholeFile = whole;
  // Parses the whole file or only its first chunk, as WholeFile says.
  FLoader->LoadFirst();
}

void TRdfFileStruct::LoadFromFile(const std::string& fileName) {
  FFileName = fileName;
  LogFileInfoOnce(fileName);
  std::error_code ec;
  auto size = std::filesystem::file_size(fileName, ec);
  // A size that cannot be read counts as small; 20971520 bytes still loads whole, one byte more
  // loads in chunks.
  FSmallFile = ec || size <= static_cast<uintmax_t>(WholeFileLimit);
  FFormat = DetectRdfFormat(fileName);
  CreateLoader(FSmallFile);
}

void TRdfFileStruct::SetDataMode(const std::string& mode) {
  // The mode is checked before anything is closed, so a bad value leaves the current view as it
  // was.
  if (mode != "S-P-O" && mode != "Relational")
    throw Exception("Unknown RDF data mode \"" + mode + "\": the setting RdfDataMode must be \"S-P-O\" or \"Relational\".");
  CloseQuery();
  FDataMode = mode;
  if (mode == "S-P-O") {
    FCurrent = &FSpoStrategy;
    FSpoStrategy.Format = FFormat;
    FSpoStrategy.InitColumns();
    FColumnCaptions.Assign(FColumns);
    return;
  }
  // Rows per subject need every triple of the file at once.
  if (!FWholeFile) {
    LogDebug("TRdfFileStruct.SetDataMode loading the whole file " + FFileName);
    // Relational columns are not built here: SetClassType builds them from the reloaded table, so
    // it belongs after this call.
    CreateLoader(true);
  }
  FCurrent = &FRelationalStrategy;
  FRelationalStrategy.Format = FFormat;
}

void TRdfFileStruct::SetClassType(const std::string& classType) {
  FClassType = classType;
  FRelationalStrategy.ClassType = classType;
  FRelationalStrategy.Format = FFormat;
  FRelationalStrategy.InitColumns();
  RebuildColumnCaptions();
}

void TRdfFileStruct::RebuildColumnCaptions() {
  FColumnCaptions.Clear();
  for (const std::string& column : FColumns) {
    if (FFormat == "turtle" || FFormat == "n3") {
      std::string caption = column;
      for (int i = 0; i < FPrefixes.Count(); ++i) {
        std::string iri = FPrefixes.ValueFromIndex(i);
        // An empty IRI would match every column at position 0, so it is skipped.
        size_t at = iri.empty() ? std::string::npos : column.find(iri);
        if (at == std::string::npos) continue;
        caption = FPrefixes.Names(i) + ":" + column.substr(at + iri.size());
        break;
      }
      FColumnCaptions.Add(caption);
    } else {
      std::string caption = GetRdfLocalName(column);
      // Other formats use the local name; a caption already present gets "_1" appended.
      if (std::find(FColumnCaptions.begin(), FColumnCaptions.end(), caption) != FColumnCaptions.end()) caption += "_1";
      FColumnCaptions.Add(caption);
    }
  }
}

int64_t TRdfFileStruct::GetRecordCount() {
  // While streaming, the table holds one chunk, so the loader's estimate stands for the count.
  if (IsStreaming()) return FLoader->EstimatedCount;
  return Current().GetRecordCount();
}

void TRdfFileStruct::LoadPreviewRows(int count) { Current().LoadPreviewRows(count); }

void TRdfFileStruct::OpenQuery() {
  Current().OpenQuery();
  // The first Step puts the cursor on row 0; FHasRow is false for an empty result.
  FHasRow = Current().Query()->Step();
}

void TRdfFileStruct::CloseQuery() {
  FHasRow = false;
  FSpoStrategy.CloseQuery();
  FRelationalStrategy.CloseQuery();
}

void TRdfFileStruct::GotoIndex(int64_t index) {
  if (IsStreaming()) {
    // Chunks only move forward, so a streamed file restarts at its first chunk before stepping.
    CloseQuery();
    FLoader->Restart();
  }
  OpenQuery();
  // Steps index times: index 3 leaves the cursor on row 3, and the loop stops early at the end.
  for (int64_t i = 0; i < index && HasNext(); ++i) Next();
}

bool TRdfFileStruct::HasNext() {
  if (FHasRow) return true;
  // A wholly loaded table has no further chunk, so a used-up query ends the rows.
  if (!Current().Query() || !IsStreaming()) return false;
  // The chunk is used up: the next one, skipping chunks that gave no rows.
  while (FLoader->HasMore()) {
    CloseQuery();
    FLoader->LoadNext();
    OpenQuery();
    if (FHasRow) return true;
  }
  return false;
}

void TRdfFileStruct::Next() {
  if (!HasNext()) return;
  FHasRow = Current().Query()->Step();
}

void TRdfFileStruct::ReadRowValues(std::vector<std::string>& values) {
  TRdfQuery* query = Current().Query();
  if (!query || !FHasRow) {
    // With no row the vector keeps its size, but every value is emptied.
    for (std::string& value : values) value.clear();
    return;
  }
  values.resize(static_cast<size_t>(query->ColumnCount()));
  for (int i = 0; i < query->ColumnCount(); ++i) values[static_cast<size_t>(i)].assign(query->Column(i));
}

namespace {

struct TCacheEntry {
  std::string Name;
  std::string Stamp;
  std::shared_ptr<TRdfFileStruct> Struct;
};

std::vector<TCacheEntry>& Entries() {
  static std::vector<TCacheEntry> entries;
  return entries;
}

std::string StampOf(const std::string& fileName) {
  std::error_code ec;
  auto time = std::filesystem::last_write_time(fileName, ec);
  // The same error code is reused; when the size cannot be read, 0 stands for it.
  auto size = std::filesystem::file_size(fileName, ec);
  return IntToStr(static_cast<int64_t>(time.time_since_epoch().count())) + "/" +
         IntToStr(static_cast<int64_t>(ec ? 0 : size));
}

}  // namespace

std::shared_ptr<TRdfFileStruct> TRdfFileStructCache::GetFileStruct(const std::string& fileName) {
  std::string stamp = StampOf(fileName);
  auto& entries = Entries();
  for (TCacheEntry& entry : entries) {
    if (entry.Name != fileName) continue;  // "A.ttl" is another file than "a.ttl"
    // A changed stamp replaces the entry in place; the old structure stays alive for callers still
    // holding it.
    if (entry.Stamp == stamp) return entry.Struct;
    auto fresh = std::make_shared<TRdfFileStruct>();
    // If loading throws, the entry keeps its old structure and stamp.
    fresh->LoadFromFile(fileName);
    entry.Struct = fresh;
    entry.Stamp = stamp;
    return fresh;
  }
  auto fresh = std::make_shared<TRdfFileStruct>();
  fresh->LoadFromFile(fileName);
  // At 21 entries the earliest added is dropped; a hit does not move an entry, so eviction is
  // first in, first out.
  if (static_cast<int>(entries.size()) >= MaxEntries) entries.erase(entries.begin());
  entries.push_back({fileName, stamp, fresh});
  return fresh;
}

void TRdfFileStructCache::Clear() { Entries().clear(); }

int TRdfFileStructCache::Count() { return static_cast<int>(Entries().size()); }

}  // namespace quarlen
