// Ctrl-C and the system's requests to end (SIGINT, SIGTERM, SIGHUP) stop a batch run as the run
// page's Stop does: the first of them is only noted, and the run under way ends at its next
// record or write, removes what it made beside its targets and says so in its log. A second
// one ends the program at once, as the signal would have without these handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarlen {

// Installs the handlers (batch mode). A signal that was ignored when the program started (a
// job started with "nohup", or in the background by a shell without job control) stays
// ignored.
void InstallStopSignals();
// One of the signals arrived; it stays so until the program ends.
bool StopSignalled();
// The name of the signal that arrived ("SIGINT"); "" for none.
std::string StopSignalName();

// The run under way: `stop` is its Stop. A signal reaches it once, at the next PollStopSignal,
// also when it arrived before the run began. nullptr when no run goes.
void SetSignalStop(std::function<void()> stop);
// Where a run may end (before each record, in a wait): hands a signal that arrived to the run.
void PollStopSignal();

// The signal changed what the program did: it stopped a run, a step or a download, or sessions
// were left unrun. One that came when the run had nothing left to stop (its last target written)
// did not: that run ends as the written run it is.
void NoteStopSignalActed();
bool StopSignalActed();

// A lock file of the run that the second signal, which ends the program at once, removes first:
// the next run into its target would meet it otherwise. Known by its file (device and number),
// so that a file made since under its name stays. A few at once; the slot, or -1.
int RemoveOnSecondSignal(const std::string& path, uint64_t device, uint64_t number);
void ForgetOnSecondSignal(int slot);

}  // namespace quarlen
