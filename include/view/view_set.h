/*
** The view window: the output window that holds the tables and graphs of
** analyses (and shapes and texts) as view items on a grid of printer pages.
**
** This header exports the view's record (`ViewRecord`), the geometry
** helpers every item uses, the page grid and placement of new items, the
** rulers, grid and snapping, the stored block of a view and its class
** settings, the window's pane layout, and the view's drawing and scrolling
** services. Records that are stored (the view block, the ruler settings
** inside a view set change, the 'VIEW' preference) are little-endian and
** written field by field; `ViewRecord` itself lives only in memory.
*/
#ifndef NB_INCLUDE_VIEW_SET_H
#define NB_INCLUDE_VIEW_SET_H

#include <cstddef>
#include <span>
#include <vector>

#include "index.h"
#include "om.h"
#include "om_documents.h"
#include "om_protocols.h"
#include "string_store.h"
#include "variable_usage.h"
#include "platform/controls/controls.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/windows/windows.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "view_items.h"
#include "view_record.h"
#include "view_text.h"

/* ---- Constants ---- */

/* Messages of the view and its page composite that view_items.h does not
   name. */
enum : SInt32 {
  kViewRecordGrowth = 574,
  kViewAddTaskObject = 575,
  kViewRemoveTaskObject = 576,
  kViewRunPendingItemTasks = 1527,
  kViewReturnAnalysisSet = 1475,
  kViewFullRedraw = 1474,
  kViewScrollItemIntoView = 1460,
  kViewDeselectAll = 1455,
  kViewAddItem = 1462,
  kViewDeleteItem = 1463,
  kViewBringToFront = 1468,
  kViewSendToBack = 1469,
  kViewBringForward = 1470,
  kViewSendBackward = 1471,
};
constexpr OMStatus kViewUnresolved = 820;

/* 574: a display object's height changed (in memory only). */
struct ViewGrowthMessage {
  OMMessage header;
  ObjectID object;
  Point displacement;
  Rect oldBounds;
  Rect newBounds;
};

/* 575, 576: an item with deferred drawing work; 576 sends it 15 first when
   sendRemoved is set. */
struct ViewTaskObjectMessage {
  OMMessage header;
  ObjectID object;
  UInt8 sendRemoved;
};

constexpr UInt32 kViewSignature = 0x56696577;   /* 'View' */
constexpr UInt32 kViewClassCode = 0x56494557;   /* 'VIEW' */
constexpr SInt16 kDefaultPageWidth = 720;
constexpr SInt16 kDefaultPageHeight = 960;
constexpr SInt16 kMaxDrawingExtent = 16384;
constexpr SInt16 kSmallDrawingExtent = 5242;
constexpr SInt16 kDefaultPaneWidth = 140;
constexpr SInt16 kCalcBoxWidth = 140;
constexpr SInt16 kCalcBoxHeight = 30;
constexpr SInt16 kRulerThickness = 15;
constexpr SInt16 kPlacementMargin = 18;
constexpr UInt16 kMinSubdivisions = 1;
constexpr UInt16 kMaxSubdivisions = 16;



