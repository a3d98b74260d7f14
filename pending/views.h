/*
** Stand-ins for the views and results tables' routines the analysis
** framework calls, until that work is built: the default role lists (real
** logic over the string lists), the view's busy mark and drawing
** suspension, which without views only count for tests, and the view
** class's store-results setting.
**
** Stand-in of the view window's services that view items rely on, until
** the views work lands: the view record's style fields, its page composite,
** the drawing bracket, the grid, the drag and resize trackers (driven by a
** scripted mouse track), the mapping and geometry helpers.
**
** A view here is any object registered with ViewStandInAttach, which gives
** it a record and a page composite; the helpers whose rules are fixed
** (mappings, ConstrainPoint, RectEnclosedBy, OvalPointAtAngle ...) follow
** those rules, the rest keep only what the items can observe.
*/
#ifndef NB_PENDING_VIEWS_H
#define NB_PENDING_VIEWS_H

#include <string>
#include <vector>

#include "variable_usage.h"
#include "view_items.h"

extern "C" {
/* Message 1000's default answer: roles 1, -1 and 8. */
OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions);
/* Message 1753's default answer: roles 1, 2, -1 and 8. */
OMStatus DefaultRoleSummary(SInt16* count, Handle* entries);
/* Marks the view busy-stopped, which switches its analysis set's
   calculation off. */
void ViewBeginBusy(ObjectID view);
void ViewSuspendDrawing(ObjectID view);
void ViewResumeDrawing(ObjectID view);
void ViewFlushPendingInval(ObjectID view);
void ViewForceDrawingOn(ObjectID view, SInt16* count);
void ViewSetDrawingRequestCount(ObjectID view, SInt16 count);
void ViewSend1456(ObjectID view, ObjectID object);
/* The view class's setting for storing analysis results with documents
   (on when the class has no settings, as now); tests may turn it off. */
Boolean ViewClassStoresResults(void);
void SetViewClassStoresResultsForTesting(Boolean on);
}

/* Tests: how often ViewBeginBusy ran, and the view of the last call. */
SInt32 PendingViewBusyCount();
ObjectID PendingLastBusyView();
void PendingViewsReset();

struct ViewRecord {
  ObjectID object;
  ObjectID pageComposite;
  /* current drawing style */
  SInt16 fillPattern;
  SInt16 penPattern;
  Fixed penWidth;
  RGBColor penColor;
  RGBColor fillColor;
  UInt32 cornerKind;
  Fixed cornerOvalHeight;
  Fixed cornerOvalWidth;
  UInt32 arrowheads;
  /* current text style */
  SInt16 textFont;
  SInt16 textSize;
  UInt8 textFace;
  RGBColor textColor;
  SInt16 textJustification;
  RGBColor background;
  Rect contentRect;
  Rect drawingArea;
  Rect windowArea;
  Rect editingTextRect;
  UInt8 singleSelection;     /* the reshape mode */
  UInt8 drawingSuspended;
  UInt8 selectionStyleStale;
  SInt32 drawingNesting;
  GrafPtr port;              /* drawn into inside the bracket when set */
  /* What the stand-in lets tests observe. */
  std::vector<Rect> invalidated;
};

/* ---- Stand-in controls ---- */

/* Gives an object a view record and a page composite (in the object's
   document); answers the record, nil when the composite cannot be made. */
ViewRecord* ViewStandInAttach(ObjectID viewObject);
/* Forgets every view record (their page composites are disposed). */
void ViewStandInReset(void);
/* The mouse track the next tracker replays, one point per poll; the button
   is released after the last point. Shift applies ConstrainPoint. */
void ViewStandInScriptMouse(const std::vector<Point>& track, bool shiftHeld = false);
/* Whether a rect is visible: everything when `area` is empty (default). */
void ViewStandInSetVisibleArea(const Rect& area);

/* ---- The view's services ---- */

