// The JSON reader.
//
// Paths: a value-node path is steps separated by "|"; "{}" and "[]" stand for the document,
// any other step is a member path (names separated by "/", a leading "/" from the root)
// followed by "^n" array indexes; "[]^n" is item n of the document (its object n when the
// file holds several objects, else element n of a top-level array). Columns are named by the member names from the record down,
// joined by "/"; arrays add no level, members do, and "Sublevel" is how many levels spread.
#include "readers/UJsonReader.h"

#include <algorithm>
#include <cstring>

#include "app/ULog.h"
#include "app/URtl.h"
#include "readers/UJsonNodeCache.h"
#include "text/UDataStructUtil.h"
#include "text/UEncoding.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

constexpr int ColumnScanObjects = 50;     // objects of a multi-object file scanned for columns
constexpr int ColumnScanElements = 1000;  // elements of an array of records scanned for columns
constexpr int FlatArrayElements = 20;     // elements of an array of objects spread flat

char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Equal bytes; most names differ in length or first byte, and short ones need no call.
inline bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() <= 16) {
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool FirstIsObject(const TJsonNode* node) {
  return node->Kind() == nkArray && node->Count() > 0 && node->At(0)->Kind() == nkObject;
}

// Elements a Record On level steps over: an array's, at least one; anything else is one.
int LevelCount(const TJsonNodeFetchInfo& info) {
  if (info.Node && info.Node->Kind() == nkArray && info.Node->Count() > 0) return info.Node->Count();
  return 1;
}

// The element a Record On level points at: for an array its element, else the node itself.
const TJsonNode* LevelElement(const TJsonNodeFetchInfo& info) {
  if (!info.Node) return nullptr;
  if (info.Node->Kind() != nkArray) return info.Node;
  return info.Index < info.Node->Count() ? info.Node->At(info.Index) : nullptr;
}

}  // namespace

size_t TJsonReader::TCaseHash::operator()(std::string_view text) const {
  size_t hash = 14695981039346656037ull;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(AsciiLowerChar(c))) * 1099511628211ull;
  return hash;
}

bool TJsonReader::TCaseEqual::operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }

// The values of one record by column: a view into the tree, or into the column's own buffer
// when the text had to be decoded or rendered. Clearing is one increment.
struct TJsonReader::TSlots {
  std::vector<std::string_view> Views;
  std::vector<std::string> Buffers;
  std::vector<uint32_t> Marks;
  uint32_t Mark = 1;
  // The names stored in the last record, in order, with their columns: records of one shape
  // find their columns by one comparison each instead of a look-up.
  struct TSeen {
    std::string Name;
    int Column;
  };
  std::vector<TSeen> Seen;
  size_t Stored = 0;

  void Resize(size_t count) {
    Views.assign(count, {});
    Buffers.resize(count);
    Marks.assign(count, 0);
    Mark = 1;
    Seen.clear();
    Stored = 0;
  }
  void Clear() {
    Stored = 0;
    if (++Mark == 0) {
      std::fill(Marks.begin(), Marks.end(), 0);
      Mark = 1;
    }
  }
  bool Has(int column) const { return Marks[static_cast<size_t>(column)] == Mark; }
};

TJsonReader::TJsonReader()
    : FRecordValues(std::make_unique<TSlots>()), FRecordOnValues(std::make_unique<TSlots>()) {
  FHasHeader = true;
}

TJsonReader::~TJsonReader() = default;

bool TJsonReader::IsRootPath() const { return FRootPath; }

bool TJsonReader::IsMultiObjectRoot() const { return FMultiObjectRoot; }

std::string TJsonReader::GetFileEncoding() {
  if (Encoding.empty()) Encoding = DetectFileEncoding(FFileName);
  return JsonFileEncoding(FFileName, Encoding);
}

std::string JsonFileParseError(const EJsonException& error, const std::string& fileName) {
  std::string text = std::string(error.what()) + "\r\nCan not parse JSON file: " + fileName;
  if (error.Line > 0) text += " at line " + IntToStr(error.Line);
  if (error.Line > 0 && error.Column > 0) text += ", column " + IntToStr(error.Column);
  return text;
}

void TJsonReader::ParseFailed(const EJsonException& e) { throw Exception(JsonFileParseError(e, FFileName)); }

void TJsonReader::TakeObjectReader() {
  FStream.reset();
  try {
    FObjectReader = TJsonNodeCache::GetObjectReader(FFileName, Encoding);
  } catch (const EJsonException& e) {
    ParseFailed(e);
  }
  PrepareObjectReader();
}

