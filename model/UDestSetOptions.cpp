// The destination set base.
#include "model/UDestSetOptions.h"

#include "model/USessionObjectFactoryIntf.h"

namespace quarlen {

void TDestSetOptions::Init() {
  TDataConvertModel::Init();
  DestOptions = ModelObjectFactory().NewDestOptions(DestType);
}

}  // namespace quarlen