extern "C" {

/* ---- Class settings and limits ---- */

/* 'VIEW' preference: 18 bytes, version 0x00010002. */
constexpr UInt32 kViewSettingsVersion = 0x00010002;
constexpr UInt32 kViewSettingsVersionOld = 0x00010001;
constexpr size_t kViewSettingsBytes = 18;

/* The class settings in use (nil: the class has none). */
Handle ViewClassSettings(void);
void SetViewClassSettings(Handle settings);
/* Builds the settings from the preferences file (or the defaults). */
OMStatus ViewLoadClassSettings(Handle* settings);
/* Fills an 18-byte record with the defaults. */
void ViewDefaultClassSettings(UInt8 record[kViewSettingsBytes]);
UInt8 ViewSetClassFlag12(void);
UInt8 ViewSetClassFlag16(void);
UInt8 GetViewSetClassFlag(void);
/* Recomputes the maximum drawing area; nil uses the class's own settings. */
void SetViewDrawingLimits(Handle settings);
void ViewComputeMaxDrawingRect(Handle settings);
/* Writes a sealed copy of an 18-byte record to the preferences file as
   'PREF' "VIEW"; the caller keeps the handle. */
OMStatus ViewWriteClassSettings(Handle settings);

/* The class's preference topics: 225 lists one, the view settings; 226
   runs topic 1, the view settings dialog ('DCmd' 1104), or topic 2, the
   palette colours dialog ('DCmd' 1108). */
OMStatus ViewPreferenceTopics(OMMessage* message);
OMStatus ViewPreferenceDialog(OMMessage* message);
void ViewSettingsDialog(void);
/* OK of the settings dialog: the record becomes the class settings, is
   written to the preferences file and the maximum drawing area follows. */
OMStatus ViewSettingsConfirm(const UInt8 record[kViewSettingsBytes]);
void ViewPaletteColorsDialog(void);
Rect ViewMaxDrawingRect(void);
/* The page of a stored print record, or 720 x 960 when it is empty or
   larger than the maximum drawing extent. */
Rect ViewCheckedPage(const void* printRecord, size_t size);

/* ---- View records ---- */

ViewRecord* GetViewPtrFromId(ObjectID view);
ObjectID ViewGetObjectID(const ViewRecord* view);
/* A zeroed record with its signature, listed in the view list; nil
   without memory. */
ViewRecord* ViewAllocateRecord(ObjectID viewObject);
void ViewReleaseRecord(ViewRecord* view);
void ViewInitScale(ViewRecord* view);
/* The record's defaults that need no window (style, rulers, drawing area). */
void ViewInitRecordDefaults(ViewRecord* view, SInt16 font, SInt16 size);
SInt32 ViewListCount(void);

/* ---- Pages ---- */

void ViewPageSize(const ViewRecord* view, SInt16* width, SInt16* height);
SInt16 ViewPageWidth(const ViewRecord* view);
SInt16 ViewPageHeight(const ViewRecord* view);
void ViewPointToPages(const ViewRecord* view, SInt16* h, SInt16* v);
void ViewRectSizeInPages(const ViewRecord* view, const Rect* rect, SInt16* across, SInt16* down);
void ViewDrawingAreaPages(const ViewRecord* view, SInt16* across, SInt16* down);
SInt16 ViewPagesAcross(const ViewRecord* view);
SInt16 ViewPagesDown(const ViewRecord* view);
SInt16 ViewPagesForWidth(const ViewRecord* view, SInt16 x);
SInt16 ViewPagesForHeight(const ViewRecord* view, SInt16 y);
Boolean SizeExceedsDrawingLimit(SInt32 width, SInt32 height, SInt16 margin);
Boolean RectExceedsDrawingLimit(const Rect* rect, SInt16 margin);
SInt16 ViewPageIndexAtPoint(const ViewRecord* view, Point point);
Boolean ViewCompositeExtent(const ViewRecord* view, Rect* extent);
Boolean ViewSetPageCount(ViewRecord* view, SInt16 across, SInt16 down);
void ViewShrinkPagesToContent(ViewRecord* view);
void ViewFitPageGridToItems(ViewRecord* view);
Boolean ViewFitRectInDrawingArea(ViewRecord* view, Rect* rect);
void ViewPlaceNewItemRect(ViewRecord* view, Rect* rect);
void ViewPlaceRect(ViewRecord* view, Rect* rect);
SInt16 ViewRoundPagesUp(ViewRecord* view);
Boolean ViewGrowToRect(ViewRecord* view, const Rect* rect);
Boolean ViewGrowToHoldRect(ViewRecord* view, Rect* rect);
void ViewCentreRectInView(ViewRecord* view, Rect* rect);
/* Where a rect goes, searched from the candidate (already in its page
   column and snapped): while it lies in the drawing area it moves down by
   the grid size (at least 1 pixel), snapped again, until it touches no part
   of `occupied` (nil: nothing is) and, unless page breaks are allowed, does
   not cross page breaks needlessly (more than its height forces). A rect
   that leaves the drawing area goes to the first column below it (when it
   was beyond that column) and the page grid grows to hold it; when the grid
   cannot grow it moves one page right, 36 pixels below the top; when that
   fails too it ends 18 pixels inside the last column's bottom left. */
Rect ViewFindFreeSpot(ViewRecord* view, const Rect* candidate, RgnHandle occupied, Boolean allowPageBreaks);

/* ---- Rulers, grid and snapping ---- */

void ViewInitRulerSettings(ViewRecord* view);
void ViewComputeRulerRects(ViewRecord* view);
void ViewComputeRulers(ViewRecord* view);
void ViewClipRulersToDrawingArea(ViewRecord* view);
/* The tick lengths by position within a unit. */
void ViewRulerTickTable(UInt16 subdivisions, UInt32 unit, SInt16 table[16]);
Point ViewGridPoint(const ViewRecord* view, Point point);
void ViewSnapPointToGrid(const ViewRecord* view, Point* point);
void ViewSnapWindowPoint(const ViewRecord* view, Point* point);
void ViewSnapRectToGrid(const ViewRecord* view, Rect* rect);
void DrawViewRulers(ViewRecord* view);
void DrawViewPageGrid(ViewRecord* view);
void ViewTrackRulerMarks(ViewRecord* view, Point point);
/* Draws the mark rulerMark names once more (it toggles); after the
   rulers were drawn afresh it is back on the screen. */
void ViewRedrawRulerMark(ViewRecord* view);
/* Drags the rulers' zero point when the mouse went down in the rulers
   (window coordinates); one undoable step. False when the rulers did not
   take the click or the release was outside them and the page area. */
Boolean ViewDragRulerZero(ViewRecord* view, Point point);
/* A press in the rulers (window coordinates) drags their zero point; true
   when the rulers took it. */
Boolean ViewClickRulers(ViewRecord* view, Point point);
/* Arrange menu 20 commands 1 to 7; UpdateViewMenuTexts sets its texts. */
void DoArrangeCommand(ViewRecord* view, SInt16 item);
void UpdateViewMenuTexts(ViewRecord* view);
/* The ruler settings dialog ('DCmd' 1103); the view is unchanged when it
   cannot run or is cancelled. */
void ViewRulerSettingsDialog(ViewRecord* view);
/* Moves each selected item whose top-left is off the grid onto it; with
   ownTransaction, inside a transaction named after arrange item 6. */
void ViewSnapSelectionToGrid(ViewRecord* view, Boolean ownTransaction);
/* The STR# 1104 item each arrange menu item shows (0 when unchanged). */
SInt16 ViewArrangeMenuText(const ViewRecord* view, SInt16 item);
/* The ruler settings a dialog confirmed: the subdivisions are kept within
   1..16; answers whether anything changed. */
Boolean ViewApplyRulerSettings(ViewRecord* view, UInt32 unit, UInt16 subdivisions, RGBColor grid,
                               RGBColor pageBreaks);
/* Records the view's ruler settings, restored flag and usage lists in the
   open transaction (once per view and transaction; nothing outside one). */
OMStatus EmitViewSetChange(ObjectID view);
OMStatus ViewAnnounceChange(ObjectID view);
void ViewRulerSettingsToBytes(const ViewRulerSettings* settings, UInt8 bytes[kViewRulerSettingsBytes]);
void ViewRulerSettingsFromBytes(const UInt8 bytes[kViewRulerSettingsBytes], ViewRulerSettings* settings);

/* ---- Stored block ---- */

constexpr size_t kViewBlockBytes = 292;
constexpr UInt32 kViewBlockTag = 0x00010003;
constexpr OMStatus kViewBadVersion = 819;

/* Fills the 292 bytes from the record; the object references are the
   stored identifiers the caller flattened. */
void ViewBuildStoredBlock(const ViewRecord* view, Boolean zoomed, const Rect* userState, SInt16 storedFont,
                          UInt32 storedComposite, UInt32 storedAnalysisSet, UInt32 storedBrowserTile,
                          UInt8 block[kViewBlockBytes]);
/* The parts of a stored block the reader takes over. */
struct ViewStoredState {
  UInt32 tag;
  UInt8 zoomed;
  UInt8 calcOff;
  UInt8 deriveCalcOff;
  Rect userState;
  UInt8 printRecord[120];
  Rect drawingArea;
  Rect visibleRect;
  ViewRulerSettings rulers;
  UInt8 trackFlag;
  SInt16 textFont;
  UInt8 textFace;
  SInt16 textSize;
  RGBColor penColor;
  SInt16 fillPattern;
  SInt16 penPattern;
  Fixed penWidth;
  RGBColor fillColor;
  RGBColor background;
  Fixed cornerOvalWidth;
  Fixed cornerOvalHeight;
  UInt32 cornerKind;
  UInt32 storedComposite;
  UInt32 storedAnalysisSet;
  UInt32 storedBrowserTile;
  SInt16 paneWidth;
};
/* Checks and decodes a stored block: 819 for a tag whose high half is not
   0x0001, eofErr for fewer than 292 bytes. Damaged fields are mended
   (page, subdivisions, drawing area). */
OMStatus ViewParseStoredBlock(std::span<const UInt8> bytes, ViewStoredState* state);
/* Puts a parsed block into a record (the window comes from the caller). */
void ViewApplyStoredState(ViewRecord* view, const ViewStoredState* state);

/* ---- Window layout ---- */

/* The frame parts of a window of port rect r (at 0, 0). */
void ViewLayoutRects(ViewRecord* view, const Rect* port, SInt16 scrollBarWidth, SInt16 checkBoxWidth);
void ViewMinimumSize(const ViewRecord* view, SInt16* width, SInt16* height);
/* The stagger point of new windows and the rect of the next window. */
void ResetViewStagger(void);
Point ViewStaggerPoint(void);
Rect ViewNextWindowRect(const Rect* defaultRect, const Rect* rect1112);

/* ---- The window ---- */

ViewRecord* ViewCreateWindow(ObjectID object, ConstStr255Param title, SInt16 font, SInt16 size);
void ViewDisposeWindow(ViewRecord** view);
void ViewLayout(ViewRecord* view);
/* The frame's rects laid out anew for the window's size, its scroll bars
   moved and redrawn. */
void ViewLayoutFrame(ViewRecord* view);
void ViewRelayout(ViewRecord* view);
void ViewResizeWindow(ViewRecord* view, SInt16 width, SInt16 height);
void ViewResize(ViewRecord* view, SInt16 width, SInt16 height);
void ViewQueueIdleTask(ViewRecord* view);
void ViewRefreshStatusText(ViewRecord* view);
void ViewMarkChanged(ViewRecord* view);

/* ---- Coordinates, drawing and scrolling ---- */

void ViewToWindowPoint(const ViewRecord* view, Point* point);
void ViewWindowToViewPoint(const ViewRecord* view, Point* point);
void ViewToWindowRect(const ViewRecord* view, Rect* rect);
void ViewClipToDrawingArea(const ViewRecord* view, Rect* rect);
void ViewClipRectToDrawingArea(const ViewRecord* view, Rect* rect);
Boolean ViewIsDrawing(const ViewRecord* view);
void ViewBeginDrawing(ViewRecord* view);
void ViewEndDrawing(ViewRecord* view);
void ViewRestorePort(ViewRecord* view);
void ViewSetUpPort(ViewRecord* view);
Boolean ViewIsIdle(ObjectID view);
/* A rect in view coordinates, intersected with the visible area. */
void ViewInvalRect(ViewRecord* view, const Rect* rect);
void ViewInvalWindowRect(ViewRecord* view, const Rect* rect);
/* Suspending and resuming a view's drawing: below, with the services. */
/* Draws the page area (background, page breaks, items in order, rulers)
   into the view's window. */
void ViewDrawContent(ViewRecord* view, RgnHandle area);
/* A page composite walk's step that draws an item unless it answers that
   it needs no drawing (screen, print and picture passes alike). */
SInt16 ViewDrawItemIfNeeded(ObjectID item, void* unused);
/* Draws the whole window now (frame parts, rulers, content, controls). */
void ViewUpdate(ViewRecord* view);
void ViewSetUpScrollBar(ViewRecord* view, ControlHandle bar);
void ViewSetScrollBarRange(ViewRecord* view, ControlHandle bar);
void ViewScrollTo(ViewRecord* view, SInt16 h, SInt16 v);
void ViewScrollBy(ViewRecord* view, SInt16 dh, SInt16 dv);
/* Scrolls to the scroll bars' values; notify runs pending item tasks. */
void ViewScrollByBars(ViewRecord* view, Boolean notify);
void ViewNotifyContentChanged(ViewRecord* view);
void ViewScrollRectIntoView(ViewRecord* view, const Rect* rect);
/* A click in a scroll bar part (the thumb already tracked). */
void ViewClickScrollBar(ViewRecord* view, ControlHandle bar, SInt16 part);
SInt16 ViewScrollBarStep(const ViewRecord* view, ControlHandle bar, SInt16 part);
Boolean RectIsVisible(const Rect* rect);
/* The content rect (from the ruler corner with fromRulers and the rulers
   shown) and that rect grown by the 64-pixel auto-scroll band. */
void ViewScrollLimitRect(const ViewRecord* view, Rect* rect, Rect* grown, Boolean fromRulers);
/* True when a tracked mouse point (window coordinates) lies outside the
   rect but inside the grown one and a scroll bar can still move toward it. */
Boolean ViewAutoScrollDuringTrack(const ViewRecord* view, Point point, const Rect* rect, const Rect* grown);
/* Moves each scroll bar 32 pixels toward a point outside the rect, within
   the bars' limits, and scrolls. */
void ViewAutoScrollStep(ViewRecord* view, Point point, const Rect* rect);

/* ---- Clipboard flavours of copied view items (class messages of the
   clipboard transfer, om_protocols.h) ---- */

/* 2100: the flavours (bit 1 picture, 2 text, 5 enhanced metafile, 6
   Windows metafile) and the preferred one. */
struct ViewFlavoursMessage {
  OMMessage header;
  UInt32 count;
  Handle items;
  UInt8 flavours;     /* out */
  UInt32 preferred;   /* out */
};
/* 2101: 0 written, 3 nothing written, 4 another flavour, or the failure. */
struct ViewWriteFlavourMessage {
  OMMessage header;
  UInt32 flavour;
  UInt32 count;
  Handle items;
  ObjectID stream;
};
/* 2102: the items drawn with their union's top-left 4 pixels inside the
   rect. */
struct ViewDrawClipboardMessage {
  OMMessage header;
  Rect rect;
  UInt32 count;
  Handle items;
};
OMStatus ViewClipboardFlavours(ViewFlavoursMessage& m);
OMStatus ViewClipboardWrite(ViewWriteFlavourMessage& m);
OMStatus ViewClipboardDraw(ViewDrawClipboardMessage& m);
/* Metafile output (on by default) decides the preferred flavour. */
void ViewSetMetafileOutput(Boolean on);

/* ---- The holding area ---- */

/* Edits the holding area after recording a view set change (its status
   when it cannot): roles -1 (0xFFFF) take a variable out and end the
   view's dependency on it, -2 (0xFFFE) only take it out, any other role
   puts it in (once per role) with the view depending on it. */
OMStatus ViewUpdateHoldingArea(ObjectID view, VarUsage usage);
/* The variables waiting in the holding area (a copy the caller disposes;
   nil when none), which leave it undoably. */
VarUsage ReturnHoldingAreaVariables(ObjectID view);
/* The view's change notice (25): held variables the notice reports
   disposed (kind 4) leave the area; 3 for a bad enquirer. */
OMStatus ViewHoldingAreaChangeNotice(ObjectID view, Handle enquirer);

/* ---- Balloon help (message 431) ---- */

struct EventContext;
struct ListProcParams;
/* The 'Wst#' list of the view's balloon texts. */
constexpr SInt16 kViewBalloonTexts = 1100;
/* The frame part under the event's mouse shows its text; inside the page
   area the page composite answers. */
OMStatus ViewFrameBalloon(ViewRecord* view, EventContext* context);
/* The page composite's balloon: the topmost item under the mouse shows
   its own (527), else the page area's text. */
OMStatus ViewPageBalloon(ObjectID page, ViewRecord* view, EventContext* context);

/* For tests: a bare record for the item tests' own view classes. */
ViewRecord* ViewAttachRecordForTesting(ObjectID viewObject);
/* For tests: gives an object a view record and a page composite (in the
   object's document), grid snapping off; nil when the composite cannot be
   made. */
ViewRecord* ViewAttachForTesting(ObjectID viewObject);
/* For tests: the page composite's placement records as they are (16 bytes
   each, the object's id first); replaced by `records` when given. */
std::vector<UInt8> ViewPagePlacementsForTesting(ObjectID page, const std::vector<UInt8>* records = nullptr);
/* For tests: forgets every record made above (their composites go). */
void ViewResetForTesting(void);
/* For tests: scripts the headless display's mouse for the next tracking
   loop: the button goes down at the first point (that mouse-down is taken
   out of the queue at once), each point is seen by one poll of the loop,
   and the button comes up at the last. Points are screen points, which are
   the view coordinates of a view without a window. Shift is held
   throughout when asked (an empty track only sets the Shift state). */
void ViewScriptMouseForTesting(const std::vector<Point>& track, bool shiftHeld = false);

/* ---- Analyses of a view ---- */

/* The analyses behind the selected display objects (locked items only with
   includeLocked), each once, in selection order: a new handle of ObjectIDs
   the caller disposes, or nil and a count of 0 when there are none. */
OMStatus DetermineSelectedAnalyses(ObjectID view, UInt8 includeLocked, SInt32* count, Handle* analyses);
/* As above; with no selected analysis, the analysis classes chosen in the
   view's browser (`classes`, ClassIDs) and their count instead. */
OMStatus DetermineSelectedAnalysesOrClasses(ObjectID view, UInt8 includeLocked, SInt32* count, Handle* analyses,
                                            Handle* classes);
/* The view's display objects with the analysis behind each: two parallel
   handles of ObjectIDs the caller disposes; 1 with both nil when there is
   none or memory runs out. */
OMStatus GetDisplayAnalysisPairs(ObjectID view, SInt32* count, Handle* analyses, Handle* displays);
/* True when the view exists and its calculation is not paused. */
Boolean ViewCalculationIsOn(ObjectID view);
/* Pauses every analysis of the view (nothing when already paused). */
void ViewPauseCalculation(ViewRecord* view);
/* Runs them again: the switch on, with `updateOutputs` every output
   refreshed first, then all recalculated. */
void ViewResumeCalculation(ViewRecord* view, Boolean commandKey, Boolean updateOutputs);
/* A click on the calculation switch (window coordinates): tracked, and
   when released inside the switch toggles in a non-undoable transaction. */
void ViewClickCalculationSwitch(ViewRecord* view, Point where);

/* The view messages about analyses (1004, 1477, 1750, 1753, 1754, 2563). */
OMStatus ViewSelectedUsage(OMMessage* message);
OMStatus ViewUsesDataSet(OMMessage* message);
OMStatus ViewCommandList(OMMessage* message);
OMStatus ViewRoleList(OMMessage* message);
OMStatus ViewAssignVariables(OMMessage* message);
OMStatus ViewCommandBalloon(OMMessage* message);

/* 1477: +20 a data set in, +24 whether an analysis of the view uses it. */
enum : SInt32 { kViewUsesDataSet = 1477 };
struct ViewUsesDataSetMessage {
  OMMessage header;
  ObjectID dataSet;
  UInt8 uses; /* out */
};

/* ---- Edit commands ---- */

/* Edit menu items a view carries out. */
enum : SInt16 {
  kViewEditCut = 3,
  kViewEditCopy = 4,
  kViewEditPaste = 5,
  kViewEditClear = 6,
  kViewEditDuplicate = 9,
  kViewEditSingleSelection = 10,
  kViewEditSelectAll = 13,
  kViewEditShowSelection = 15,
};
/* Carries out Edit menu item `item` in the view; every change is one
   undoable transaction. The status of the command (0 when it did nothing). */
OMStatus ViewEditCommand(ViewRecord* view, SInt16 item);
/* The Edit menu's Clear. */
OMStatus ViewClearSelection(ViewRecord* view);
/* The next Duplicate starts again from one grid step away. */
void ViewResetDuplicatePoint(ViewRecord* view);
/* The point where pasted copies go (view coordinates): the point set by
   the last click, or the visible rect's centre when none was set or it is
   no longer visible. */
Point ViewInsertionPoint(ViewRecord* view);
void ViewSetInsertionPoint(ViewRecord* view, Point where);
/* 409-412 and 417 (menu 3) to a view. */
OMStatus ViewEditMessage(OMMessage* message);

}  // extern "C"

