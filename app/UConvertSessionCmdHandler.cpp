// Batch run of one session file.
#include "app/UConvertSessionCmdHandler.h"

#include "app/UExceptions.h"

namespace quarlen {

bool TConvertSessionCmdHandler::Execute(const std::string& sessionFile, const std::string& logFile) {
  (void)logFile;
  // Sessions, their factory and the executor are not part of this build yet.
  throw Exception("Can not run session file " + sessionFile + ": sessions are not available in this build.");
}

}  // namespace quarlen
