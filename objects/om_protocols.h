/*
** Codes that objects of several layers answer, named below all of them: the
** window protocol, the clipboard transfer, the browser tiles' notices and the
** scripting queries.
** A family that one layer alone answers keeps its names in that layer's
** header.
*/
#ifndef NB_OBJECTS_OM_PROTOCOLS_H
#define NB_OBJECTS_OM_PROTOCOLS_H

#include "om.h"

/* The window protocol (codes 400-446) every window object answers. A data
   set answers it for the sheet it may be shown in, and the stand-alone
   windows from the dialog layer up. Codes 400, 403 and 404 are the
   document codes of om.h (kOMOpenDocument, kOMSave, kOMSaveAs); 432 and
   433, which the window classes answer, are in om_documents.h. */
enum : SInt32 {
  kWinClose = 402,
  kWinWriteByType = 405,
  kWinRevert = 406,
  kWinPageSetup = 407,
  kWinPrint = 408,
  kWinCut = 409,
  kWinCopy = 410,
  kWinPaste = 411,
  kWinClear = 412,
  kWinActivate = 413,
  kWinUpdate = 414,
  kWinGrow = 415,
  kWinAdjustMenus = 416,
  kWinMenuCommand = 417,
  kWinClick = 418,
  kWinKey = 419,
  kWinAdjustCursor = 420,
  kWinCommit = 421,
  kWinUndo = 422,
  kWinResized = 423,
  kWinShow = 424,
  kWinHide = 425,
  kWinSelect = 426,
  kWinGetWindow = 427,
  kWinDividerDrag = 428,
  kWinNote = 429,
  kWinSavedRect = 430,
  kWinPointHelp = 431,
  kWinStaggerPosition = 434,
  kWinIsVisible = 435,
  kWinMinimumSize = 436,
  kWinDocumentChanged = 437,
  kWinNeedsSaving = 438,
  kWinSavedNotice = 439,
  kWinSpareFlagQuery = 440,        /* +20 u8 out; no window says yes, nothing asks */
  kWinBusy = 442,
  kWinIsModal = 443,
  kWinListedInWindowsMenu = 444,
  kWinCurrentSelection = 445,      /* +20 u32 out: the window's selection object, 0 none */
  kWinLocationCheck = 446,
};
/* The protocol's first and last codes, for a class that hands the whole
   range on to a window it keeps. */
constexpr SInt32 kWinFirstCode = kOMOpenDocument, kWinLastCode = kWinLocationCheck;

/* What the clipboard asks the class of copied objects (class messages,
   target 0): the kinds it can write and the one it prefers, write one kind
   into a stream, draw the objects for the clipboard window. The data set,
   the view's items and the clipboard window speak it. */
enum : SInt32 {
  kDataSetClipboardKinds = 2100,
  kDataSetClipboardWrite = 2101,
  kDataSetClipboardDraw = 2102,
};

/* What a browser tile tells its controller, and what a hierarchical list
   asks its owner to translate reference values to and from their stored
   form. Controllers live in every layer from the formulas up. */
enum : SInt32 {
  kTileBrowserOpenNotice = 2550,
  kTileDrawLineNotice = 2551,
  kTileBrowserCloseNotice = 2553,
  kTileButtonNotice = 2555,
  kTilePopUpNotice = 2556,
  kTileAssignedNotice = 2557,
  kHierRefconToStored = 2558,
  kHierRefconFromStored = 2559,
  kTileLinePressNotice = 2560,
  kTileLineRangePressNotice = 2561,
  kTileWillDrawNotice = 2562,
  kTileHelpNotice = 2563,
  kTileLineTextNotice = 2564,
};

/* The scripting queries every object may be asked; the root class answers
   them when a class does not. */
enum : SInt32 {
  kOMScriptDescribe = 2650,      /* the object's description for scripting */
  kOMScriptMatch = 2651,         /* whether the object matches a reference */
  kOMScriptFurtherQuery = 2652,  /* the two further queries, which data */
  kOMScriptFinalQuery = 2653,    /* sets and selections refuse */
};

#endif