/* ---- Mouse tracking, window events and frame parts ---- */

extern "C" {

/* The tracking loops' callbacks are declared with the items'
   services (include/draw/item_view_services.h). */

/* True when the button comes up before the mouse leaves the mouse-down
   point (view coordinates): a click, not a drag. */
Boolean WaitForDragStart(ViewRecord* view, Point start);

/* Drags feedback from the start point; answers the last accepted mouse
   point (view coordinates), the snapped start point for a click. With
   showRect the item rect is framed in grey XOR as it moves; the rect stays
   within the drawing area. */
Point TrackDragItem(ViewRecord* view, Point start, TrackOutlineProc erase, TrackPointProc draw,
                    TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect, void* eraseArg,
                    void* drawArg, void* constrainArg);
/* Resizes by handle 0-7 (clockwise from the top-left): answers the final
   rect, the starting rect for a click. minimumSize.v is the height and .h
   the width. A step that would take the item out of the drawing area
   leaves the feedback where it was. */
Rect TrackResizeItem(ViewRecord* view, Point anchor, SInt32 handle, const Rect* start, TrackOutlineProc erase,
                     TrackRectProc draw, TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect,
                     Point minimumSize, void* eraseArg, void* drawArg, void* constrainArg);
/* The normalised rect from the anchor to the last mouse point. */
void ViewRubberBand(ViewRecord* view, Point anchor, Rect* band);
/* Drags a feedback rect by the point (axis 1 horizontal only, 2 vertical
   only) within the drag limit; answers the move (v, h) of the last point
   from the start, (0, 0) when it ends outside the accept rect. */
Point ViewTrackLimitedDrag(ViewRecord* view, const Rect* feedback, Point start, const Rect* dragLimit,
                           const Rect* accept, SInt16 axis, Boolean snap);
/* One auto-scroll step while tracking, then the port is set up again and
   the window point of the mouse (view coordinates) converted anew. */
void ViewScrollDuringTrack(ViewRecord* view, Point mouse, Point* windowPoint, const Rect* limit, const Rect* grown);

/* The single-selection (reshape) mode: on with several items selected,
   all but the first are deselected. Edit menu item 10 shows it checked. */
void ViewSetSingleSelectionMode(ViewRecord* view, Boolean on);
Boolean ViewGetSingleSelectionMode(const ViewRecord* view);
/* Draws (on) or erases the selection handles of every selected item. */
void ViewDrawSelectionHandles(ViewRecord* view, Boolean on);
/* Ends any text editing (559 to the only selected item) and deselects
   everything (1455 to the view). */
void ViewEndEditingAndDeselect(ViewRecord* view);

/* The Undo name of a move (kinds 0 and 4, "Resize" when the size changes)
   or a reshape (kinds 1 to 3). */
void MappingTransactionName(const struct ItemMapping* mapping, StringPtr name);
/* The view's selection services, by the view's object: `code` to the only
   selected item (none unless exactly one is selected); `code` to the view
   object; select the top item holding an object (560); scroll the view to
   an item (1460; nothing for item 0). */
OMStatus ViewSendToSelectedItem(ObjectID view, SInt32 code);
OMStatus ViewSendToViewObject(ObjectID view, SInt32 code);
OMStatus SelectViewItemOfObject(ObjectID view, ObjectID object);
OMStatus ViewScrollItemIntoView(ObjectID view, ObjectID object);

/* Window messages 413, 414, 415, 418, 419 and 420 (event context). */
OMStatus ViewActivate(ViewRecord* view, EventContext* context);
OMStatus ViewUpdateEvent(ViewRecord* view);
OMStatus ViewGrow(ViewRecord* view, EventContext* context);
OMStatus ViewClick(ViewRecord* view, EventContext* context);
OMStatus ViewKey(ViewRecord* view, EventContext* context);
OMStatus ViewAdjustCursor(ViewRecord* view, EventContext* context);

/* Frame parts: the analysis browser pane with its toggle button and
   divider, and the header strip with its two buttons and status text. */
constexpr SInt16 kBrowserSnapWidth = 80;
constexpr SInt16 kBrowserCloseWidth = 40;
/* The pane's width after a divider drag to `width` (snaps to 80 between 40
   and 80, closes as -1 below 40). */
SInt16 ViewBrowserWidthAfterDrag(SInt16 width);
/* The width after a double click on the toggle: 140, or closed at 140. */
SInt16 ViewBrowserWidthAfterDoubleClick(SInt16 width);
/* Lays the pane out for its width and places the browser tile (1201 and
   1203); false (the tile disposed) when the tile refuses. */
Boolean ViewLayoutBrowserPane(ViewRecord* view);
/* True for the toggle button, or the divider (within 3 pixels of the open
   pane's width). */
Boolean ViewToggleHit(const ViewRecord* view, Point point);
/* A click on the toggle or the divider (window coordinates); answers
   whether the width changed. */
Boolean ViewClickBrowserToggle(ViewRecord* view, EventContext* context);
/* Header button slot k (1 or 2); the empty rect for other k. */
Rect ViewHeaderButtonRect(const ViewRecord* view, SInt16 k);
/* The header's status text area (the selection count), and the h where the
   buttons end (the text starts 4 pixels after it). */
Rect ViewStatusRect(const ViewRecord* view);
SInt16 ViewTopStripTextEnd(const ViewRecord* view);
void ViewDrawFrame(ViewRecord* view);
void ViewDrawHeader(ViewRecord* view);
/* A click in the header strip (window coordinates). */
OMStatus ViewClickHeader(ViewRecord* view, EventContext* context);
/* The header's balloon zone at a point: the 'Wst#' 1100 item (0 outside)
   and its rect. */
SInt16 ViewHeaderBalloonZone(const ViewRecord* view, Point point, Rect* zone);

/* ---- Style commands and the common style ---- */

/* The style fields by mask bit (ItemStyleAttributes::present), beside
   those view_shapes.h names. */
enum : UInt16 {
  kStyleFont = 0x0001,
  kStyleFace = 0x0002,
  kStyleSize = 0x0004,
  kStyleJustification = 0x0010,
  kStyleBackground = 0x0400, /* the record's secondColor */
  kStylePlotSymbol = 0x4000,  /* the record's plotSymbol */
  kStyleLineWidth = 0x8000,  /* the record's plotSymbolSize */
};
/* The style command areas: the palette's pop-ups 13-21, then the text
   menus' commands. */
enum : SInt16 {
  kStyleAreaFillPattern = 13,
  kStyleAreaPenPattern = 14,
  kStyleAreaBorderWidth = 15,
  kStyleAreaLineEnds = 16,
  kStyleAreaSymbol = 17,
  kStyleAreaSymbolSize = 18,
  kStyleAreaPenColour = 19,
  kStyleAreaFillColour = 20,
  kStyleAreaBackground = 21,
  kStyleAreaFace = 30,          /* items 1-8: plain, bold, italic ... extend */
  kStyleAreaJustification = 31, /* the value itself: 0, 1, -1 */
  kStyleAreaFont = 32,          /* the font number */
  kStyleAreaSize = 33,          /* the size */
};
constexpr SInt16 kViewArrangeMenu = 7;

/* The view's tool state (nil for no view). */
ViewToolState* ViewToolsOf(ViewRecord* view);
/* The style fields a tool's new items take. */
UInt16 ViewToolFieldMask(SInt16 tool);
/* Merges one item's style into the common style: `first` copies it whole;
   after it, fields that differ collect in `differing` and the face becomes
   the bits both faces have. The caller sets `present` afterwards. */
void ViewMergeItemStyle(ItemStyleAttributes* common, const ItemStyleAttributes* item, UInt16* differing,
                        Boolean first);
/* The common style of an id list (536 to each). */
void ViewGatherSelectionStyle(Handle items, ItemStyleAttributes* style);
/* The style the palette and menus show: the selection's common style, or
   with nothing selected the view's default style in the tool's fields. */
void ViewStyleFieldMask(ViewRecord* view, ItemStyleAttributes* style);
/* Restyles the selection in one drawing bracket (false, nothing changed,
   and the locked alert shown when a selected item is locked), or with
   nothing selected sets the view's default style (fields 0x0001-0x0800). */
Boolean ViewApplyStyle(ViewRecord* view, const ItemStyleAttributes* style);
/* The style record of a command (area above, menu item); false when the
   item is out of range. */
Boolean ViewStyleForCommand(SInt16 area, SInt16 item, Boolean bothColours, ItemStyleAttributes* style);
/* A style command: with `bothColours` a pen or fill colour sets both. */
void ViewApplyStyleCommand(ViewRecord* view, SInt16 area, SInt16 item, Boolean bothColours);
/* Enables and disables menu 7's items from the selection. */
void ViewUpdateArrangeMenu(ViewRecord* view);
/* Marks the whole drawing area for redrawing. */
void ViewRefresh(ViewRecord* view);
/* The line-width picture comments around an item recorded as a picture. */
void BeginLineWidthComment(void);
void ResetLineWidthComment(void);

/* ---- Arranging items without overlaps ---- */

enum : SInt32 { kArrangeByPosition = 0, kArrangeByAnalysis = 1 };

/* What the arrange dialog chose; spacings in pixels. */
struct ArrangeSettings {
  SInt32 method;
  SInt16 verticalSpacing;
  SInt16 horizontalSpacing;
  UInt8 allowPageBreaks;
  UInt8 alignLeft;
};

/* Lays out the view's unlocked items that take part (525) again, stacked
   down the page columns with the spacings, around everything else; one
   undoable step. 0, or -108 when memory ran short (the working lists freed,
   what was moved stays moved in the step). */
OMStatus ViewArrangeItems(ViewRecord* view, const ArrangeSettings* settings);
/* The arrange dialog ('DCmd' 1105): OK arranges with its settings. */
void DoArrangeItemsDialog(ViewRecord* view);
/* The dialog's first look for the view (spacing and unit by the ruler's
   unit, page breaks allowed when they are not shown), and its items read
   back as settings. */
void ViewSetUpArrangeDialog(const ViewRecord* view, ObjectID dialog);
void ViewReadArrangeDialog(const ViewRecord* view, ObjectID dialog, ArrangeSettings* settings);

/* ---- The drawing-size dialog ---- */

struct DrawingSizeRecord {
  ViewRecord* view;
  SInt16 pageHeight, pageWidth;
  SInt16 across, down;           /* being chosen */
  SInt16 startAcross, startDown; /* when the dialog opened */
  SInt16 minAcross, minDown;     /* what the items need */
  SInt16 maxAcross, maxDown;     /* the grid shows one more of each */
  SInt16 cellWidth, cellHeight;  /* at least 1 */
  Rect gridRect;
};
/* Fills the record from the view; false without a page size. */
Boolean DrawingSizeInit(const ViewRecord* view, DrawingSizeRecord* record);
/* Lays the grid out in the dialog item, centred, cells at least 1 pixel. */
void DrawingSizeLayout(DrawingSizeRecord* record, const Rect* item);
/* The counts a point of the grid chooses, clamped to the record's range. */
void DrawingSizeCountsAt(const DrawingSizeRecord* record, Point point, SInt16* across, SInt16* down);
/* Sets the page grid when the counts changed (never below the minimum). */
Boolean DrawingSizeApply(const DrawingSizeRecord* record);
/* Runs 'DCmd' 1107; cancelled or unchanged leaves the view untouched. */
void DoDrawingSizeDialog(ViewRecord* view);

/* ---- The pattern grid pop-up ---- */

/* The item under a point of a pattern grid menu: 1-16 for menu 19, else
   1-9; 0 outside the menu. */
SInt16 PatternGridItemAt(SInt16 menuID, const Rect* menuRect, Point point);
/* 'MDEF' 130: 0 draw, 1 choose, 2 size, 3 pop-up placement. */
void PatternGridMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem);