void TJsonReader::PrepareObjectReader() {
  // White space alone parses (in brackets) as an empty list: the file holds nothing.
  if (FObjectReader->TextNotes.Blank) throw Exception("The file is empty: " + FFileName);
  FObjectFailed = false;
  if (FObjectReader->IsMultiObject()) {
    // The reader is shared: whoever used it last may have left it anywhere.
    try {
      FObjectReader->GotoObject(0);
    } catch (const EJsonException& e) {
      // Object 0 does not parse: a bad record when it is read as one, the file's fault when a
      // path looks into it.
      NoteObjectFailed(e);
    }
  }
}

void TJsonReader::NoteObjectFailed(const EJsonException& e) {
  FObjectFailed = true;
  FObjectError = e;
}

namespace {

// The first step of a path names an object of a file of several by its index ("[]^2",
// "records^0"); a path without one looks into every object.
bool FirstStepNamesObject(const std::string& path) {
  return path.substr(0, path.find('|')).find('^') != std::string::npos;
}

// The member names from the root that a data item of plain member paths walks, as
// LocateDataItemContainer and Find walk them; false for a path with array indexes ("^").
bool DataItemNames(const std::string& dataItem, std::vector<std::string>& names) {
  if (dataItem.empty()) return true;
  TStringList steps;
  SplitString(dataItem, "|", steps);
  for (int i = 0; i < steps.Count(); ++i) {
    std::string_view step = steps[i];
    if (step == "{}" || step == "[]") continue;
    if (step.find('^') != std::string_view::npos) return false;
    if (step.starts_with('/')) {
      names.clear();
      step.remove_prefix(1);
      if (step.empty()) continue;
    }
    for (;;) {
      const size_t slash = step.find('/');
      names.emplace_back(step.substr(0, slash));
      if (slash == std::string_view::npos) break;
      step.remove_prefix(slash + 1);
      if (step.empty()) break;
    }
  }
  return true;
}

}  // namespace

bool TJsonReader::OpenStream() {
  std::vector<std::string> names;
  if (!DataItemNames(DataItem, names)) return false;
  // A tree parsed already (the wizard's pages) serves as it is; only one document streams.
  if (TJsonNodeCache::IsCached(FFileName, Encoding) || !TJsonObjectReader::IsWholeDocument(FFileName, Encoding))
    return false;
  // The engine opens twice (a sample for the fields, then the run): the text read stays.
  std::unique_ptr<TJsonArrayStream> stream = std::move(FStream);
  if (!stream) stream = std::make_unique<TJsonArrayStream>();
  try {
    if (!stream->Open(FFileName, Encoding, names)) return false;
  } catch (const EJsonException& e) {
    ParseFailed(e);
  }
  FStream = std::move(stream);
  UseStream();
  return true;
}

void TJsonReader::UseStream() {
  FObjectReader.reset();
  FContainerNode = nullptr;
  FMultiObjectRoot = false;
  FEveryObject = false;
  // The names LocateDataItemContainer leaves for a path without indexes.
  LastStepName = DataItem.empty() ? std::string() : PathSteps().back().Text;
  LastStep = LastStepName;
  DataItemCount = FStream->Count();
}

const std::vector<TJsonReader::TPathStep>& TJsonReader::PathSteps() {
  if (FPathStepsSplit && FPathStepsOf == DataItem) return FPathSteps;
  FPathSteps.clear();
  TStringList steps;
  SplitString(DataItem, "|", steps);
  for (int i = 0; i < steps.Count(); ++i) {
    TPathStep& step = FPathSteps.emplace_back();
    step.Text = steps[i];
    size_t caret = step.Text.find('^');
    step.Member = step.Text.substr(0, caret);
    while (caret != std::string::npos && step.Error.empty()) {
      const size_t next = step.Text.find('^', caret + 1);
      const std::string text =
          step.Text.substr(caret + 1, next == std::string::npos ? std::string::npos : next - caret - 1);
      int index = 0;
      if (TryStrToInt(text, index))
        step.Indexes.push_back(index);
      else
        step.Error = "'" + text + "' is not a valid integer value";
      caret = next;
    }
  }
  FPathStepsOf = DataItem;
  FPathStepsSplit = true;
  return FPathSteps;
}

