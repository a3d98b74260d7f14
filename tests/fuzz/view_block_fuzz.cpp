/*
** Fuzz target for the stored block of a view: any bytes are parsed; an
** accepted block is put into a bare view record, and the record's page
** grid, rulers and placement must then work without dividing by zero or
** walking forever: a page is never empty, subdivisions stay in 1..16, and
** the drawing area is whole pages inside the maximum drawing area.
*/
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/memory/memory.h"
#include "platform/printing/printing.h"
#include "view_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  ViewStoredState state{};
  if (ViewParseStoredBlock(std::span<const UInt8>(copy.get(), size), &state) != noErr) return 0;
  if (state.rulers.subdivisions < 1 || state.rulers.subdivisions > 16) std::abort();
  ViewRecord* view = ViewAllocateRecord(0);
  if (view == nullptr) return 0;
  ViewInitRecordDefaults(view, 0, 9);
  view->printRecord = NewHandleClear(sizeof(TPrint));
  ViewApplyStoredState(view, &state);
  SInt16 width = 0, height = 0;
  ViewPageSize(view, &width, &height);
  if (width <= 0 || height <= 0) std::abort();
  const Rect max = ViewMaxDrawingRect();
  const Rect& d = view->drawingArea;
  if (d.right > max.right || d.bottom > max.bottom || (d.right - d.left) % width != 0 ||
      (d.bottom - d.top) % height != 0) {
    std::abort();
  }
  ViewComputeRulers(view);
  Point p{state.visibleRect.top, state.visibleRect.left};
  view->rulers.snapToGrid = 1;
  ViewSnapPointToGrid(view, &p);
  Rect r{0, 0, 40, 60};
  ViewFitRectInDrawingArea(view, &r);
  const int sum = ViewPageIndexAtPoint(view, p) + ViewPagesAcross(view);
  DisposeHandle(view->printRecord);
  view->printRecord = nullptr;
  ViewReleaseRecord(view);
  return sum == -12345 ? 1 : 0;
}
