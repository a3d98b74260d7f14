/*
** The dispatchers of the drawing items' built-in classes, named by the class
** table draw/draw_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_DRAW_DRAW_CLASSES_H
#define NB_DRAW_DRAW_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TViewItem(OMMessage* message);
OMStatus TViewItemMoveChange(OMMessage* message);
OMStatus TGroup(OMMessage* message);
OMStatus TShape(OMMessage* message);
OMStatus TRectangle(OMMessage* message);
OMStatus TRoundRect(OMMessage* message);
OMStatus TOval(OMMessage* message);
OMStatus TPicture(OMMessage* message);
OMStatus TLine(OMMessage* message);
OMStatus TArc(OMMessage* message);
OMStatus TPolygon(OMMessage* message);
OMStatus TPictureTextHolder(OMMessage* message);
OMStatus TSpline(OMMessage* message);
OMStatus TText(OMMessage* message);
OMStatus TAnchorText(OMMessage* message);
OMStatus TComposite(OMMessage* message);
OMStatus TLegendFrame(OMMessage* message);
}

#endif