void TJsonReader::LocateDataItemContainer() {
  FContainerNode = &FObjectReader->Node();
  LastStepName.clear();
  LastStep.clear();
  if (DataItem.empty()) return;
  try {
    const std::vector<TPathStep>& steps = PathSteps();
    for (size_t i = 0; i < steps.size(); ++i) {
      const TPathStep& step = steps[i];
      LastStepName = step.Text;
      LastStep = step.Text;
      if (step.Text == "{}" || step.Text == "[]") continue;
      LastStepName = step.Member;
      if (!step.Error.empty()) throw Exception(step.Error);
      const std::vector<int>& indexes = step.Indexes;
      if (i == 0 && !indexes.empty() && FObjectReader->IsMultiObject()) {
        FObjectReader->Reset();
        for (int n = 0; n <= indexes[0]; ++n) {
          if (!FObjectReader->HasNext()) throw Exception("Index out of bounds");  // as past an array's end
          FObjectFailed = false;
          try {
            FObjectReader->Next();
          } catch (const EJsonException& e) {
            NoteObjectFailed(e);  // only the object the path names matters
          }
        }
        FContainerNode = &FObjectReader->Node();
        if (FObjectFailed) ParseFailed(FObjectError);
      }
      // "[]^2" (or "{}^2"): the document itself, then its indexes; the wizard names the
      // items of a top-level list so.
      if (LastStepName != "{}" && LastStepName != "[]") FContainerNode = FContainerNode->Find(LastStepName);
      if (!FContainerNode) return;
      for (int index : indexes) {
        if (FContainerNode->Kind() == nkArray) FContainerNode = FContainerNode->Child(index);
      }
    }
  } catch (const std::exception& e) {
    LogDebug(std::string("JsonReader.LocateDataItemContainer: ") + e.what());
    throw Exception(e.what());
  }
}

void TJsonReader::CountDataItems() {
  const TJsonNode* node = FContainerNode;
  if (FirstIsObject(node)) {
    DataItemCount = node->Count();
  } else if (node->Kind() == nkArray) {
    // An empty array holds no record; any other is one, the whole array.
    const bool empty = node->Count() == 0 && !IsMultiObjectRoot();
    FEmptyArray = empty && !FEveryObject;  // of every object, noted when no object held a record
    DataItemCount = empty ? 0 : 1;
  } else if (IsRootPath()) {
    DataItemCount = FObjectReader->Count;
  } else {
    DataItemCount = 1;
  }
}

void TJsonReader::SetCurrentRecord() {
  if (FStream) {
    FRecordNode = &FStream->Element(ItemIndex);
    return;
  }
  FRecordNode = FContainerNode;
  // Each object of a multi-object file is one record, whatever it holds.
  if (IsMultiObjectRoot()) return;
  const int item = CurrentItem();
  if (FContainerNode->Kind() == nkArray && item < FContainerNode->Count() &&
      FContainerNode->At(item)->Kind() == nkObject)
    FRecordNode = FContainerNode->At(item);
}

int TJsonReader::ColumnOf(std::string_view name) const {
  auto found = FColumnIndex.find(name);
  return found == FColumnIndex.end() ? -1 : found->second;
}

void TJsonReader::AddColumn(std::string_view name) {
  if (ColumnOf(name) >= 0) return;
  FColumnIndex.emplace(std::string(name), FColumnNames.Count());
  FColumnNames.Add(std::string(name));
}

// One walk names the columns and takes a record's values, so both see the same members under
// the same names; arrays are walked apart, since a row shows one element where the columns
// name them all.
template <TJsonReader::TWalk Walk>
void TJsonReader::Take(std::string_view name, const TJsonNode* node, TSlots* slots) {
  if constexpr (Walk == TWalk::Columns)
    AddColumn(name);
  else
    StoreValue(name, node, *slots);
}