/* ---- The plot-symbol grid and the symbol-size column ---- */

/* 'MDEF' 128: the 16 plot symbols, 4 by 4 cells of 19 pixels. A disabled
   menu is drawn grayed and still answers the item under the point. */
void SymbolGridMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem);
/* 'MDEF' 134: the 7 symbol sizes (dots of 0, 1, 3, 5, 7, 11, 15 pixels),
   one column of cells 21 wide and 17 high. */
void LineWidthPopupMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem);
/* 'MDEF' 128 and 130 as the menu bar registers them: the symbol grid and
   the pattern grid. */
void PatternPopupMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem);
void TextPopupMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem);
/* Registers the three pop-up definitions as 'MDEF' 128, 130 and 134. */
void RegisterViewPopupMenus(void);

/* ---- The preference topic list ---- */

/* One topic, stored as 10 packed bytes: u32 class id, u16 topic number,
   u32 id of its name in the list's string store. */
constexpr Size kStringListEntrySize = 10;
struct StringListEntry {
  UInt32 classID;
  UInt16 topic;
  UInt32 name;
};
/* The topics (`entries`, `count` x 10 bytes) and the store of their names;
   the list owns the entries, never the store. */
struct StringList {
  StringStore store;
  Handle entries;
  SInt32 count;
};

