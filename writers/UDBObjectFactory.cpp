// Database type names to dialects, connections, log-ons and executors.
#include "writers/UDBObjectFactory.h"

namespace quarlen {

TDBObjectFactory::TDBObjectFactory(const std::string& dbType)
    : FDBType(dbType), FLogon(std::make_unique<TDBLogon>(dbType)), FSqlExecutor(std::make_unique<TUniSqlExecutor>()) {
  FSqlExecutor->SetConnection(&FLogon->GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
  FSqlExecutor.reset();
  FLogon.reset();
}

std::unique_ptr<TDBConnection> TDBObjectFactory::CreateConnection(const std::string& dbType) {
  return NewDBConnection(dbType);
}

}  // namespace quarlen