typedef void (*TrackOutlineProc)(void* arg);
typedef void (*TrackPointProc)(Point point, void* arg);
typedef void (*TrackRectProc)(const Rect* rect, void* arg);
typedef Point (*TrackConstrainProc)(Point point, Point anchor, void* arg);

ViewRecord* GetViewPtrFromId(ObjectID view);
ObjectID ViewGetObjectID(const ViewRecord* view);
Boolean ViewIsIdle(ObjectID view);
void ViewBeginDrawing(ViewRecord* view);
void ViewEndDrawing(ViewRecord* view);
void ViewInvalRect(ViewRecord* view, const Rect* rect);
void ViewFitRectInDrawingArea(ViewRecord* view, const Rect* rect);
void ViewSetSingleSelectionMode(ViewRecord* view, Boolean on);
Boolean ViewGetSingleSelectionMode(const ViewRecord* view);
void ViewGatherSelectionStyle(Handle items, ItemStyleAttributes* style);
Boolean RectIsVisible(const Rect* rect);

Point TrackDragItem(ViewRecord* view, Point start, TrackOutlineProc erase, TrackPointProc move,
                    TrackConstrainProc constrain, Boolean outline, const Rect* outlineRect, void* eraseArg,
                    void* moveArg, void* constrainArg);
/* Answers the final rect; the caller knows the handle. */
Rect TrackResizeItem(ViewRecord* view, Point anchor, SInt32 handle, const Rect* start, TrackOutlineProc erase,
                     TrackRectProc draw, TrackConstrainProc constrain, Boolean flag, const Rect* rect,
                     Point minimumSize, void* eraseArg, void* drawArg, void* constrainArg);
Point ConstrainPoint(Point point, Point anchor);
Point ViewConstrainCallback(Point point, Point anchor, void* arg);

/* Mappings. */
void MappingInit(ItemMapping* mapping, const Rect* source, const Rect* destination);
void MappingInitDefault(ItemMapping* mapping);
Rect MappingMapRect(const ItemMapping* mapping, const Rect* rect);
Boolean MappingChangesSize(const ItemMapping* mapping);

/* Geometry. */
Point PtDelta(Point a, Point b);
Boolean RectEnclosedBy(const Rect* rect, const Rect* outer);
Rect RectFromPointPair(Point a, Point b);
void SetRectFromPoints(Rect* rect, Point a, Point b);
Point OffsetPointByHalfPen(Point point, SInt16 penSize);
void OvalPointAtAngle(const Rect* rect, SInt16 angle, Point* point);

/* What the results browser asks of a view until views are built: the
   messages' layouts, and the view's selection services, which note their
   calls for tests. */
enum : SInt32 {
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

extern "C" {
OMStatus ViewSendToSelectedItem(ObjectID view, SInt32 code);
OMStatus ViewSendToViewObject(ObjectID view, SInt32 code);
OMStatus SelectViewItemOfObject(ObjectID view, ObjectID object);
OMStatus ViewScrollItemIntoView(ObjectID view, ObjectID object);
}

/* Tests: the calls above, one line each ("item 559", "view 1455",
   "select <id>", "scroll <id>"). */
std::vector<std::string>& PendingViewSelectionCalls();

/* What the analysis browser asks of a view until views are built: the
   distinct analyses behind the selected display objects (a new handle the
   caller disposes; count 0 and nil when none), and the variables waiting
   in the view's holding area, which leave it (nil when none). Tests say
   what a view holds. */
extern "C" {
OMStatus DetermineSelectedAnalyses(ObjectID view, UInt8 unused, SInt32* count, Handle* analyses);
VarUsage ReturnHoldingAreaVariables(ObjectID view);
}
void PendingSetSelectedAnalyses(ObjectID view, const std::vector<ObjectID>& analyses);
/* The view keeps a copy of the usage. */
void PendingSetHoldingArea(ObjectID view, VarUsage usage);
void PendingClearViewSelections();

#endif
