/*
** Fuzz target for the readers of the stored blocks of the histogram, the
** pie chart (with its slice list) and the plotted lines (the line's piece
** list, the straight line's parameters), after the view item's, the
** innard's and the plot base's blocks: the first byte chooses the class
** and whether the reader is given a record or makes its own; the rest is
** the stream. Any input must be refused or read without reading outside
** it; what reads must resolve its lists, validate, store again and go
** without touching objects its lists named before they were resolved.
*/
#include <cstddef>
#include <cstdint>

#include "fuzz_objects.h"
#include "om_classes.h"
#include "om_messages.h"

namespace {

nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

void Exercise(ObjectID plot) {
  OMSendSimpleMsg(plot, kOMResolveStoredIds);
  OMValidateMessage v{};
  v.header.target = plot;
  v.header.code = kOMValidate;
  v.valid = 1;
  (void)OMSendMessage(&v.header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0 || size > 4096) return 0;
  static const ClassID kClasses[5] = {kTHistogramClass, kTPieChartClass, kTPlottedLineClass,
                                      kTPlottedStraightLineClass, kTPlottedCurveClass};
  const ClassID c = kClasses[data[0] % 5];
  nbfuzz::ReadStoredBlock(c, (data[0] / 5) % 2 == 0, data + 1, size - 1, Exercise, true);
  return 0;
}
