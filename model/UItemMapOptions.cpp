// The item map base.
#include "model/UItemMapOptions.h"

#include "model/UFileDestOptions.h"

namespace quarlen {

void TItemMapOptions::CheckTargetIsNotSource() const {
  // If any of the four links is not set yet, there is nothing to compare, so the check is skipped.
  if (!SourceSetOptions || !DestSetOptions || !SourceSetOptions->SourceOptions || !DestSetOptions->DestOptions)
    return;
  // Qualified so that it calls the namespace function, not this member of the same name.
  quarlen::CheckTargetIsNotSource(*SourceSetOptions->SourceOptions, *DestSetOptions->DestOptions);
}

}  // namespace quarlen
