// Second level of the application chain: start-up engine settings and the database
// versions that the error report shows.
#pragma once

#include "app/UApp.h"

namespace quarlen {

class TDataApp : public TApp {
 public:
  // The singleton as a TDataApp; raises Exception "TDataApp not create." when there is none.
  static TDataApp* GetDataApp();

  void InitEngineSettings() override { MaxProgressStep = 1000; }
  virtual int GetSourceDBVersion() = 0;
  virtual int GetDestDBVersion() = 0;

 protected:
  using TApp::TApp;
};

}  // namespace quarlen