template <TJsonReader::TWalk Walk>
void TJsonReader::Collect(const TJsonNode* node, std::string& prefix, int level, TSlots* slots) {
  const size_t base = prefix.size();
  if (node->IsScalar()) {
    Take<Walk>(prefix.empty() ? std::string_view(LastStepName) : std::string_view(prefix), node, slots);
    return;
  }
  if (node->Kind() == nkObject) {
    for (int i = 0; i < node->Count(); ++i) {
      const TJsonNode* member = node->At(i);
      prefix.resize(base);
      if (base > 0) prefix += '/';
      prefix += member->StoredName();
      if (level < 2 || member->IsScalar()) {
        Take<Walk>(prefix, member, slots);
      } else {
        Collect<Walk>(member, prefix, level - 1, slots);
      }
    }
    prefix.resize(base);
    return;
  }
  const int count = node->Count();
  if (count == 0) return;
  if constexpr (Walk == TWalk::Columns) {
    if (prefix.empty()) prefix = LastStepName;
    const size_t nameSize = prefix.size();
    if (node->At(0)->Kind() == nkObject) {
      AddIfAbsent(std::string_view(prefix).substr(0, base), RecordOnChoices);
      if (FUseFirstItem) {
        prefix.resize(base);
        for (int i = 0; i < std::min(count, ColumnScanElements); ++i) Collect<Walk>(node->At(i), prefix, level, slots);
      } else {
        for (int i = 0; i < std::min(count, FlatArrayElements); ++i) {
          prefix.resize(nameSize);
          prefix += '/';
          prefix += std::to_string(i);
          Collect<Walk>(node->At(i), prefix, level, slots);
        }
      }
    } else if (FUseFirstItem) {
      AddColumn(prefix);
    } else {
      for (int i = 0; i < count; ++i) {
        prefix.resize(nameSize);
        prefix += '/';
        prefix += std::to_string(i);
        AddColumn(prefix);
      }
    }
  } else {
    if (FUseFirstItem) {
      int element = 0;
      if (base == 0) {
        element = IsMultiObjectRoot() ? 0 : CurrentItem();
      } else if (!FRecordOnPrefix.empty() && std::string_view(FRecordOnPrefix).starts_with(prefix)) {
        // An array on the Record On path shows the element of the current row.
        std::string_view levelName = std::string_view(prefix).substr(prefix.rfind('/') + 1);
        for (int k = 0; k < FRecordOnSteps.Count(); ++k) {
          if (FRecordOnSteps[k] == levelName) {
            element = FFetchInfos.size() > static_cast<size_t>(k) ? FFetchInfos[static_cast<size_t>(k)].Index : 0;
            break;
          }
        }
      }
      if (element < count) Collect<Walk>(node->At(element), prefix, level, slots);
      prefix.resize(base);
      return;
    }
    if (prefix.empty()) prefix = LastStepName;
    const size_t nameSize = prefix.size();
    // Every element that has a column gets its value: all of an array of values, the first 20
    // of an array of objects, as the column scan names them.
    const int limit = node->At(0)->Kind() == nkObject ? std::min(count, FlatArrayElements) : count;
    for (int i = 0; i < limit; ++i) {
      prefix.resize(nameSize);
      prefix += '/';
      prefix += std::to_string(i);
      Collect<Walk>(node->At(i), prefix, level, slots);
    }
  }
  prefix.resize(base);
}

void TJsonReader::BuildColumns() {
  FColumnNames.Clear();
  FColumnIndex.clear();
  std::string prefix;
  if (IsMultiObjectRoot()) {
    FObjectReader->Reset();
    for (int n = 0; n < ColumnScanObjects && FObjectReader->HasNext(); ++n) {
      try {
        FObjectReader->Next();
      } catch (const EJsonException&) {
        continue;  // a bad object gives no columns; it is reported when it is read
      }
      Collect<TWalk::Columns>(&FObjectReader->Node(), prefix, Sublevel, nullptr);
    }
    try {
      FObjectReader->GotoObject(0);
    } catch (const EJsonException&) {
    }
  } else if (FStream) {
    for (int i = 0; i < std::min(DataItemCount, ColumnScanElements); ++i)
      Collect<TWalk::Columns>(&FStream->Element(i), prefix, Sublevel, nullptr);
    SetCurrentRecord();
  } else {
    CollectContainerColumns(prefix);
  }
}

void TJsonReader::CollectContainerColumns(std::string& prefix) {
  if (FirstIsObject(FContainerNode)) {
    // An array of records: every element is a record of its own, whatever the array mode.
    for (int i = 0; i < std::min(FContainerNode->Count(), ColumnScanElements); ++i)
      Collect<TWalk::Columns>(FContainerNode->At(i), prefix, Sublevel, nullptr);
  } else {
    Collect<TWalk::Columns>(FContainerNode, prefix, Sublevel, nullptr);
  }
}

void TJsonReader::ListChildItems() {
  ChildItems.Clear();
  if (IsRootPath() || FStream || FirstIsObject(FContainerNode)) {
    ChildItems.Add("{}");
  } else if (FContainerNode->Kind() == nkObject) {
    for (int i = 0; i < FContainerNode->Count(); ++i) ChildItems.Add(FContainerNode->At(i)->StoredName());
  }
}

void TJsonReader::LocateFirstRecordOnContainer() {
  RecordOnProduct = 1;
  FFetchInfos.assign(static_cast<size_t>(FRecordOnSteps.Count()), {});
  const TJsonNode* node = FRecordNode;
  for (int k = 0; k < FRecordOnSteps.Count(); ++k) {
    const TJsonNode* found = node ? node->Find(FRecordOnSteps[k]) : nullptr;
    FFetchInfos[static_cast<size_t>(k)] = {found, 0};
    // An empty or missing array still makes one row of its record.
    RecordOnProduct *= LevelCount(FFetchInfos[static_cast<size_t>(k)]);
    node = LevelElement(FFetchInfos[static_cast<size_t>(k)]);
  }
}

bool TJsonReader::RecordOnHasNext() const {
  return !FFetchInfos.empty() && FFetchInfos[0].Index < LevelCount(FFetchInfos[0]);
}

