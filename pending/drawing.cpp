/*
** Stand-ins for view items and drawing objects, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/drawing.h"

#include "platform/gdi/qd_bridge.h"
#include "pending/pending_classes.h"

PENDING_CLASS(TViewItem)
PENDING_CLASS(TGroup)
PENDING_CLASS(TShape)
PENDING_CLASS(TRectangle)
PENDING_CLASS(TRoundRect)
PENDING_CLASS(TOval)
PENDING_CLASS(TPicture)
PENDING_CLASS(TLine)
PENDING_CLASS(TArc)
PENDING_CLASS(TPolygon)
PENDING_CLASS(TPictureTextHolder)
PENDING_CLASS(TSpline)
PENDING_CLASS(TText)
PENDING_CLASS(TAnchorText)
PENDING_CLASS(TComposite)
PENDING_CLASS(TDisplayObject)
PENDING_CLASS(TInnard)

namespace nbpending {
OMStatus TMetafileDispatcher(OMMessage* message) { return PendingClassDispatch(message); }
OMStatus TMetafileTextHolderDispatcher(OMMessage* message) { return PendingClassDispatch(message); }
}  // namespace nbpending

extern "C" OSErr DataSetCodePageFont(SInt16 font, SInt16 size, SInt16* codePage) {
  *codePage = 0;
  win32::LOGFONTA logical{};
  OSErr status = win32::MacFont2LogFont(font, 0, size, &logical);
  if (status == noErr) *codePage = 1252;
  return status;
}
