/*
** The message protocol of the browser tiles and the browsers: what a tile
** is told and tells its controller, what a browser is told, and what it
** asks of its source and of the object it lists. The tiles and browsers
** live in the windows layer (browsers.h); the views that hold a tile, the
** data sheet and the plug-ins that are a browser's source, and the dialogs
** that pass a browser's notices and drops to their handlers all speak it,
** so it lies with the lowest of them.
*/
#ifndef NB_INCLUDE_BROWSER_MESSAGES_H
#define NB_INCLUDE_BROWSER_MESSAGES_H

#include "list_control.h"
#include "om.h"
#include "om_protocols.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "variable_usage.h"

struct EventContext;

/* ---- The tile ---- */

enum : SInt32 {
  kTileSetWindow = 1200,
  kTileSetRect = 1201,
  kTileSetController = 1202,
  kTileSetFont = 1203,
  kTileSetButtons = 1204,
  kTileSetPopUps = 1205,
  kTileConfigureList = 1206,
  kTileDraw = 1207,
  kTileMouseDown = 1208,
  kTileSetActivation = 1209,
  kTileNotAnswered = 1210,
  kTileCurrentChoices = 1211,
  kTileInvalidate = 1212,
  kTileGetHierarchy = 1213,
  kTileSelectLine = 1214,
  kTileUnselectLine = 1215,
  kTileSort = 1216,
  kTilePopUpItem = 1217,
  kTileSetHierarchy = 1218,
  kTileGetController = 1219,
  kTileGetActivation = 1220,
  kTileHideButtons = 1221,
  kTileShowButtons = 1222,
  kTileUnselectAll = 1223,
  kTileTrackingOn = 1224,
  kTileTrackingOff = 1225,
  kTileSelectedCount = 1226,
  kTileShowSelection = 1227,
  kTileRedrawLines = 1228,
  kTileSetPopUpItem = 1229,
  kTileLinesRegion = 1230,
  kTileGetButtons = 1231,
};

/* What a tile tells its controller is named in om_protocols.h. */

/* Activation states of a tile. */
enum : UInt32 {
  kTileHidden = 0,
  kTileShown = 1,
  kTileInactive = 2,
  kTileActive = 3,
};

/* Modifier codes of a button press or a double click. */
enum : UInt8 {
  kTileOptionCode = 1,
  kTileControlCode = 2,
  kTileCommandCode = 4,
  kTileShiftCode = 8,
};

/* One button: written unchanged into the tile's stored form (38 bytes). */
struct BrowserTileButton {
  unsigned char title[32]; /* Str31 */
  UInt16 command;
  UInt8 flag1;
  UInt8 flag2;
  UInt8 doubleClickCode;
  UInt8 unused;
};
static_assert(sizeof(BrowserTileButton) == 38, "a stored button is 38 bytes");

/* One pop-up: the menu's title is the pop-up's title. */
struct BrowserTilePopUp {
  MenuHandle menu;
  ControlHandle control; /* nil: the tile shows the menu itself */
  UInt16 current;        /* 1-based */
};