// An odometer over the levels: the last level steps; a level past its end starts again at 0
// and the level above steps; the levels below a step follow the element it now points at.
void TJsonReader::AdvanceRecordOn() {
  size_t k = FFetchInfos.size() - 1;
  ++FFetchInfos[k].Index;
  while (k > 0 && FFetchInfos[k].Index >= LevelCount(FFetchInfos[k])) {
    FFetchInfos[k].Index = 0;
    --k;
    ++FFetchInfos[k].Index;
  }
  if (FFetchInfos[k].Index >= LevelCount(FFetchInfos[k])) return;  // the first level is done
  for (size_t j = k + 1; j < FFetchInfos.size(); ++j) {
    const TJsonNode* parent = LevelElement(FFetchInfos[j - 1]);
    FFetchInfos[j].Node = parent ? parent->ChildByName(FRecordOnSteps[static_cast<int>(j)]) : nullptr;
    FFetchInfos[j].Index = 0;
  }
}

void TJsonReader::StoreValue(std::string_view name, const TJsonNode* node, TSlots& slots) {
  int column;
  const size_t k = slots.Stored++;
  if (k < slots.Seen.size() && SameBytes(slots.Seen[k].Name, name)) {
    column = slots.Seen[k].Column;
  } else {
    column = ColumnOf(name);
    if (k < slots.Seen.size()) {
      slots.Seen[k].Name.assign(name);  // into the buffer it has
      slots.Seen[k].Column = column;
    } else if (k < 4096) {
      slots.Seen.push_back({std::string(name), column});
    }
  }
  if (column < 0) {
    FLateKeys.Note(FLoadingRecord, name);
    return;
  }
  const size_t c = static_cast<size_t>(column);
  if (slots.Marks[c] == slots.Mark) NoteSharedColumn(column, name, slots, k);
  slots.Marks[c] = slots.Mark;
  std::string& buffer = slots.Buffers[c];
  switch (node->Kind()) {
    case nkObject:
    case nkArray:
      if (FArrayObjectText) {
        slots.Views[c] = node->Kind() == nkObject ? "{OBJECT}" : "[ARRAY]";
      } else {
        buffer.clear();
        node->AppendJson(buffer);
        slots.Views[c] = buffer;
      }
      break;
    case nkString: {
      const std::string_view text = node->Text();
      if (text.size() >= 2 && text.find('\\') == std::string::npos) {
        slots.Views[c] = std::string_view(text).substr(1, text.size() - 2);
      } else {
        buffer.clear();
        AppendJsonStringDecoded(buffer, text);
        slots.Views[c] = buffer;
      }
      break;
    }
    default:
      slots.Views[c] = node->Text();
      break;
  }
}

// A second value for a column in one record: two keys name it (they differ only in letter
// case, which column names do not tell apart, or one holds "/"), and the later value stands.
// Only the first such record is named, so the key before is looked up for that one alone.
void TJsonReader::NoteSharedColumn(int column, std::string_view name, const TSlots& slots, size_t stored) {
  std::string_view earlier = FColumnNames[column];
  if (FSharedKeys.Records() == 0) {
    for (size_t j = 0; j < stored && j < slots.Seen.size(); ++j) {
      if (slots.Seen[j].Column == column) {
        earlier = slots.Seen[j].Name;
        break;
      }
    }
  }
  FSharedKeys.Note(FLoadingRecord, FColumnNames[column], earlier, name);
}

void TJsonReader::Close() {
  if (FNotePending && !FSampling) NoteWhatTheRunMet();
  if (FSharedKeys.Records() > 0 && !FSampling) NoteInRunLog(FSharedKeys.Text(FFileName));
  FSharedKeys.Clear();
  // After a sample the reader (its open file, or the text or tree read) stays for the run.
  FKeptForRun = FSampling && (FStream || FObjectReader);
  FKeptDataItem = DataItem;
  FKeptEncoding = Encoding;
  FNotePending = false;
  FSampling = false;
  if (FLateKeys.Records() > 0) {
    NoteInRunLog(FLateKeys.Text(FFileName, "keys", "the key", ColumnScanObjects, "objects",
                                "an object holding every key"));
  }
  FLateKeys.Clear();
}

