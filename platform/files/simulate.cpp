/*
** The simulated failures of simulate.h. Locked files and protected folders
** are kept by canonical path so that any spelling of the path finds them.
*/
#include "platform/files/simulate.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/files/internal.h"

namespace {

struct Simulation {
  std::set<std::string> locked;
  std::set<std::string> readOnlyFolders;
  int64_t bytesLeft = -1;
  int32_t openLimit = 0;
  int32_t writesBeforeKill = 0;
};

Simulation& State() {
  static Simulation state;
  return state;
}

/* The canonical form of a path whose last component may not exist yet. */
std::string CanonicalEntry(const std::string& path) {
  std::string absolute = nbfiles::NormalizeAbsolute(path);
  if (absolute == "/") return absolute;
  char* real = realpath(nbfiles::ParentOf(absolute).c_str(), nullptr);
  if (real == nullptr) return absolute;
  std::string folder(real);
  free(real);
  return (folder == "/" ? "" : folder) + "/" + nbfiles::LeafOf(absolute);
}

void Toggle(std::set<std::string>* set, const std::string& path, bool on) {
  if (on) {
    set->insert(path);
  } else {
    set->erase(path);
  }
}

}  // namespace

void PlatformSimulateLocked(const std::string& path, bool locked) {
  Toggle(&State().locked, CanonicalEntry(path), locked);
}

void PlatformSimulateReadOnlyFolder(const std::string& folder, bool readOnly) {
  char* real = realpath(folder.c_str(), nullptr);
  std::string canonical = real != nullptr ? std::string(real) : nbfiles::NormalizeAbsolute(folder);
  free(real);
  Toggle(&State().readOnlyFolders, canonical, readOnly);
}

void PlatformSimulateDiskFull(int64_t bytesLeft) { State().bytesLeft = bytesLeft; }

void PlatformSimulateOpenFileLimit(int32_t maxOpen) { State().openLimit = maxOpen; }

void PlatformSimulateKillAtWrite(int32_t nth) { State().writesBeforeKill = nth > 0 ? nth : 0; }

void PlatformResetFileSimulation() { State() = Simulation{}; }

PlatformForkCalls PlatformForkCallCounts() { return nbfiles::ForkCalls(); }

void PlatformResetForkCallCounts() { nbfiles::ForkCalls() = PlatformForkCalls{}; }

namespace nbfiles {

bool SimulatedLocked(const std::string& path) { return State().locked.count(path) != 0; }

bool SimulatedReadOnlyFolder(const std::string& folder) { return State().readOnlyFolders.count(folder) != 0; }

int64_t SimulatedSpaceFor(int64_t growth) {
  int64_t left = State().bytesLeft;
  return left < 0 || growth <= left ? growth : left;
}

void SimulatedSpaceUsed(int64_t growth) {
  if (State().bytesLeft >= 0) State().bytesLeft -= std::min(growth, State().bytesLeft);
}

void SimulatedWriteStarts() {
  int32_t& left = State().writesBeforeKill;
  if (left > 0 && --left == 0) raise(SIGKILL);
}

int32_t SimulatedOpenLimit() { return State().openLimit; }

PlatformForkCalls& ForkCalls() {
  static PlatformForkCalls calls;
  return calls;
}

void SimulatedPathMoved(const std::string& from, const std::string& to) {
  Simulation& s = State();
  if (s.readOnlyFolders.erase(from) != 0) s.readOnlyFolders.insert(to);
}

}  // namespace nbfiles