struct TileWindowMessage { /* 1200 */
  OMMessage header;
  WindowPtr window;
};
struct TileRectMessage { /* 1201 */
  OMMessage header;
  Rect rect;
};
struct TileControllerMessage { /* 1202, 1219 (controller out) */
  OMMessage header;
  ObjectID controller;
  UInt32 data;
};
struct TileFontMessage { /* 1203 */
  OMMessage header;
  SInt16 font;
  UInt16 size;
};
struct TileButtonsMessage { /* 1204, 1231 (count and table out) */
  OMMessage header;
  SInt16 count;
  Handle table; /* BrowserTileButton */
  UInt8 adopt;
  SInt16 height;
  UInt32 style;
};
struct TilePopUpsMessage { /* 1205 */
  OMMessage header;
  SInt16 count;
  Handle table; /* BrowserTilePopUp; the tile takes it in any case */
  UInt8 adopt;
};
struct TileListOptionsMessage { /* 1206 */
  OMMessage header;
  UInt8 growBox;
  UInt8 multiple;
  UInt8 extend;
};
struct TileEventMessage { /* 1208, 431 */
  OMMessage header;
  EventContext* context;
};
struct TileStateMessage { /* 1209, 1220 (out) */
  OMMessage header;
  UInt32 state;
};
struct TileChoicesMessage { /* 1211 */
  OMMessage header;
  SInt16 popUpCount;  /* out */
  Handle items;       /* out: u16 current item per pop-up */
  UInt16 lineCount;   /* out */
  Handle lines;       /* out: u32 selected line numbers */
  UInt8 made;         /* out: the receiver owns both handles */
};
struct TileInvalidateMessage { /* 1212 */
  OMMessage header;
  UInt8 buttons;
  UInt8 popUps;
  UInt8 list;
};
struct TileHierarchyMessage { /* 1213 (out), 1218 */
  OMMessage header;
  HierarchicalList hierarchy;
  UInt8 adopt;
};
struct TileLineMessage { /* 1214, 1215 */
  OMMessage header;
  UInt16 line;
};
struct TileSortMessage { /* 1216 */
  OMMessage header;
  HierLessProc less;
  void* data;
};
struct TilePopUpItemMessage { /* 1217 (item out), 1229 */
  OMMessage header;
  SInt16 index;
  SInt16 item;
};
struct TileCountMessage { /* 1226 */
  OMMessage header;
  SInt16 count;
};
struct TileLinesMessage { /* 1228, 1230 (region out) */
  OMMessage header;
  SInt32 count;
  Handle lines; /* u32 line numbers */
  RgnHandle region;
};

/* Notices to the controller; `data` is the controller data it chose. */
struct TileDrawLineNotice { /* 2551 */
  OMMessage header;
  UInt32 data;
  ObjectID tile;
  UInt32 reference;
  Rect rect;
};
struct TileButtonNotice { /* 2555 */
  OMMessage header;
  UInt32 data;
  ObjectID tile;
  SInt16 index;
  UInt16 command;
  UInt8 modifiers;
};
struct TilePopUpNotice { /* 2556 */
  OMMessage header;
  UInt32 data;
  ObjectID tile;
  SInt16 index;
  SInt16 item;
};
struct TileSimpleNotice { /* 2557, 2562 */
  OMMessage header;
  UInt32 data;
  ObjectID tile;
};
struct TileLinePressNotice { /* 2560, 2561 */
  OMMessage header;
  UInt32 data;
  ObjectID tile;
  SInt16 line;
  Rect lineRect;
  Point offset;
  UInt8 answer; /* preset to 1; 0: the controller took the click */
};
struct TileHelpNotice { /* 2563 */
  OMMessage header;
  UInt32 unused[2];
  ObjectID tile;
  UInt32 part; /* 0 none, 1 buttons, 2 pop-ups, 3 list */
  SInt16 index;
  Point where;
  Rect rect;
};
struct TileLineTextNotice { /* 2564 */
  OMMessage header;
  UInt32 data;
  ObjectID tile;
  UInt32 reference;
  StringPtr text; /* Str255 to fill */
};

/* ---- The browsers ---- */

enum : SInt32 {
  kGrazerSetSource = 1725,
  kGrazerGetListed = 1726,
  kGrazerHide = 1727,
  kGrazerShow = 1728,
  kGrazerIsHidden = 1729,
  kGrazerIsFloating = 1730,
  kBrowseRequest = 1750,
  kBrowseViewNames = 1751,
  kBrowseTellVariables = 1752,
  kBrowseRoleMarkers = 1753,
  kBrowseUseVariables = 1754,
  kGrazerGetTile = 2175,
  kGrazerSetTile = 2176,
  kGrazerGetWindow = 2177,
  kGrazerSetWindow = 2178,
  kGrazerListedClasses = 2179,
  kGrazerAddListedClass = 2180,
  kGrazerClearListedClasses = 2181,
  kGrazerGetMode = 2182,
  kGrazerSetMode = 2183,
  kGrazerUnselectAll = 2184,
  kGrazerSelectLine = 2185,
  kGrazerUnselectLine = 2186,
  kGrazerSourceClasses = 2187,
  kGrazerAddSourceClass = 2188,
  kGrazerClearSourceClasses = 2189,
  kGrazerRefreshNow = 2190,
  kGrazerLineVariable = 2191,
  kGrazerLineLevel = 2192,
  kGrazerClear = 2193,
  kGrazerStartDrags = 2194,
  kGrazerDropVariable = 2195,
  kTileWindowGetTile = 2200,
  kTileWindowSetTile = 2201,
};

