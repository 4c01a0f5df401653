/*
 * Creates the application singleton from ProgramParams on the first request and, through the
 * installed services, builds its session manager and batch-file creator; either factory may be
 * absent, which leaves that object empty.
 */
#include "app/UQuarlen.h"

#include "app/UAppServices.h"

namespace quarlen {

TQuarlen::TQuarlen(std::vector<std::string> params) : TQuarlenApp(std::move(params)) {}

TQuarlen* TQuarlen::GetInstance() {
  if (auto* app = dynamic_cast<TQuarlen*>(FInstance)) return app;
  auto app = std::make_unique<TQuarlen>(ProgramParams);
  app->Create();  // on failure it has already unregistered itself
  return app.release();
}

void TQuarlen::CreateAppObjects() {
  const TAppServices& services = AppServices();
  if (services.NewBatchFileCreator) BatchFileCreator = services.NewBatchFileCreator();
  if (services.NewSessionManager)
    SessionManager = services.NewSessionManager(BatchFileCreator.get());
}

// The session manager is dropped before the creator whose pointer it was handed.
void TQuarlen::FreeAppObjects() {
  SessionManager.reset();
  SavedTaskList = nullptr;
  SavedTaskStore = nullptr;
  BatchFileCreator.reset();
}

}  // namespace quarlen
