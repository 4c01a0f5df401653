#include "app/UDBConvertApp.h"

#include <iostream>

#include "app/UAppGlobals.h"
#include "app/UAppServices.h"
#include "app/UExceptions.h"

namespace quarlen {

namespace {

// A product named "<source>To<dest>" converts between two databases.
std::string ProductSide(const std::string& name, bool source) {
  size_t to = name.find("To");
  if (to == std::string::npos) return "";
  return source ? name.substr(0, to) : name.substr(to + 2);
}

}  // namespace

void TDBConvertApp::InitSourceDBType() { SourceDBType = ProductSide(Name, true); }

void TDBConvertApp::InitDestDBType() { DestDBType = ProductSide(Name, false); }

// This build has no database access: a database type can only come from a subclass that
// asks for one, and that must fail loudly rather than run without its database.
void TDBConvertApp::CreateSourceDBObjectFactory() {
  SourceDBObjectFactory = nullptr;
  if (!GetSourceDBType().empty())
    throw Exception("Database type not supported: " + GetSourceDBType());
}

void TDBConvertApp::CreateDestDBObjectFactory() {
  if (IsSameDB()) {
    DestDBObjectFactory = SourceDBObjectFactory;
    return;
  }
  DestDBObjectFactory = nullptr;
  if (!GetDestDBType().empty())
    throw Exception("Database type not supported: " + GetDestDBType());
}

void TDBConvertApp::CreateDBFactories() {
  InitSourceDBType();
  InitDestDBType();
  CreateSourceDBObjectFactory();
  CreateDestDBObjectFactory();
  SourceDBFactory = SourceDBObjectFactory;
  DestDBFactory = DestDBObjectFactory;
}

void TDBConvertApp::FreeDBFactories() {
  SourceDBObjectFactory = DestDBObjectFactory = nullptr;
  SourceDBConvertFactory = DestDBConvertFactory = nullptr;
  SourceDBFactory = DestDBFactory = nullptr;
}

int TDBConvertApp::RunCmdLine() {
  const auto& runner = AppServices().RunCmdLine;
  if (!runner) {
    std::cerr << "Quarlen: this program cannot run command lines." << std::endl;
    return ExitNothingToRun;
  }
  TCmdLineRun run;
  run.Params = Params;
  run.SessionObjectFactory = SessionObjectFactory.get();
  run.SourceDBObjectFactory = SourceDBObjectFactory;
  run.DestDBObjectFactory = DestDBObjectFactory;
  run.SourceDBConvertFactory = SourceDBConvertFactory;
  run.DestDBConvertFactory = DestDBConvertFactory;
  return runner(run);
}

}  // namespace quarlen
