// The main routine shared by both programs: builds the application from the process
// parameters, runs it and gives back the exit status.
#pragma once

namespace quarlen {

// `programName` is the name the per-user folder rule sees ("Quarlen" or "QuarlenCmd").
// Installs the command-line services; the desktop program installs its own (agent,
// dialogs) before calling.
int RunProgram(int argc, char** argv, const char* programName);

}  // namespace quarlen
