// Process-wide state of the running application that modules across the program read:
// the user-interface agent, the session object factory, the mode, the progress cap, the
// saved-task list and the convert-type options of the session being set up or run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarlen {

class TUIAgent;
class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TDBObjectFactory;
class TMRUListFileStore;
class TStoreInfoMRUList;

// Set by the application constructor; lives until the process ends.
extern TUIAgent* GlobalUIAgent;
// The application's factory (not a second one); nil until the application is created.
extern TConvertSessionObjectFactory* GlobalSessionObjectFactory;
// True from the moment the GUI mode starts; never in batch mode.
extern bool GUIRunning;
// Upper bound of the progress step; the application start sets it to 10000.
extern int32_t MaxProgressStep;
// The session manager's saved-task list and its file store (nil without a manager).
extern TStoreInfoMRUList* SavedTaskList;
extern TMRUListFileStore* SavedTaskStore;
// Database factories: always nil in this program.
extern TDBObjectFactory* SourceDBFactory;
extern TDBObjectFactory* DestDBFactory;
// The convert-type options of the session being set up or run (not owned).
extern TConvertTypeOptions* CurrentConvertTypeOptions;
// The command-line parameters of the process, program name excluded.
extern std::vector<std::string> ProgramParams;

}  // namespace quarlen
