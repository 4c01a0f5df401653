// The destination side of the many-to-many item map.
#include "model/UItemMapDestColumnOptions.h"

namespace quarlen {

bool TItemMapDestColumnOptions::IsSame(const TDataConvertModel& other) const {
  CheckedCast<TItemMapDestColumnOptions>(other);
  return true;
}

std::string TItemMapDestColumnOptions::GetDestItemFieldsMap(const std::string&) const { return ""; }

void TItemMapDestColumnOptions::SetDestItemFieldsMap(const std::string&, const std::string&) {}

}  // namespace quarlen
