// The destination side of the many-to-many item map over files.
#include "model/UFileItemMapDestColumnOptions.h"

#include "model/UNItemSourceSetOptions.h"
#include "model/UDestSetOptions.h"

namespace quarlen {

std::string TFileItemMapDestColumnOptions::GetDestItemName(int index) const {
  auto& sourceSet = CheckedCast<TNItemSourceSetOptions>(*SourceSet);
  return sourceSet.ItemNameOf((*Items).at(index).SourceName);
}

void TFileItemMapDestColumnOptions::PrepareDestColumns(const std::string&) {
  if (!SourceSet->SourceOptions->MapColumns)
    DestSet->DestOptions->DestNames.Assign(SourceSet->SourceOptions->OriginNames);
}

}  // namespace quarlen
