/*
** What the data set window's two files share: data_set_window.cpp keeps
** the records, creation, metrics, layout and drawing; data_set_window_events.cpp
** the scrolling, the window events and the splits.
*/
#ifndef NB_DATASHEET_DATA_SET_WINDOW_PARTS_H
#define NB_DATASHEET_DATA_SET_WINDOW_PARTS_H

#include "datasheet_window.h"
#include "platform/quickdraw/quickdraw.h"

namespace nbdswin {

constexpr SInt16 kHighlightAll = 0, kHighlightNone = 255;
constexpr SInt32 kMaxWindowExtent = 32767;

SheetChromeMetrics Chrome();

void UsePort(DataSetWindow* w);

void ReadMetrics(DataSetWindow* w);

Rect GrowBoxRect(const DataSetWindow* w);

/* The window's update area, drawn at once (after a scroll). */
void DrawPendingArea(DataSetWindow* w);

void InvalidatePanesUsing(DataSetWindow* w, SInt16 range);

Rect PortRect(const DataSetWindow* w);

}  // namespace nbdswin

#endif
