// The many-item source set.
#include "model/UNItemSourceSetOptions.h"

#include "app/UExceptions.h"
#include "app/ULongStep.h"
#include "model/UConvertTypeOptions.h"
#include "model/USessionObjectFactoryIntf.h"

#include <fstream>
#include <iterator>

namespace quarlen {

TNItemSourceSetOptions::~TNItemSourceSetOptions() { SetChooser.reset(); }

void TNItemSourceSetOptions::Init() {
  TSourceSetOptions::Init();
  SourceOptions->SetType = SetType;
  SetChooser = ModelObjectFactory().NewSourceSetChoiceOptions(SourceType);
}

void TNItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  SetChooser->SaveToFile(fileName, section);
  SourceOptions->SaveToFile(fileName, section);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  SetChooser->LoadFromFile(fileName, section);
  bool loadSource = SetType == SetTypeNTo1;
  if (SetType == SetTypeNToN) {
    // Many-to-many files saved before the per-item column selection existed convert every
    // column of each item: their source keys are not read.
    std::ifstream in(fileName, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    loadSource = text.find("MapColumns=") != std::string::npos;
  }
  if (loadSource) SourceOptions->LoadFromFile(fileName, section);
  std::string first = SetChooser->GetFirstItem();
  if (!first.empty()) {
    // Through the chooser, as a run selects an item: the folder's FileName column belongs to
    // the file's columns, so the stored selection of it finds its number.
    const int index = SetChooser->IndexOfItem(first);
    if (index >= 0)
      SetChooser->SetSourceItem(*SourceOptions, index);
    else
      SourceOptions->SetSourceItem(first);
    try {
      SourceOptions->Refresh();
    } catch (const EStepStopped&) {
      throw;
    } catch (const EAbort&) {
      throw;
    } catch (const Exception&) {
      // The first file is read here only to find the stored columns in it. One that cannot
      // be read fails its own item when the run reaches it, with the reason, and the run goes
      // on with the other files; the selection stays as stored.
      return;
    }
    if (SetType == SetTypeNTo1) SourceOptions->RebuildColumnIndexes();
  }
}

bool TNItemSourceSetOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TNItemSourceSetOptions>(other);
  return SetChooser->IsSame(*o.SetChooser) && SourceOptions->IsSame(*o.SourceOptions);
}

void TNItemSourceSetOptions::AfterConvertItems(const TStringList& convertedItems) {
  SetChooser->AfterConvertItems(convertedItems);
}

void TNItemSourceSetOptions::SelectItem(int index) {
  SetChooser->SetSourceItem(*SourceOptions, index);
  if (SetType == SetType1To1)
    SourceOptions->Refresh();
  else if (SetType == SetTypeNTo1)
    SourceOptions->PrepareNTo1Item(index);
  else if (SetType == SetTypeNToN)
    SourceOptions->PrepareNToNItem();
}

}  // namespace quarlen
