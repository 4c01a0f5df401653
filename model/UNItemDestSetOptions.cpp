// The many-item destination set.
#include "model/UNItemDestSetOptions.h"

#include "model/USessionObjectFactoryIntf.h"

namespace quarlen {

TNItemDestSetOptions::~TNItemDestSetOptions() { SetContainer.reset(); }

void TNItemDestSetOptions::Init() {
  TDestSetOptions::Init();
  SetContainer = ModelObjectFactory().NewDestSetContainOptions(DestType);
}

void TNItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  SetContainer->SaveToFile(fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  SetContainer->LoadFromFile(fileName, section);
}

bool TNItemDestSetOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TNItemDestSetOptions>(other);
  return SetContainer->IsSame(*o.SetContainer);
}

void TNItemDestSetOptions::SelectItem(const TReferableItems& items) {
  SetContainer->ConfigDestItem(*DestOptions, items);
  DestOptions->Refresh();
}

}  // namespace quarlen