/* Appends a topic; memFullErr leaves the list as it was. */
OSErr StringListAppend(StringList* list, const StringListEntry* entry);
/* Topic i (1-based); false outside the list. */
Boolean StringListEntryAt(const StringList* list, SInt32 i, StringListEntry* entry);
/* Sorts the topics by name (QuickSort over the two callbacks below). */
void StringListSort(StringList* list);
void StringListDispose(StringList* list);
/* QuickSort callbacks, the record's context being the StringList: topic i's
   name sorts before topic j's; topics i and j change places. */
Boolean StringListCompare(SortRecord* record, SInt32 i, SInt32 j);
void StringListSwap(SortRecord* record, SInt32 i, SInt32 j);
/* Topic i's name (empty outside the list). */
void StringListGetString(const StringList* list, SInt32 i, StringPtr buffer);
/* The list control procedure of a topic list whose client reference is the
   StringList: draws a line (5) and names it (7); answers 1. */
UInt32 StringListDrawItem(ListProcParams* request);

}  // extern "C"

/* ---- Page setup, printing and export (kWinPageSetup, kWinPrint) ---- */

/* The flavours a view is written in (message 405, and Save As in a type
   other than the view document's). */
constexpr OSType kViewFlavourPicture = 'PICT';
constexpr OSType kViewFlavourWinMetafile = 'WMF ';
constexpr OSType kViewFlavourEnhMetafile = 'EMF ';
constexpr OSType kViewFlavourText = 'TEXT';
/* A picture file's header before the picture: 512 zero bytes. */
constexpr SInt32 kViewPictureFileHeader = 512;

