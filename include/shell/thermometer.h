/*
** The thermometer: a small progress window with a text line, a bar that
** fills from the minimum to the maximum and, for a stoppable one, a Stop
** button that asks the running computation to stop. Long operations use
** the indicator calls; an indicator is a pointer to the window's record.
*/
#ifndef NB_INCLUDE_THERMOMETER_H
#define NB_INCLUDE_THERMOMETER_H

#include "om.h"
#include "platform/controls/controls.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

struct ThermometerRecord {
  Str255 text; /* also the window's title when it is made */
  SInt32 minimum;
  SInt32 maximum;
  SInt32 value;
  UInt8 stoppable;
  UInt8 cancelKeyLeftToOthers; /* the computation's own poll sees the key */
  UInt8 stopRequested;
  UInt8 rangeChanged; /* the value pushed the minimum or the maximum */
  WindowPtr window;
  ControlHandle stopButton;
  Rect barRect;
  Rect textRect;
  ObjectID object; /* 0 while it is being disposed */
};

typedef ThermometerRecord* Indicator;

/* Messages of the thermometer class beside the window protocol. */
enum : SInt32 {
  kThermometerGetRecord = 2625,
  kThermometerValuesChanged = 2626,
};

struct ThermometerCreateMessage {
  OMMessage header;
  const ThermometerRecord* initial; /* nil: empty text, 0..100, no Stop */
};
struct ThermometerGetRecordMessage {
  OMMessage header;
  ThermometerRecord* record;
};
struct ThermometerValuesChangedMessage {
  OMMessage header;
  UInt8 eraseBar;
  UInt8 drawBar;
  UInt8 drawText;
};

extern "C" {

Indicator ShowNoStopIndicator(ConstStr255Param title, SInt32 maximum);
Indicator ShowStoppableIndicator(ConstStr255Param title, SInt32 maximum);
OSErr UpdateIndicatorText(Indicator indicator, ConstStr255Param text);
OSErr UpdateIndicatorValue(Indicator indicator, SInt32 value);
OSErr ChangeIndicatorValue(Indicator indicator, SInt32 delta);
OSErr UpdateIndicatorMaximum(Indicator indicator, SInt32 maximum);
void HideIndicator(Indicator indicator);
void ShowIndicator(Indicator indicator);
OSErr RemoveIndicator(Indicator* indicator);
void MakeNotesShowInThisIndicator(Indicator indicator);
void ThermometerCreate(ThermometerRecord* record);
void ThermometerChangedValues(ThermometerRecord* record, UInt8 eraseBar, UInt8 drawBar, UInt8 drawText);
void ThermometerDispose(ThermometerRecord* record);
/* The window of the front progress indicator, nil when none is shown. */
WindowPtr ProgressIndicatorWindow(void);
}

/* The indicator that collects notes instead of the status bar; nil when
   none. */
Indicator NotesIndicator();

#endif
