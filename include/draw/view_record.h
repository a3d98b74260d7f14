/*
** The view's record as the view items see it: the items of a view read its
** current drawing style, editing rect, page composite and drawing state
** through it, and the views above them own and fill it (include/view/view_set.h
** holds everything else of the view). `ViewRecord` lives only in memory;
** the stored forms of its parts are written field by field by the view.
*/
#ifndef NB_INCLUDE_VIEW_RECORD_H
#define NB_INCLUDE_VIEW_RECORD_H

#include <cstddef>
#include <vector>

#include "om.h"
#include "platform/controls/controls.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

/* ---- Ruler settings ---- */

/* Memory form of the 64 stored bytes (see ViewRulerSettingsToBytes). */
struct ViewRulerSettings {
  UInt8 snapToGrid;
  UInt8 rulersShown;
  UInt8 gridShown;
  SInt16 zeroV;
  SInt16 zeroH;
  Point rulerMark;
  Fixed gridStep;
  RGBColor gridColour;
  UInt32 unit;              /* 0 inches, 1 centimetres */
  UInt8 pageBreaksShown;
  RGBColor pageBreakColour;
  Fixed pixelsPerUnit;
  UInt16 subdivisions;
  Rect rulerCorner;
  Rect hRuler;
  Rect vRuler;
};
constexpr size_t kViewRulerSettingsBytes = 64;

/* The drawing tools: the palette's cells 0 to 8. */
enum : SInt16 {
  kToolArrow = 0,
  kToolText = 1,
  kToolLine = 2,
  kToolArc = 3,
  kToolRectangle = 4,
  kToolRoundRect = 5,
  kToolOval = 6,
  kToolPolygon = 7,
  kToolSpline = 8,
};

/* The drawing tools' state of a view: the current and previous tool (the
   palette's cells 0-8), the resize-from-centre toggle and the symbol and
   symbol size the palette offers for new plot items. */
struct ViewToolState {
  SInt16 tool = 0;
  SInt16 previousTool = 0;
  UInt8 resizeFromCentre = 0;
  UInt32 plotSymbol = 1;
  UInt32 plotSymbolSize = 5;
};

/* ---- The view record ---- */

struct ViewRecord {
  UInt32 signature;         /* 'View' */
  UInt32 slotKind;          /* 0 free slot, 1 slot in use, 2 own allocation */
  ObjectID viewObject;
  Handle printRecord;       /* 120-byte TPrint */
  ControlHandle hScrollBar;
  ControlHandle vScrollBar;
  Rect contentRect;
  Rect paneRect;
  Rect topStripRect;
  Rect messageRect;
  Rect hScrollRect;
  Rect vScrollRect;
  Rect growRect;
  Rect checkBoxRect;
  Rect drawingArea;
  Rect visibleRect;
  ViewRulerSettings rulers;
  UInt32 reserved1;
  UInt32 reserved2;
  UInt8 trackFlag;
  UInt8 trackFlag2;
  ObjectID pageComposite;
  UInt8 fullRedraw;
  UInt8 drawingSuspended;  /* items invalidate instead of drawing */
  UInt8 drawFlag2;
  UInt8 restoredFlag;       /* saved and restored by TViewSetChange */
  UInt8 changed;
  UInt8 menuFlag;
  Str31 statusText;
  SInt16 appFont;
  SInt16 appSize;
  /* the current drawing style */
  SInt16 fillPattern;
  SInt16 penPattern;
  Fixed penWidth;
  RGBColor penColor;
  RGBColor fillColor;
  RGBColor background;
  SInt16 textFont;
  SInt16 textSize;
  UInt8 textFace;
  /* the style values at positions 52, 48, 44 and 28 of ItemStyleAttributes */
  UInt32 cornerKind;
  Fixed cornerOvalHeight;
  Fixed cornerOvalWidth;
  UInt32 arrowheads;
  SInt16 textJustification;
  SInt16 styleField1;
  UInt8 styleField2;
  UInt8 calcOff;
  ControlHandle calcCheckBox;
  float zoomPercent;
  SInt16 zoom;
  /* mouse tracking state; drawingNesting is the drawing bracket's depth */
  SInt16 trackA;
  SInt16 trackB;
  Point trackPoint;
  SInt32 drawingNesting;
  SInt16 paneWidth;
  ObjectID analysisSet;
  Rect zoomBoxRect;
  Rect calcBoxRect;
  ObjectID browserTile;
  Handle selectedUsage;
  Handle holdingUsage;
  UInt8 lateFlag;
  SInt16 lateShort;
  UInt32 lateLong;
  Rect lateRect;
  UInt8 deriveCalcOff;
  UInt8 openZoomed;
  UInt32 savedChangeCount;

  /* Fields the view items read. */
  RGBColor textColor;
  Rect windowArea;
  Rect editingTextRect;
  UInt8 singleSelection;    /* the reshape mode */
  UInt8 selectionStyleStale;
  GrafPtr port;             /* the window, drawn into inside the bracket */

  /* Drawing suspension: nothing draws while requests are above 0; what an
     update would have drawn meanwhile is collected (window coordinates). */
  SInt16 drawingRequests;
  RgnHandle pendingInval;
  /* Every rect given to ViewInvalRect (view coordinates), so that a
     headless run can tell what an update will draw. */
  std::vector<Rect> invalidated;

  /* The window's event handling: the Control key as last seen (it flips
     the single-selection mode while held), whether the window is active,
     and the view point of the last content click. */
  UInt8 lastControl;
  UInt8 active;
  Point insertionPoint;

  ViewToolState tools;
};

/* What the browsers and the items ask of a view: its page composite
   (1453), the analysis displays of its items, all or the selected ones
   (1755), and the count of selected objects (526, which a group answers
   for its members). */
enum : SInt32 {
  kViewSelectedObjectCount = 526,
  kViewReturnComposite = 1453,
  kViewSelectedToViewObject = 1455,
  kViewAnalysisDisplays = 1755,
  kItemSelectedByBrowser = 559,
};
struct ViewCompositeMessage { /* 1453 */
  OMMessage header;
  ObjectID composite; /* out */
};
struct ViewAnalysisDisplaysMessage { /* 1755 */
  OMMessage header;
  UInt32 one;
  UInt8 selectedOnly;
  SInt16 count;    /* out */
  Handle displays; /* out: u32 display identifiers */
  UInt8 made;      /* out: the handle is the caller's */
};

#endif
