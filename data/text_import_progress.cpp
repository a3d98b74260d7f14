/*
** The progress window of a text import from a file, moved over every pass
** of the import: reading the file (and looking at its bytes), counting the
** rows of a spread scan, the scan itself with the join of its pieces,
** deciding the types and making the columns, and storing the values. Each
** pass has its share of the bar and fills it as its units of work are
** done; a pass that does not run leaves its share to the next, so the bar
** never jumps over work that was not done, and it never moves back. The
** helper threads of a spread scan only count their units (an atomic sum);
** the bar is moved by the import's own thread, at its stop polls, which
** belong to that thread as the window does.
*/
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "busy_signals.h"
#include "data/text_import_engine.h"

namespace nbtext_import {

namespace {

/* Where each pass's share of the bar ends, as a part of what a run of the
   passes shares out, in the order of ImportPass. Reading and counting walk
   the bytes once without cutting fields; the scan cuts and classifies
   every field, which is most of an import; storing copies the cells. */
constexpr double kPassEnds[] = {0.12, 0.2, 0.72, 0.78, 1.0};

struct ImportBar {
  nbdsf::FileProgress* window = nullptr;
  std::thread::id owner;
  /* Where the bar stood when the passes began (again). */
  SInt32 base = 0;
  /* The share of the pass that runs. */
  int pass = -1;
  SInt32 from = 0;
  SInt32 to = 0;
  SInt64 units = 0;
  std::atomic<SInt64> done{0};
  SInt32 shown = 0;
};
ImportBar gImportBar;
std::function<void(ImportPass)> gPassObserver;

bool OnImportThread() { return gImportBar.window != nullptr && std::this_thread::get_id() == gImportBar.owner; }

/* Where the pass that runs has brought the bar. */
SInt32 Standing() {
  const ImportBar& b = gImportBar;
  const SInt64 done = std::clamp<SInt64>(b.done.load(std::memory_order_relaxed), 0, b.units);
  const SInt32 at = b.units > 0 ? b.from + SInt32(SInt64(b.to - b.from) * done / b.units) : b.from;
  return std::max(b.shown, at);
}

bool Show(SInt32 value) {
  gImportBar.shown = std::max(gImportBar.shown, std::min(value, kImportBarUnits));
  return gImportBar.window->SetValue(gImportBar.shown);
}

}  // namespace

void ProgressStart(nbdsf::FileProgress* window) {
  gImportBar.window = window;
  gImportBar.owner = std::this_thread::get_id();
  gImportBar.base = gImportBar.from = gImportBar.to = gImportBar.shown = 0;
  gImportBar.pass = -1;
  gImportBar.units = 0;
  gImportBar.done.store(0);
}

void ProgressAttempt() {
  if (!OnImportThread()) return;
  /* The work of a run that asked for another was done all the same. */
  (void)Show(Standing());
  gImportBar.base = gImportBar.from = gImportBar.to = gImportBar.shown;
  gImportBar.pass = -1;
  gImportBar.units = 0;
  gImportBar.done.store(0);
}

void ProgressFinish() {
  if (OnImportThread()) (void)Show(kImportBarUnits);
}

void ProgressEnd() { gImportBar.window = nullptr; }

void ProgressPass(ImportPass pass, SInt64 units) {
  if (!OnImportThread()) return;
  ImportBar& b = gImportBar;
  const int index = int(pass);
  if (index != b.pass) {
    /* The pass before is done, whatever its units said. */
    (void)Show(b.to);
    if (gPassObserver) gPassObserver(pass);
    b.pass = index;
    b.from = b.shown;
    b.to = std::max(b.from, b.base + SInt32(double(kImportBarUnits - b.base) * kPassEnds[index]));
  } else {
    /* The same pass with other work: it fills what is left of its share. */
    b.from = Standing();
    (void)Show(b.from);
  }
  b.units = std::max<SInt64>(units, 0);
  b.done.store(0);
}

void ProgressAdd(SInt64 units) {
  if (gImportBar.window != nullptr) gImportBar.done.fetch_add(units, std::memory_order_relaxed);
}

void ProgressAt(SInt64 units) {
  if (OnImportThread()) gImportBar.done.store(units, std::memory_order_relaxed);
}

bool Stopped() {
  if (OnImportThread()) return Show(Standing());
  return StopComputation();
}

void SetProgressPassObserver(std::function<void(ImportPass)> observer) { gPassObserver = std::move(observer); }

}  // namespace nbtext_import
