// The one-item destination set.
#include "model/U1ItemDestSetOptions.h"

namespace quarlen {

// Writes only the one destination's keys, under the section given.
void T1ItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  DestOptions->SaveToFile(fileName, section);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  DestOptions->LoadFromFile(fileName, section);
  // Refresh runs after every key is read, so it sees the whole loaded set.
  DestOptions->Refresh();
}

bool T1ItemDestSetOptions::IsSame(const TDataConvertModel& other) const {
  // Two sets are the same exactly when their destination options are.
  auto& o = CheckedCast<T1ItemDestSetOptions>(other);
  return DestOptions->IsSame(*o.DestOptions);
}

}  // namespace quarlen