/* 405: write the whole view into the stream in the flavour given; other
   flavours answer 0 without writing. */
struct ViewExportMessage {
  OMMessage header;
  OSType creator;
  OSType flavour;
  ObjectID stream;
};

extern "C" {

/* Page setup (407): true when the dialog was confirmed. A new page size
   lays the view out again in whole pages. */
Boolean ViewPageSetup(ViewRecord* view);
/* Print (408): every page of the job's range, column by column; true when
   the job dialog was confirmed, the repagination alert (when shown) was
   not cancelled and the job did not fail. */
Boolean ViewPrint(ViewRecord* view);
/* The page grid recomputed for the print record's page size: as many
   whole pages as cover the drawing area, within the drawing limit. */
void ViewRepaginate(ViewRecord* view);
/* Draws every item, back to front, into the current port with everything
   visible, then runs the items' deferred work; the view's window is left
   alone. */
void ViewDrawAllItems(ViewRecord* view);

/* The exports answer 0 or the failing status; the picture and the text
   show the file error alert on failure. */
OMStatus ViewExportPicture(ViewRecord* view, ObjectID stream);
/* flavour 'WMF ' (with its placeable header) or 'EMF '; paramErr for
   'EMF ' on Win32s and any other flavour. */
OMStatus ViewExportMetafile(ViewRecord* view, ObjectID stream, OSType flavour);
OMStatus ViewExportText(ViewRecord* view, ObjectID stream);
/* Message 405's dispatch by flavour. */
OMStatus ViewWriteInFlavour(ViewRecord* view, const ViewExportMessage* m);

}  // extern "C"

