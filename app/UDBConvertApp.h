// Fourth level of the application chain: the database-side factories of both sides and
// the command-line run. This program converts files only, so its subclass leaves both
// database types empty and no database factory is ever made.
#pragma once

#include <string>

#include "app/UConvertApp.h"

namespace quarlen {

class TDBObjectFactory;
class TDBConvertObjectFactory;

class TDBConvertApp : public TConvertApp {
 public:
  int RunCmdLine() override;
  int GetSourceDBVersion() override { return 0; }  // no database factory in this build
  int GetDestDBVersion() override { return 0; }

  void CreateDBFactories() override;
  void FreeDBFactories() override;

  virtual void InitSourceDBType();
  virtual void InitDestDBType();
  virtual std::string GetSourceDBType() const { return SourceDBType; }
  virtual std::string GetDestDBType() const { return DestDBType; }
  virtual void CreateSourceDBObjectFactory();
  virtual void CreateDestDBObjectFactory();
  virtual bool IsSameDB() const { return false; }

  std::string SourceDBType, DestDBType;
  TDBObjectFactory* SourceDBObjectFactory = nullptr;
  TDBObjectFactory* DestDBObjectFactory = nullptr;
  TDBConvertObjectFactory* SourceDBConvertFactory = nullptr;
  TDBConvertObjectFactory* DestDBConvertFactory = nullptr;

 protected:
  using TConvertApp::TConvertApp;
};

}  // namespace quarlen