void TJsonReader::NoteWhatTheRunMet() {
  const TJsonTextNotes* text = FStream ? &FStream->TextNotes() : FObjectReader ? &FObjectReader->TextNotes : nullptr;
  if (text && text->Replaced > 0) {
    // UTF-32 is taken from the byte order mark, not from the session.
    const bool marked = text->EncodingName.starts_with("UTF-32");
    NoteInRunLog(ReplacedBytesNote(FFileName, text->EncodingName, text->Replaced, text->FirstReplacedLine,
                                   marked ? "the file's byte order mark names that encoding"
                                          : "set the file's encoding in the session if it is another one"));
  }
  if (text && text->LoneSurrogates > 0) {
    // The escapes are the file's own words, whatever its encoding: no setting mends them.
    NoteInRunLog(FFileName + ": " + IntToStr(text->LoneSurrogates) +
                 " escape(s) of half a surrogate pair without its other half read as U+FFFD, first " +
                 text->FirstLoneSurrogate + " on line " + IntToStr(text->FirstLoneSurrogateLine));
  }
  if (FEveryObject && FPathMissing > 0) {
    NoteInRunLog(FFileName + ": " + IntToStr(FPathMissing) + " object(s) hold nothing at the value-node path " +
                 DataItem + ", first on line " + IntToStr(FPathMissingLine) + "; they give no rows");
  }
  // Objects whose path finds an empty array hold no record; only when no object held one is
  // that worth a word.
  if (FEmptyArray || (FEveryObject && FEmptyArrays > 0 && RecordNumber == 0)) {
    NoteInRunLog("The value-node path " + (DataItem.empty() ? std::string("[]") : DataItem) +
                 " finds an empty array in the file \"" + FFileName + "\"; no rows are read.");
  }
}

void TJsonReader::LoadRecordValues() {
  FRecordValues->Clear();
  FPrefix.clear();
  // A record that is an element of an array of records is read on its own, so each element
  // is a row of its own in either array mode.
  Collect<TWalk::Values>(FRecordNode, FPrefix, Sublevel, FRecordValues.get());
}

// The row's values are collected from the first level's array: arrays on the Record On path
// show the element each level's cursor points at, so the values of every level, not only
// the innermost, follow the row.
void TJsonReader::LoadRecordOnValues() {
  FRecordOnValues->Clear();
  const TJsonNode* node = FFetchInfos.front().Node;
  if (!node) return;
  FPrefix = FRecordOnSteps[0];
  Collect<TWalk::Values>(node, FPrefix, Sublevel - 1, FRecordOnValues.get());
}

void TJsonReader::OpenCommon(bool structureOnly, bool stream, bool kept) {
  LogFileInfo();
  FLateKeys.Clear();
  FSharedKeys.Clear();
  RecordNumber = 0;
  FRecordIndex = 0;
  ItemIndex = 0;
  DataItemCount = 0;
  RecordCount = 0;
  RecordOnProduct = 1;
  FColumnNames.Clear();
  FColumnIndex.clear();
  ChildItems.Clear();
  RecordOnChoices.Clear();
  RecordOnChoices.Add("");
  FFetchInfos.clear();
  FBadRecord = false;
  FEmptyArray = false;
  FNotePending = !structureOnly;
  FUseFirstItem = ArrayDataMode != JsonFlatArrayItems;
  FArrayObjectText = ArrayObjectValueMode == JsonArrayObjectMode;
  FRecordOnSteps.Clear();
  FRecordOnPrefix.clear();
  if (!Trim(RecordOn).empty()) {
    const std::string_view separator =
        RecordOn.find('/') == std::string::npos && RecordOn.find('.') != std::string::npos ? "." : "/";
    SplitString(RecordOn, separator, FRecordOnSteps);
    FRecordOnPrefix = FRecordOnSteps.Join("/");
  }

  const std::string path = Trim(DataItem);
  FRootPath = path.empty() || path == "[]";
  FEveryObject = false;
  if (kept && FStream) {
    FStream->Rewind();
    UseStream();
    SetCurrentRecord();
  } else if (stream && !kept && !structureOnly && OpenStream()) {
    SetCurrentRecord();
  } else {
    if (kept && FObjectReader)
      PrepareObjectReader();
    else
      TakeObjectReader();
    FMultiObjectRoot = FRootPath && FObjectReader->IsMultiObject();
    FEveryObject = !FRootPath && FObjectReader->IsMultiObject() && !FirstStepNamesObject(path);
    if (FEveryObject) {
      // Columns from the first objects; the first object with records is current.
      if (!OpenEveryObject(structureOnly)) return;
    } else {
      LocateDataItemContainer();
      if (!FContainerNode) {
        // The path looked into an object that does not parse: that is what the file lacks.
        if (FObjectFailed) ParseFailed(FObjectError);
        if (structureOnly) return;
        throw Exception("The value node path \"" + DataItem + "\" was not found in the file: " + FFileName);
      }
      CountDataItems();
      SetCurrentRecord();
    }
  }
  if (DataItemCount > 0) {
    if (!FEveryObject) BuildColumns();
    ListChildItems();
    if (!structureOnly && !FRecordOnSteps.Empty()) {
      try {
        LocateFirstRecordOnContainer();
      } catch (const std::exception& e) {
        LogDebug(std::string("JsonReader.LocateFirstRecordOnContainer: ") + e.what());
        throw Exception(e.what());
      }
    }
  }
  FRecordValues->Resize(static_cast<size_t>(FColumnNames.Count()));
  FRecordOnValues->Resize(static_cast<size_t>(FColumnNames.Count()));
  // The first record read after opening is the first object, also without a rewind (the
  // sample of a run reads so); its tree stays in place until then.
  if (IsMultiObjectRoot()) FObjectReader->Reset();
  if (structureOnly) return;
  RecordCount = FRecordOnSteps.Empty() ? DataItemCount : RecordOnProduct * DataItemCount;
  // Every object as many records as the current one, an estimate.
  if (FEveryObject)
    RecordCount = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(std::max(RecordCount, 1)) * FObjectReader->Count, INT32_MAX));
}

