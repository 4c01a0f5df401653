// See UStopSignals.h. The handler only notes the signal: everything else happens where the run
// looks for it.
#include "app/UStopSignals.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace quarlen {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t Arrived = 0;  // the first signal's number
bool Delivered = false;                  // handed to the run under way
bool Acted = false;                      // it stopped something

std::function<void()>& RunStop() {
  static std::function<void()> stop;
  return stop;
}

// Filled and emptied by the program, read by the handler, which may come between any two steps:
// a slot counts only while Used is set, and it is set last.
struct TLeftover {
  volatile std::sig_atomic_t Used = 0;
  char Path[PATH_MAX] = {};
  uint64_t Device = 0, Number = 0;
};
TLeftover Leftovers[8];

void OnStopSignal(int signal) {
  if (Arrived == 0) {
    Arrived = signal;
    return;
  }
  // The second: the lock files go, then what the signal does by default, once this handler
  // returns. Only calls that are safe in a handler.
  for (TLeftover& leftover : Leftovers) {
    struct stat info;
    if (leftover.Used && lstat(leftover.Path, &info) == 0 && static_cast<uint64_t>(info.st_dev) == leftover.Device &&
        static_cast<uint64_t>(info.st_ino) == leftover.Number)
      unlink(leftover.Path);
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction handler {};
  handler.sa_handler = OnStopSignal;
  sigemptyset(&handler.sa_mask);
  for (int signal : kStopSignals) sigaddset(&handler.sa_mask, signal);
  // Calls the signal interrupts go on; a wait of the program's own (for a lock, a pipe's reader,
  // room in a pipe) looks at the signal every moment.
  handler.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}

bool StopSignalled() { return Arrived != 0; }

std::string StopSignalName() {
  switch (Arrived) {
    case 0: return std::string();
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(Arrived);
  }
}

void SetSignalStop(std::function<void()> stop) { RunStop() = std::move(stop); }

void PollStopSignal() {
  if (Arrived == 0 || Delivered || !RunStop()) return;
  Delivered = true;
  RunStop()();
}

void NoteStopSignalActed() {
  if (Arrived != 0) Acted = true;
}

bool StopSignalActed() { return Acted; }

int RemoveOnSecondSignal(const std::string& path, uint64_t device, uint64_t number) {
  if (path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < static_cast<int>(std::size(Leftovers)); ++slot) {
    TLeftover& leftover = Leftovers[slot];
    if (leftover.Used) continue;
    std::memcpy(leftover.Path, path.c_str(), path.size() + 1);
    leftover.Device = device;
    leftover.Number = number;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    leftover.Used = 1;
    return slot;
  }
  return -1;
}

void ForgetOnSecondSignal(int slot) {
  if (slot >= 0) Leftovers[slot].Used = 0;
}

}  // namespace quarlen
