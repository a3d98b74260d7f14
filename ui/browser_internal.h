/*
** What the browser files share inside the ui layer: the tile's record, the
** string lists of the browsers, and small message helpers.
*/
#ifndef NB_UI_BROWSER_INTERNAL_H
#define NB_UI_BROWSER_INTERNAL_H

#include <vector>

#include "browsers.h"

namespace nbbrowse {

/* String lists of the browsers (resources/browsers.r). */
constexpr SInt16 kBrowserStrings = 2000;   /* titles, help, the open item */
constexpr SInt16 kChooseStrings = 2001;    /* choosing one variable */
constexpr SInt16 kMarkerStrings = 1106;    /* the role marker template */
constexpr SInt16 kTileHelpStrings = 5300;  /* the tile's balloons */
constexpr SInt16 kTileHintStrings = 5301;  /* a button pressed without lines */

constexpr SInt16 kBrowserTitle = 1;
constexpr SInt16 kSourcePopUpTitle = 2;
constexpr SInt16 kViewPopUpTitle = 3;
constexpr SInt16 kOpenAnotherItem = 5;
constexpr SInt16 kOpenPrompt = 7;

/* The tile's instance data; the object's handle holds its address. */
struct TileRecord {
  ObjectID self = 0;
  ObjectID controller = 0;
  WindowPtr window = nullptr;
  ObjectID windowObject = 0;
  Rect rect = {0, 0, 0, 0};
  UInt32 state = kTileActive;
  SInt16 font = 0;
  SInt16 size = 0;
  Rect buttonArea = {0, 0, 0, 0};
  SInt16 buttonCount = 0;
  Handle buttons = nullptr; /* BrowserTileButton */
  SInt16 buttonRows = 0;
  SInt16 buttonHeight = 0;
  UInt32 buttonStyle = 1;
  UInt8 buttonsHidden = 0;
  Rect popUpArea = {0, 0, 0, 0};
  SInt16 popUpCount = 0;
  Handle popUps = nullptr; /* BrowserTilePopUp */
  SInt16 popUpHeight = 0;
  SInt16 popUpColumn = 0;
  ListRecord list{};
  UInt8 hasList = 0;
  SInt16 pressedLine = 0;
  UInt8 shownPressed = 0;
  UInt8 tracking = 0;
  HierarchicalList hierarchy = nullptr;
  UInt32 controllerData = 0;
};

/* A variable browser's instance data; the object's handle holds its
   address. Changed objects are kept in descending order. */
struct GrazerRecord {
  ObjectID self = 0;
  ObjectID source = 0;
  ObjectID listed = 0;
  UInt8 offersChoice = 0;
  UInt32 mode = kGrazerVariables;
  std::vector<ClassID> sourceClasses;
  std::vector<ClassID> listedClasses;
  std::vector<ObjectID> candidates;
  std::vector<GrazerItem> items;
  std::vector<ObjectID> flagged;
  ObjectID tile = 0;
  ObjectID windowObject = 0;
  UInt8 floating = 0;
  UInt8 hidden = 0;
  std::vector<BrowseRoleMarker> markers;
  SInt16 viewPopUp = 0;
  SInt16 viewChoice = 1;
  SInt16 sourcePopUp = 0;
  SInt16 sourceItemCount = 0;
  std::vector<ObjectID> changed;
  /* The mode the items were built for: a mode change rebuilds even when
     the variables stay the same. */
  UInt32 builtMode = 0;
  /* The class whose answers to lines presses go to the window object. */
  bool forwardsPresses = false;
  /* Presses on variables' lines are drags offered to the window object. */
  bool startsDrags = false;
};

GrazerRecord* GrazerOf(ObjectID browser);

/* List building (browser_building.cpp). */
OMStatus RebuildForMode(GrazerRecord* g);
OMStatus RebuildPopUps(GrazerRecord* g);
void RefreshRoleMarkers(GrazerRecord* g, bool immediate);
void DrawItem(GrazerRecord* g, UInt32 reference, const Rect& rect);
void ItemText(GrazerRecord* g, UInt32 reference, StringPtr text);
OMStatus ChangeView(GrazerRecord* g, SInt16 item);
void DropItemDependencies(GrazerRecord* g);
/* The listed object changes, the dependency moving with it. */
void SetListed(GrazerRecord* g, ObjectID object);
/* A refresh with that source queued as an idle task. */
void QueueRefresh(GrazerRecord* g, ObjectID source);
/* An immediate refresh with that source (the browser's own id: the
   current one). */
OMStatus RefreshNow(GrazerRecord* g, ObjectID source);

/* A pop-up menu of the browsers' kind (menu definition 133, items put in
   through a placeholder so that their texts are never read as commands). */
MenuHandle NewPopUpMenu(ConstStr255Param title, const std::vector<std::vector<UInt8>>& items);
/* Wires a floating browser to its tile window; the window's title is item
   1 of the string list given (browser_window.cpp). */
OMStatus WireFloating(ObjectID browser, ObjectID window, SInt16 titleList);

/* A message whose arguments are filled, sent to a target. */
template <typename M>
OMStatus SendTo(ObjectID target, SInt32 code, M& m) {
  m.header.target = target;
  m.header.code = code;
  return OMSendMessage(&m.header);
}

/* The browser messages a browser answers and its tile window passes on. */
inline bool IsBrowserCode(SInt32 code) {
  return (code >= kGrazerSetSource && code <= kGrazerIsFloating) || (code >= kGrazerGetTile && code <= kGrazerStartDrags);
}

/* A message with only its header. */
OMStatus Send(ObjectID target, SInt32 code);

/* The tile's hierarchy line index made current. */
void FreshIndex(HierarchicalList h);

/* ^0 and ^1 of a pattern filled in (nil inserts nothing) with the
   program's placeholders; `out` is none of the inputs. */
void FillPlaceholders(ConstStr255Param pattern, ConstStr255Param zero, ConstStr255Param one, Str255 out);

/* Ids in a handle and back. */
Handle IdsToHandle(const std::vector<ObjectID>& ids);
std::vector<ObjectID> HandleToIds(Handle h, UInt32 count);

/* The reference of a tile's first selected line; 0 when none is. */
UInt32 FirstSelectedReference(ObjectID tile);

}  // namespace nbbrowse

#endif