void TJsonReader::Open() {
  // The run reads what its sample read, so its rows are those of the file its columns came
  // from; the name only tells whether that file is still the one there.
  const bool kept = FKeptForRun && FSampled.Holds(FFileName) && FKeptDataItem == DataItem && FKeptEncoding == Encoding;
  FKeptForRun = false;
  FSampling = false;
  FSampled.Check(FFileName);
  if (RunOpenHook) RunOpenHook(FFileName);
  OpenCommon(false, true, kept);
  if (const std::string note = UnknownEncodingNote(FFileName, GetFileEncoding()); !note.empty()) NoteInRunLog(note);
}

void TJsonReader::OpenForSample(int) {
  FKeptForRun = false;
  FSampled.Remember(FFileName);
  FSampling = true;
  OpenCommon(false, true);
}

void TJsonReader::OpenDocument() {
  FKeptForRun = false;
  FSampling = false;
  FSampled.Check(FFileName);
  OpenCommon(false, false);
}

void TJsonReader::OpenStructure() {
  FKeptForRun = false;
  OpenCommon(true, false);
}

bool TJsonReader::IsRecordCountEstimated() {
  return (FObjectReader && FObjectReader->CountEstimated) || !FRecordOnSteps.Empty() || FEveryObject;
}

void TJsonReader::GotoIndex(int index) {
  FLateKeys.Clear();
  FSharedKeys.Clear();
  FRecordValues->Clear();
  FRecordOnValues->Clear();
  FBadRecord = false;
  RecordNumber = 0;
  FRecordIndex = 0;
  ItemIndex = 0;
  if (FObjectReader && FEveryObject)
    RewindObjects();
  else if (FObjectReader)
    FObjectReader->Reset();
  while (RecordNumber < index && HasNext()) Next();
}

bool TJsonReader::DataItemHasNext() {
  if (FStream) return ItemIndex < DataItemCount;
  if (FEveryObject) return FObjectReader && ObjectItemsLeft();
  if (!FObjectReader || !FContainerNode) return false;
  if (IsMultiObjectRoot()) return FObjectReader->HasNext();
  return ItemIndex < DataItemCount;
}

bool TJsonReader::HasNext() { return RecordOnHasNext() || DataItemHasNext(); }

bool TJsonReader::ReadObjectReaderNext() {
  try {
    FObjectReader->Next();
    return true;
  } catch (const EJsonException& e) {
    FBadMessage = std::string(e.what()) + "\r\nCan not parse JSON on line " +
                  IntToStr(e.Line > 0 ? e.Line : FObjectReader->GetLineNumber());
    if (e.Line > 0 && e.Column > 0) FBadMessage += ", column " + IntToStr(e.Column);
    FBadText = FObjectReader->Text;
    FBadError = e;
    LogDebug("TJsonReader.NextDataItem, " + FBadMessage);
    LogDebug("Text: " + FBadText);
    return false;
  }
}

void TJsonReader::NextDataItem() {
  FRecordValues->Clear();
  if (FEveryObject) {
    FBadRecord = FObjectBad;  // ObjectItemsLeft made the object current
  } else if (IsMultiObjectRoot() && FObjectReader->HasNext()) {
    FBadRecord = !ReadObjectReaderNext();
    FContainerNode = &FObjectReader->Node();
  }
  SetCurrentRecord();
  if (!FRecordOnSteps.Empty()) LocateFirstRecordOnContainer();
  if (!FBadRecord) LoadRecordValues();
  ++ItemIndex;
  ++FObjectItem;
}