/* ---- Menu commands, menus, taking over, named parts, file types ---- */

/* Taking over is kOMTakeOver (+20 the other view); a named part is asked
   with kOMResolvePath (OMObjectPathMessage; 2 at referenceKind); the types
   a view saves with kWinClassSaveTypes, as 432. */
/* 24: take over the other view's items and analyses. */
struct ViewTakeOverMessage {
  OMMessage header;
  ObjectID other;
};
/* View documents: creator and file type. */
constexpr OSType kViewDocumentCreator = 'Rand';
constexpr OSType kViewDocumentType = 'STFF';

extern "C" {

/* Menu command (417) `item` of menu `menu`; `modifier` is the message's
   modifier byte (a colour then sets both pen and fill). Style commands of
   menus 5 and 10-19 are one undoable step named by STR# 1116 item 6 unless
   a selected item is being edited. */
OMStatus ViewMenuCommand(ViewRecord* view, SInt16 menu, SInt16 item, UInt8 modifier);
/* The view's menus when it is in front (416). */
void ViewAdjustMenus(ViewRecord* view);
/* 416 and 417 to a view; menus a view does not know are inherited. */
OMStatus ViewMenuMessage(OMMessage* message);
/* Edit menu state from the selection. */
void ViewUpdateEditMenu(ViewRecord* view);
/* Text menu (menu 5) state from the common style, and the font and size
   menus marked. */
void ViewUpdateStyleMenus(ViewRecord* view);
/* Moves the other view's items into this one, each in a free place, then
   its analyses (24): 3 when the other is not a view of this class, else
   the first failing status; items moved before a failure stay moved. */
OMStatus ViewTakeOver(ObjectID view, ObjectID other);
/* 13: the screen rect of the named part (the calculate box, the two
   header buttons, the status text, the toggle and the scroll bars);
   otherwise the browser tile answers. */
OMStatus ViewFindNamedPart(ObjectID view, OMMessage* message);
/* 432 and 433: a new handle of records the caller disposes. */
OMStatus ViewFileTypesOpened(SInt32* count, Handle* records);
OMStatus ViewFileTypesSaved(SInt32* count, Handle* records);

}  // extern "C"