/* What a browser lists. */
enum : UInt32 {
  kGrazerVariables = 1,
  kGrazerVariablesAndLevels = 2,
  kGrazerEmbedded = 3,
  kGrazerEmbeddedAndLevels = 4,
  kGrazerLevels = 5,
};

/* Statuses of a refresh. */
constexpr OMStatus kGrazerNoSource = 1;
constexpr OMStatus kGrazerSourceRefused = 666;

/* Role code shown as "!". */
constexpr SInt16 kGrazerConflictRole = -3;

struct GrazerObjectMessage { /* 1725, 1726 (out), 2176, 2175 (out), 2177 (out), 2180, 2188, 2190 */
  OMMessage header;
  ObjectID object;
};
struct GrazerFlagMessage { /* 1729, 1730 */
  OMMessage header;
  UInt8 flag;
};
struct GrazerWindowMessage { /* 2178 */
  OMMessage header;
  ObjectID window;
  UInt8 floating;
};
struct GrazerListMessage { /* 2179, 2187: a copy the caller disposes */
  OMMessage header;
  UInt32 count;
  Handle list;
};
struct GrazerModeMessage { /* 2182 (out), 2183 */
  OMMessage header;
  UInt32 mode;
};
struct GrazerLineMessage { /* 2185, 2186 (variable, level in); 2191, 2192 (line in) */
  OMMessage header;
  ObjectID variable;
  SInt16 level;
  SInt16 line;
};

/* 2195, from a browser whose presses start drags (2194) to its window
   object: a variable's line was pressed and the mouse let go at `where`
   (local to the window). The window object sets `taken` when it took the
   variable; the line is then not selected. */
struct GrazerDropMessage {
  OMMessage header;
  ObjectID browser;
  ObjectID variable;
  Point where;
  UInt8 taken;
};

/* Messages a browser sends its source and its listed object. */
struct BrowseRequestMessage { /* 1750 */
  OMMessage header;
  UInt32 zero;
  UInt8 offersChoice;  /* out */
  ObjectID listed;     /* out */
  SInt16 buttonCount;  /* out */
  Handle buttons;      /* out: BrowserTileButton */
  UInt8 made;          /* out */
};
struct BrowseViewNamesMessage { /* 1751 */
  OMMessage header;
  UInt32 zero;
  SInt16 count;  /* out */
  Handle names;  /* out: Str31 each, 32 bytes */
  UInt16 unused;
  UInt8 made;    /* out */
};
struct BrowseRoleMarker {
  UInt16 role;
  UInt8 marker;
  UInt8 unused;
};
struct BrowseRoleMarkersMessage { /* 1753 */
  OMMessage header;
  UInt32 zero;
  SInt16 count;   /* out */
  Handle markers; /* out: BrowseRoleMarker */
  UInt32 unused;
  UInt8 made;     /* out */
};
struct BrowseUseVariablesMessage { /* 1754 */
  OMMessage header;
  UInt32 zero;
  VarUsage usage;
  UInt8 modifiers;
};

/* What a browser line shows. */
enum : UInt32 {
  kGrazerItemNone = 0,
  kGrazerItemVariable = 1,
  kGrazerItemLevel = 2,
};
struct GrazerItem {
  UInt32 kind;
  ObjectID variable;
  UInt8 flagged;   /* variable items */
  SInt16 role;     /* variable items: role marker code, 0 none */
  UInt16 level;    /* level items, 1-based */
};

#endif
