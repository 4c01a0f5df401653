// XML source options.
#include "model/UXmlSourceOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "engine/UFilterDataReader.h"
#include "readers/UXmlReader.h"
#include "text/UStrUtils.h"

namespace quarlen {

// With two or more bars, s becomes the segment between the last two bars. With one bar, previous
// is npos and s keeps the whole path, so the first bracket pair below names the item.
std::string XmlItemName(const std::string& path) {
  std::string s = path;
  size_t bar = s.rfind('|');
  if (bar != std::string::npos) {
    std::string last = s.substr(bar + 1);
    std::string before = StrBefore(s, "|" + last);
    size_t previous = before.rfind('|');
    if (previous != std::string::npos) s = before.substr(previous + 1);
  }
  // The brackets are stripped only when both appear. Colons are then replaced with "_".
  if (s.find('<') != std::string::npos && s.find('>') != std::string::npos) s = StrBetween(s, "<", ">");
  for (char& c : s)
    if (c == ':') c = '_';
  return s;
}

void TXmlSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  TMemIniFile ini(fileName);
  ini.WriteString(section, "DataItem", DataItem);
  ini.WriteInteger(section, "Sublevel", Sublevel);
  ini.WriteString(section, "RecordOn", RecordOn);
  ini.UpdateFile();
}

// The base keys load first. SetDataItem also sets ItemName. A non-empty older tag is turned into
// the path "|tag", so it goes through SetDataItem as well.
void TXmlSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  TMemIniFile ini(fileName);
  SetDataItem(ini.ReadString(section, "DataItem", ""));
  if (DataItem.empty()) {
    std::string tag = ini.ReadString(section, "RecordTag", "");
    if (!tag.empty()) SetDataItem("|" + tag);
  }
  Sublevel = ini.ReadInteger(section, "Sublevel", 1);
  RecordOn = ini.ReadString(section, "RecordOn", "");
}

// The three XML fields are compared first; the base comparison runs only when they all match.
bool TXmlSourceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TXmlSourceOptions>(other);
  return DataItem == o.DataItem && Sublevel == o.Sublevel && RecordOn == o.RecordOn &&
         TFileSourceOptions::IsSame(other);
}

std::string TXmlSourceOptions::GetDebugDescription() const {
  return TFileSourceOptions::GetDebugDescription() + "\r\nDataItem: " + DataItem +
         "\r\nSublevel: " + IntToStr(Sublevel) + "\r\nRecordOn: " + RecordOn;
}

void TXmlSourceOptions::CreateDataReader() { DataReader = std::make_unique<TXmlReader>(); }

TXmlReader* TXmlSourceOptions::XmlReader() const { return dynamic_cast<TXmlReader*>(DataReader.get()); }

// An empty path leaves the earlier ItemName as it was.
void TXmlSourceOptions::SetDataItem(const std::string& path) {
  DataItem = path;
  if (!path.empty()) ItemName = XmlItemName(path);
}

// The base configuration runs first, and CreateDataReader must already have run. For an N-to-N
// set, each file may lack the saved path. For example, with a saved "<a>|<b>" and a file whose
// root is c with children d and e, the path becomes "<c>|<d>". If "<c>" alone equals the saved
// path, the children are not listed.
void TXmlSourceOptions::ConfigDataReader() {
  TFileSourceOptions::ConfigDataReader();
  TXmlReader* reader = XmlReader();
  if (!reader) throw Exception("TXmlSourceOptions: no XML reader has been made.");
  reader->SetFileName(GetSourceFile());
  if (SetType != SetTypeNToN) {
    reader->DataItem = DataItem;
  } else if (!reader->CheckDataItem(DataItem)) {
    // This member of the set does not hold the saved path: its root and first child instead.
    reader->DetectRootName();
    std::string path = "<" + reader->GetRootName() + ">";
    reader->DataItem = path;
    if (path != DataItem) {
      reader->ListChildNodeNames();
      if (!reader->GetChildNodeNames().Empty())
        reader->DataItem = path + "|<" + reader->GetChildNodeNames()[0] + ">";
    }
  }
  reader->Sublevel = Sublevel;
  reader->RecordOn = RecordOn;
  // ItemName follows the path the reader will actually use, which may differ from DataItem in an
  // N-to-N set.
  if (!reader->DataItem.empty()) ItemName = XmlItemName(reader->DataItem);
}

// An exact match wins over the toggled form.
int TXmlSourceOptions::IndexOfColumn(const std::string& name) const {
  int index = OriginNames.IndexOf(name);
  return index >= 0 ? index : OriginNames.IndexOf(ToggleColumnNameSuffix(name));
}

}  // namespace quarlen
