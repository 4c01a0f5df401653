// Delimited-text source options.
#include "model/UTxtSourceOptions.h"

#include "text/UTxtReader.h"

namespace quarlen {

// Both parts are made in the constructor, so every method below dereferences FileChoice and
// ParseOptions directly.
TTxtSourceOptions::TTxtSourceOptions()
    : FileChoice(std::make_unique<TTxtFileChoiceOptions>()),
      ParseOptions(std::make_unique<TTxtParseOptions>()) {}

TTxtSourceOptions::~TTxtSourceOptions() = default;

void TTxtSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  // The FileChoice keys are written only for a one-to-one set; the parse options are written for
  // every set type.
  if (SetType == SetType1To1) FileChoice->SaveToFile(fileName, section);
  ParseOptions->SaveToFile(fileName, section);
}

void TTxtSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  if (SetType == SetType1To1) FileChoice->LoadFromFile(fileName, section);
  // ParseOptions loads last; it reads SourceFile itself and uses it for encoding detection.
  ParseOptions->LoadFromFile(fileName, section);
  // Needs FileChoice loaded first, because GetSourceFile reads it for a one-to-one set; ItemName
  // then starts as the same base name.
  SourceBaseName = FileBaseName(GetSourceFile());
  ItemName = SourceBaseName;
}

bool TTxtSourceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TTxtSourceOptions>(other);
  // FileChoice takes part only for one-to-one sets, the same condition used in saving and loading.
  if (SetType == SetType1To1 && !FileChoice->IsSame(*o.FileChoice)) return false;
  if (!ParseOptions->IsSame(*o.ParseOptions)) return false;
  return TFileSourceOptions::IsSame(other);
}

std::string TTxtSourceOptions::GetDebugDescription() const {
  return TFileSourceOptions::GetDebugDescription() + "\r\n" + ParseOptions->GetDebugDescription();
}

void TTxtSourceOptions::CreateDataReader() {
  DataReader = std::make_unique<TTxtReader>();
}

TTxtReader* TTxtSourceOptions::TxtReader() const { return dynamic_cast<TTxtReader*>(DataReader.get()); }

void TTxtSourceOptions::ConfigDataReader() {
  // The base configuration runs before the text-specific reader settings.
  TFileSourceOptions::ConfigDataReader();
  TTxtReader* reader = TxtReader();
  if (!reader) throw Exception("TTxtSourceOptions: no delimited-text reader has been made.");
  ParseOptions->ConfigReader(*reader);
}

std::string TTxtSourceOptions::GetSourceDesc() const {
  // For other set types, the SourceFile field is the description; a one-to-one set shows SourceUrl
  // in place of the chosen file whenever SourceUrl is set.
  if (SetType != SetType1To1) return SourceFile;
  return SourceUrl.empty() ? FileChoice->SourceFile : SourceUrl;
}

void TTxtSourceOptions::SetSourceItem(const std::string& name) {
  TFileSourceOptions::SetSourceItem(name);
  // Keeps the parse options' file in step, so a later ConfigReader opens the chosen item.
  ParseOptions->SourceFile = name;
}

std::string TTxtSourceOptions::GetSourceFile() const {
  return SetType == SetType1To1 ? FileChoice->SourceFile : SourceFile;
}

void TTxtSourceOptions::SetSourceFile(const std::string& name) {
  TFileSourceOptions::SetSourceFile(name);
  // All three copies of the file name are set, so GetSourceFile returns it whatever the set type.
  FileChoice->SourceFile = name;
  ParseOptions->SourceFile = name;
}

}  // namespace quarlen