/* The tool state of a view read through a const record. */
inline const ViewToolState* ViewToolsOf(const ViewRecord* view) { return view == nullptr ? nullptr : &view->tools; }

/* What the analysis framework and the shell ask of the views, installed in
   their hook record (view_services.h) by view/view_service_hooks.cpp. */
extern "C" {
/* Message 1000's default answer (roles 1, -1 and 8) and message 1753's
   (roles 1, 2, -1 and 8) for analysis classes that do not answer them. */
OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions);
OMStatus DefaultRoleSummary(SInt16* count, Handle* entries);
/* A calculation the user stopped pauses the view's calculation. */
void ViewBeginBusy(ObjectID view);
/* The view class's keepResults byte (on when the class has no settings),
   which decides whether a document keeps analysis results. */
UInt8 ViewSetClassFlag14(void);
/* Message 1456 with an object to a view's page composite, when the view
   has one. */
void ViewSend1456(ObjectID view, ObjectID object);

/* Nestable suspension of a view's drawing (resuming never goes below
   zero); invalidations are collected meanwhile and flushed on request. */
void ViewSuspendDrawing(ObjectID view);
void ViewResumeDrawing(ObjectID view);
void ViewFlushPendingInval(ObjectID view);
/* Sets the request count; 0 turns drawing on. */
void ViewSetDrawingRequestCount(ObjectID view, SInt16 count);
/* Turns drawing on at once, answers the count it had, and invalidates
   what was missed meanwhile. */
void ViewForceDrawingOn(ObjectID view, SInt16* count);

/* The view class's setting that views from templates take the class's
   text font and size (0 when the class has no settings). */
UInt8 ViewSetClassFlag15(void);
/* The front view, when the front window is one, and each of its items
   take the class's text font and size; the view is redrawn. Answers 0. */
OMStatus ApplyClassFontToFrontView(void);
void ViewTemplateFromFrontView(void);

/* Places an item in the view and adds it on top of the page (1525). */
void ViewPlaceAndAddItem(ViewRecord* view, ObjectID item);
/* The view item messages the analysis framework sends to display objects:
   the extent (516), select (560), a graph's setting (613), and taking an
   item off its view (519 its view, 545 invalidate, 1526 off the view's
   page). */
OMStatus ViewItemExtent(ObjectID item, Rect* extent);
void SelectViewItem(ObjectID item);
void GraphStoreSetting(ObjectID graph, UInt8 setting);
void ViewItemTakeOffView(ObjectID item);
}

#endif
