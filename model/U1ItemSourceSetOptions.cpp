// The one-item source set.
#include "model/U1ItemSourceSetOptions.h"

namespace quarlen {

// Writes only the one source's keys, under the section given.
void T1ItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  SourceOptions->SaveToFile(fileName, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  SourceOptions->LoadFromFile(fileName, section);
  // Refresh runs after every key is read, so it sees the whole loaded set.
  SourceOptions->Refresh();
}

bool T1ItemSourceSetOptions::IsSame(const TDataConvertModel& other) const {
  // Two sets are the same exactly when their source options are; no other state is compared.
  auto& o = CheckedCast<T1ItemSourceSetOptions>(other);
  return SourceOptions->IsSame(*o.SourceOptions);
}

}  // namespace quarlen
