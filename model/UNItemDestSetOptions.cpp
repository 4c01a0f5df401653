// The many-item destination set.
#include "model/UNItemDestSetOptions.h"

#include "app/UMemIniFile.h"
#include "model/UFileDestOptions.h"
#include "model/USessionObjectFactoryIntf.h"

namespace quarlen {

TNItemDestSetOptions::~TNItemDestSetOptions() { SetContainer.reset(); }

void TNItemDestSetOptions::Init() {
  TDestSetOptions::Init();
  SetContainer = ModelObjectFactory().NewDestSetContainOptions(DestType);
}

// The destination fields are the one column map that "Map Columns" applies to every item:
// they are kept with the container's keys, so a saved session runs with the names it showed.
// A session without a map gets no "Fields" key; one that had a map has it emptied.
void TNItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  SetContainer->SaveToFile(fileName, section);
  if (DestOptions->ItemCount() > 0 || TMemIniFile(fileName).ValueExists(section, "Fields"))
    SaveFieldsKey(*DestOptions, fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  SetContainer->LoadFromFile(fileName, section);
  DestOptions->ClearDestItems();
  LoadFieldsKey(*DestOptions, fileName, section);
}

bool TNItemDestSetOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TNItemDestSetOptions>(other);
  return SetContainer->IsSame(*o.SetContainer) && DestOptions->TDestOptions::IsSame(*o.DestOptions);
}

void TNItemDestSetOptions::SelectItem(const TReferableItems& items) {
  SetContainer->ConfigDestItem(*DestOptions, items);
  DestOptions->Refresh();
}

}  // namespace quarlen
