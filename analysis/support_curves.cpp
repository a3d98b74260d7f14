/*
** The redraw request for plotted lines and curves: a change notice without
** a change list, which a plotted curve answers by computing its points again
** and redrawing, whatever it depends on.
*/
#include "analysis_support.h"
#include "om_messages.h"

extern "C" OMStatus UpdatePlottedCurve(ObjectID curve) {
  OMChangeNoticeMessage m{};
  m.header.target = curve;
  m.header.code = kOMChangeNotice;
  m.enquirer = nullptr;
  return OMSendMessage(&m.header);
}