bool TJsonReader::ObjectItemsLeft() {
  while (FObjectItem >= FObjectItemCount) {
    if (!FObjectReader->HasNext()) return false;
    FObjectItem = 0;
    FObjectItemCount = 0;
    FObjectBad = !ReadObjectReaderNext();
    FContainerNode = &FObjectReader->Node();
    if (FObjectBad) {
      FObjectItemCount = 1;
      break;
    }
    try {
      LocateDataItemContainer();
    } catch (const std::exception&) {
      FContainerNode = nullptr;  // an index past the end of an array: nothing there
    }
    if (!FContainerNode) {
      if (FPathMissing++ == 0) FPathMissingLine = FObjectReader->TextLine();
      continue;
    }
    CountDataItems();
    if (DataItemCount == 0) ++FEmptyArrays;
    FObjectItemCount = DataItemCount;
  }
  return true;
}

void TJsonReader::RewindObjects() {
  FObjectReader->Reset();
  FObjectItem = FObjectItemCount = 0;
  FObjectBad = false;
  FPathMissing = FPathMissingLine = FEmptyArrays = 0;
}

// The columns of a path into every object come from what it finds in the first objects, as
// those of one document come from its container. False when none of them holds the path;
// `parsedOne` tells whether one of them parsed (the first fault is noted).
bool TJsonReader::CollectObjectColumns(bool& parsedOne) {
  std::string prefix;
  bool found = false;
  FObjectReader->Reset();
  for (int n = 0; n < ColumnScanObjects && FObjectReader->HasNext(); ++n) {
    try {
      FObjectReader->Next();
    } catch (const EJsonException& e) {
      if (!FObjectFailed) NoteObjectFailed(e);  // a bad object gives no columns
      continue;
    }
    parsedOne = true;
    try {
      LocateDataItemContainer();
    } catch (const std::exception&) {
      continue;
    }
    if (!FContainerNode) continue;
    found = true;
    CollectContainerColumns(prefix);
  }
  return found;
}

// Columns from the first objects, then the first object with records current, as the run
// reads it. A path that none of those objects holds is refused as a path not found (or, when
// none of them parses, with the parser's reason); the wizard's structure gets no columns.
bool TJsonReader::OpenEveryObject(bool structureOnly) {
  FObjectFailed = false;
  bool parsedOne = false;
  if (!CollectObjectColumns(parsedOne)) {
    if (!parsedOne && FObjectFailed) ParseFailed(FObjectError);
    FContainerNode = nullptr;
    if (structureOnly) return false;
    throw Exception("The value node path \"" + DataItem + "\" was not found in the file: " + FFileName);
  }
  RewindObjects();
  DataItemCount = ObjectItemsLeft() ? FObjectItemCount : 0;
  if (DataItemCount > 0) SetCurrentRecord();
  return true;
}

void TJsonReader::NextRecordOn() {
  if (!FBadRecord) LoadRecordOnValues();
  AdvanceRecordOn();
}

void TJsonReader::Next() {
  FBadRecord = false;
  FLoadingRecord = RecordNumber + 1;
  if (ItemIndex > 0 && RecordOnHasNext()) {
    NextRecordOn();
    ++RecordNumber;
  } else if (DataItemHasNext()) {
    FRecordOnValues->Clear();  // an item without Record On rows shows none
    NextDataItem();
    ++RecordNumber;
    if (RecordOnHasNext()) NextRecordOn();
  }
  FRecordIndex = RecordNumber;
  // A record that does not parse fails through its values. Without a column there are none:
  // the file gave nothing a column could come from, so it is refused for what it holds.
  if (FBadRecord && FColumnNames.Count() == 0) ParseFailed(FBadError);
}

std::string_view TJsonReader::ColumnValueNoFileName(int index) {
  const int columns = FColumnNames.Count();
  if (FBadRecord) return index == columns ? std::string_view(FBadText) : std::string_view();
  if (index < 0 || index >= columns) return {};
  const size_t c = static_cast<size_t>(index);
  if (FRecordOnValues->Has(index)) return FRecordOnValues->Views[c];
  if (FRecordValues->Has(index)) return FRecordValues->Views[c];
  return {};
}

std::string_view TJsonReader::FilteredValue(int index) {
  if (FBadRecord) throw Exception(FBadMessage);
  return TFileReader::GetValue(index);
}

int TJsonReader::GetRawValueCount() { return GetColumnCount() + (FBadRecord ? 1 : 0); }

bool TJsonReader::CheckDataItem(const std::string& path) {
  DataItem = path;
  try {
    // A folder run checks every file's path before it opens the file: a path to an array of
    // records is answered by the scan the run then streams with, so no tree is built for it.
    if (OpenStream()) return true;
    TakeObjectReader();
    LocateDataItemContainer();
  } catch (const std::exception&) {
    return false;
  }
  return FContainerNode != nullptr;
}

std::string TJsonReader::GetDefaultDataItem() {
  DataItem = "{}";
  OpenStructure();
  std::string result = ChildItems.Empty() ? std::string() : ChildItems[0];
  Close();
  return result;
}

}  // namespace quarlen
