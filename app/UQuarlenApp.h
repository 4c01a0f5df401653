// Fifth level of the application chain: this product's choices. A file converter with no
// database side, a progress cap of 10000 rows and the product's session object factory.
#pragma once

#include "app/UDBConvertApp.h"

namespace quarlen {

class TQuarlenApp : public TDBConvertApp {
 public:
  void InitEngineSettings() override { MaxProgressStep = 10000; }
  void CreateSessionObjectFactory() override;
  void InitSourceDBType() override { SourceDBType.clear(); }
  void InitDestDBType() override { DestDBType.clear(); }

 protected:
  using TDBConvertApp::TDBConvertApp;
};

}  // namespace quarlen
