// JSON source options.
#include "model/UJsonSourceOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "readers/UJsonReader.h"
#include "text/UEncoding.h"

namespace quarlen {

namespace {

// The document, or one item of a top-level list ("[]^2"): neither gives the source a name of
// its own, so the file's name stays the item name.
bool IsWholeDocumentPath(const std::string& path) {
  // Example: "", "{}" and "[]" are whole documents. "[]^2" gives JsonItemName "[]", so it is whole
  // too. "{}|orders^0" gives "order", so it is not.
  if (path.empty() || path == "{}" || path == "[]") return true;
  const std::string name = JsonItemName(path);
  return name == "{}" || name == "[]";
}

}  // namespace

// Trace: "{}|Categories^0" keeps "Categories^0" after the last "|", then "Categories" before the
// caret. Its "ies" ending gives LowerCase("Categ") + "y" = "category". Only that branch
// lowercases, so "Orders^0" gives "Order". A step without "^" is returned whole, so "{}|name"
// gives "name".
std::string JsonItemName(const std::string& path) {
  std::string s = path;
  size_t bar = s.rfind('|');
  if (bar != std::string::npos) s = s.substr(bar + 1);
  size_t caret = s.find('^');
  if (caret == std::string::npos) return s;
  s = s.substr(0, caret);
  if (s.ends_with("ies")) return LowerCase(s.substr(0, s.size() - 3)) + "y";
  if (s.ends_with("s")) s.pop_back();
  return s;
}

void TJsonSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  TMemIniFile ini(fileName);
  ini.WriteString(section, "SourceEncodingName", SourceEncodingName);
  ini.WriteString(section, "DataItem", DataItem);
  ini.WriteInteger(section, "Sublevel", Sublevel);
  ini.WriteString(section, "RecordOn", RecordOn);
  ini.WriteString(section, "ArrayDataMode", ArrayDataMode);
  ini.WriteString(section, "ArrayObjectValueMode", ArrayObjectValueMode);
  ini.UpdateFile();
}

void TJsonSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  TMemIniFile ini(fileName);
  // A missing key gives the auto-detect name, which is resolved just below or at read time.
  SourceEncodingName = ini.ReadString(section, "SourceEncodingName", std::string(AutoDetectEncodingName));
  if (IsAutoDetect(SourceEncodingName)) {
    // One file: detected now, as the delimited-text options do. A folder's files may differ,
    // so each is detected when its turn comes. A missing file is reported when it is read.
    if (SetType == SetType1To1 && FileExists(GetSourceFile())) {
      // An empty detection result keeps the auto-detect name, so ConfigDataReader detects the
      // encoding again when the file is read.
      const std::string detected = DetectFileEncoding(GetSourceFile());
      if (!detected.empty()) SourceEncodingName = detected;
    }
  }
  // Goes through SetDataItem so that the loaded path also renames the item.
  SetDataItem(ini.ReadString(section, "DataItem", ""));
  Sublevel = ini.ReadInteger(section, "Sublevel", 1);
  RecordOn = ini.ReadString(section, "RecordOn", "");
  ArrayDataMode = ini.ReadString(section, "ArrayDataMode", JsonUseFirstItem);
  ArrayObjectValueMode = ini.ReadString(section, "ArrayObjectValueMode", JsonArrayObjectMode);
}

bool TJsonSourceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TJsonSourceOptions>(other);
  // The encodings go through SameSourceEncoding, which is given both files as well as both names.
  // The other settings must match exactly, and then the file source's settings must match too.
  return SameSourceEncoding(SourceEncodingName, GetSourceFile(), o.SourceEncodingName, o.GetSourceFile()) &&
         DataItem == o.DataItem && Sublevel == o.Sublevel &&
         RecordOn == o.RecordOn && ArrayDataMode == o.ArrayDataMode &&
         ArrayObjectValueMode == o.ArrayObjectValueMode && TFileSourceOptions::IsSame(other);
}

std::string TJsonSourceOptions::GetDebugDescription() const {
  return TFileSourceOptions::GetDebugDescription() + "\r\n" + ClassName() + " Encoding: " + SourceEncodingName +
         ", DataItem: " + DataItem + ", Sublevel: " + IntToStr(Sublevel) + ", RecordOn: " + RecordOn +
         ", ArrayDataMode: " + ArrayDataMode + ", ArrayObjectValueMode: " + ArrayObjectValueMode;
}

void TJsonSourceOptions::CreateDataReader() { DataReader = std::make_unique<TJsonReader>(); }

TJsonReader* TJsonSourceOptions::JsonReader() const { return dynamic_cast<TJsonReader*>(DataReader.get()); }

void TJsonSourceOptions::SetDataItem(const std::string& path) {
  DataItem = path;
  // A whole-document path leaves ItemName as it was.
  if (!IsWholeDocumentPath(path)) ItemName = JsonItemName(path);
}

void TJsonSourceOptions::ConfigDataReader() {
  TFileSourceOptions::ConfigDataReader();
  TJsonReader* reader = JsonReader();
  if (!reader) throw Exception("TJsonSourceOptions: no JSON reader has been made.");
  const std::string file = GetSourceFile();
  reader->SetFileName(file);
  reader->Encoding = SourceEncodingName;
  // An auto-detect name that survived loading (a folder, or a file missing at load) is resolved
  // here for this file only. SourceEncodingName itself is unchanged, so the next file is detected
  // anew.
  if (IsAutoDetect(reader->Encoding)) reader->Encoding = DetectFileEncoding(file);
  reader->Sublevel = Sublevel;
  reader->RecordOn = RecordOn;
  reader->ArrayDataMode = ArrayDataMode;
  reader->ArrayObjectValueMode = ArrayObjectValueMode;
  // Only in a many-to-many set is the path checked against the current file; the other set types
  // always pass DataItem as given.
  if (SetType != SetTypeNToN || reader->CheckDataItem(DataItem))
    reader->DataItem = DataItem;
  else
    reader->DataItem = reader->GetDefaultDataItem();
  // The item is named from the path actually used, so a fallback path names the item, not
  // DataItem.
  if (!IsWholeDocumentPath(reader->DataItem)) ItemName = JsonItemName(reader->DataItem);
}

}  // namespace quarlen
