// Which source item goes to which destination item, and in which order: the base of the
// one-to-one, many-to-one and many-to-many item maps.
#pragma once

#include "model/UDataConvertModel.h"
#include "model/UDestSetOptions.h"
#include "model/USourceSetOptions.h"

namespace quarlen {

class TItemMapOptions : public TDataConvertModel {
 public:
  // References set by the session, not owned.
  TSourceSetOptions* SourceSetOptions = nullptr;
  TDestSetOptions* DestSetOptions = nullptr;

  virtual void SetSourceSetOptions(TSourceSetOptions* sourceSet) { SourceSetOptions = sourceSet; }
  virtual void SetDestSetOptions(TDestSetOptions* destSet) { DestSetOptions = destSet; }
  virtual int GetItemCount() const { return SourceSetOptions->GetItemCount(); }
  // Points source and destination at item `index`.
  virtual void SelectItem(int index) = 0;
  virtual void AfterConvertItem(int index) { (void)index; }

 protected:
  // Refuses an item whose target is the very file it reads (see CheckTargetIsNotSource).
  void CheckTargetIsNotSource() const;
};

}  // namespace quarlen
