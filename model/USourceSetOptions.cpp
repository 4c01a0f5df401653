// The source set base.
#include "model/USourceSetOptions.h"

#include "model/USessionObjectFactoryIntf.h"

namespace quarlen {

void TSourceSetOptions::Init() {
  TDataConvertModel::Init();
  SourceOptions = ModelObjectFactory().NewSourceOptions(SourceType);
}

}  // namespace quarlen
