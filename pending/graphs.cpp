/*
** Stand-ins for the nominal and level axes and the plots, until that work
** is built: class dispatchers that inherit everything (pending_classes.h).
** The nominal axis (and the level axis below it) makes an axis base record,
** as the axis base does not make its own, so the base's protocol works on
** it.
*/
#include "graph_axes.h"
#include "om_messages.h"
#include "pending/pending_classes.h"
#include "platform/memory/memory.h"

extern "C" OMStatus TNominalAxis(OMMessage* m) {
  if (m->target == 0 || m->code != kOMCreate) return PendingClassDispatch(m);
  Handle* data = &OMArgs<OMCreateMessage>(m).data;
  const bool made = *data == nullptr;
  if (made && (*data = NewHandleClear(Size(sizeof(AxisData)))) == nullptr) return memFullErr;
  const OMStatus status = PendingClassDispatch(m);
  if (status != kOMDone && made) {
    OMSetObjectData(m->target, nullptr);
    DisposeHandle(*data);
    *data = nullptr;
  }
  return status;
}

PENDING_CLASS(TLevelAxis)
PENDING_CLASS(THistogram)
PENDING_CLASS(TPieChart)
PENDING_CLASS(TPlottedLine)
PENDING_CLASS(TPlottedStraightLine)
PENDING_CLASS(TPlottedCurve)
PENDING_CLASS(TPlottedNominalCurve)
