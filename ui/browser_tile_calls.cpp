/*
** The browser tile's interface functions: each sends the tile the message
** that does the work (the tile itself is in browser_tile.cpp).
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "application_object.h"
#include "browsers.h"
#include "draw_helpers.h"
#include "hints.h"
#include "list_control.h"
#include "message_texts.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "pascal_strings.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/windows/windows.h"
#include "text_fitting.h"
#include "ui/browser_internal.h"
#include "ui/ui_classes.h"
#include "window_class.h"

/* ---- Interface functions ---- */

namespace {

using nbbrowse::SendTo;

}  // namespace

extern "C" {

// Each message starts zeroed, so a field the sender leaves alone reaches the tile as 0 or null.
// The status from SendTo goes back to the caller unchanged, so a failed send is reported here and
// nowhere else.
OMStatus BrowserTileAssignWindow(ObjectID tile, WindowPtr window) {
  TileWindowMessage m{};
  m.window = window;
  return SendTo(tile, kTileSetWindow, m);
}

OMStatus BrowserTileSetRect(ObjectID tile, const Rect* rect) {
  TileRectMessage m{};
  // Copies the rectangle into the message, so rect must point to a valid Rect; null isn't checked
  // for.
  m.rect = *rect;
  return SendTo(tile, kTileSetRect, m);
}

OMStatus BrowserTileAssignController(ObjectID tile, ObjectID controller, UInt32 data) {
  TileControllerMessage m{};
  m.controller = controller;
  m.data = data;
  return SendTo(tile, kTileSetController, m);
}

OMStatus BrowserTileSetFontNSize(ObjectID tile, SInt16 font, SInt16 size) {
  TileFontMessage m{};
  m.font = font;
  // The message holds the size unsigned, so a negative argument wraps: -1 would arrive as 65535.
  m.size = UInt16(size);
  return SendTo(tile, kTileSetFont, m);
}

OMStatus BrowserTileConfigureButtons(ObjectID tile, SInt16 count, Handle table, SInt16 height, UInt32 style) {
  TileButtonsMessage m{};
  m.count = count;
  m.table = table;
  // The adopt flag travels with the table here, in BrowserTileConfigurePopUps and in
  // SetCurrentHierarchy. RedrawBrowserTileLines and GetBrowserTileLinesRgn pass their handle
  // without one.
  m.adopt = 1;
  m.height = height;
  m.style = style;
  return SendTo(tile, kTileSetButtons, m);
}

OMStatus BrowserTileConfigurePopUps(ObjectID tile, SInt16 count, Handle table) {
  TilePopUpsMessage m{};
  m.count = count;
  m.table = table;
  m.adopt = 1;
  return SendTo(tile, kTileSetPopUps, m);
}

OMStatus ConfigureBrowserTileList(ObjectID tile, Boolean growBox, Boolean multiple, Boolean extend) {
  TileListOptionsMessage m{};
  // Reduces each Boolean to exactly 1 or 0, whatever nonzero value the caller used for true.
  m.growBox = growBox ? 1 : 0;
  m.multiple = multiple ? 1 : 0;
  m.extend = extend ? 1 : 0;
  return SendTo(tile, kTileConfigureList, m);
}

OMStatus DrawBrowserTile(ObjectID tile) { return nbbrowse::Send(tile, kTileDraw); }

OMStatus MouseOnBrowserTile(ObjectID tile, EventContext* context) {
  TileEventMessage m{};
  m.context = context;
  return SendTo(tile, kTileMouseDown, m);
}

OMStatus BrowserTileSetActivation(ObjectID tile, UInt32 state) {
  TileStateMessage m{};
  m.state = state;
  return SendTo(tile, kTileSetActivation, m);
}

OMStatus ActivateBrowserTile(ObjectID tile) { return BrowserTileSetActivation(tile, kTileActive); }
OMStatus DeactivateBrowserTile(ObjectID tile) { return BrowserTileSetActivation(tile, kTileInactive); }

// Fetches the choices of all the pop-ups and picks one out. A failed send, an n outside
// 1..popUpCount and a null items handle all give 0, so the caller can't tell them apart;
// BrowserTileCurrentPopUpItem also returns the status.
UInt16 ReturnCurrentPopUpItem(ObjectID tile, SInt16 n) {
  TileChoicesMessage m{};
  if (SendTo(tile, kTileCurrentChoices, m) != kOMDone) return 0;
  UInt16 item = 0;
  // Pop-ups count from 1 but the array from 0: with popUpCount 3, n = 3 reads element 2, while n =
  // 0 or 4 leaves item at 0. The value must be copied out before the handle is disposed of below.
  if (n >= 1 && n <= m.popUpCount && m.items != nullptr) item = reinterpret_cast<UInt16*>(*m.items)[n - 1];
  // The handles are freed only when the reply sets made; otherwise they are left alone. Only a
  // number leaves this function, so both go.
  if (m.made) {
    if (m.items != nullptr) DisposeHandle(m.items);
    if (m.lines != nullptr) DisposeHandle(m.lines);
  }
  return item;
}

// Both results are cleared before the send, so a failure leaves the caller with a count of 0 and a
// null handle.
OMStatus ReturnCurrentListSelection(ObjectID tile, UInt16* count, Handle* lines) {
  *count = 0;
  *lines = nullptr;
  TileChoicesMessage m{};
  const OMStatus s = SendTo(tile, kTileCurrentChoices, m);
  if (s != kOMDone) return s;
  // The caller receives only the lines, so a made items handle has to be freed here or it would
  // leak. The lines handle must survive, as it is handed out below.
  if (m.made && m.items != nullptr) DisposeHandle(m.items);
  *count = m.lineCount;
  *lines = m.lines;
  return kOMDone;
}

OMStatus InvalBrowserTileList(ObjectID tile) {
  TileInvalidateMessage m{};
  m.list = 1;
  return SendTo(tile, kTileInvalidate, m);
}

// On failure the result is set to null, so the caller's old value never lingers.
OMStatus ReturnCurrentHierarchy(ObjectID tile, HierarchicalList* hierarchy) {
  TileHierarchyMessage m{};
  const OMStatus s = SendTo(tile, kTileGetHierarchy, m);
  *hierarchy = s == kOMDone ? m.hierarchy : nullptr;
  return s;
}

OMStatus SelectThisBrowserTileLine(ObjectID tile, UInt16 line) {
  TileLineMessage m{};
  m.line = line;
  return SendTo(tile, kTileSelectLine, m);
}

OMStatus UnselectThisBrowserTileLine(ObjectID tile, UInt16 line) {
  TileLineMessage m{};
  m.line = line;
  return SendTo(tile, kTileUnselectLine, m);
}

// Asks for a single pop-up and leaves checking n to the message's handler. On failure the item is
// 0, and the status tells that apart from a real 0.
OMStatus BrowserTileCurrentPopUpItem(ObjectID tile, SInt16 n, UInt16* item) {
  TilePopUpItemMessage m{};
  m.index = n;
  const OMStatus s = SendTo(tile, kTilePopUpItem, m);
  *item = s == kOMDone ? UInt16(m.item) : 0;
  return s;
}

OMStatus SetCurrentHierarchy(ObjectID tile, HierarchicalList hierarchy) {
  TileHierarchyMessage m{};
  m.hierarchy = hierarchy;
  m.adopt = 1;
  return SendTo(tile, kTileSetHierarchy, m);
}

OMStatus BrowserTileTellController(ObjectID tile, ObjectID* controller) {
  TileControllerMessage m{};
  const OMStatus s = SendTo(tile, kTileGetController, m);
  *controller = s == kOMDone ? m.controller : 0;
  return s;
}

// The status is dropped, so 0 can mean either a failed send or a state of 0.
UInt32 BrowserTileReturnActivation(ObjectID tile) {
  TileStateMessage m{};
  return SendTo(tile, kTileGetActivation, m) == kOMDone ? m.state : 0;
}

OMStatus HideBrowserTileButtons(ObjectID tile) { return nbbrowse::Send(tile, kTileHideButtons); }
OMStatus UnselectAllBrowserTileLines(ObjectID tile) { return nbbrowse::Send(tile, kTileUnselectAll); }
OMStatus TurnBrowserTileLineTrackingOn(ObjectID tile) { return nbbrowse::Send(tile, kTileTrackingOn); }

// A failed send looks the same as an empty selection: both return 0.
SInt16 ReturnListLineSelectedCount(ObjectID tile) {
  TileCountMessage m{};
  return SendTo(tile, kTileSelectedCount, m) == kOMDone ? m.count : 0;
}

OMStatus ShowBTListSelection(ObjectID tile) { return nbbrowse::Send(tile, kTileShowSelection); }

OMStatus RedrawBrowserTileLines(ObjectID tile, SInt32 count, Handle lines) {
  TileLinesMessage m{};
  m.count = count;
  m.lines = lines;
  return SendTo(tile, kTileRedrawLines, m);
}

// Neither n nor item is range-checked before sending; a rejection can only show in the returned
// status.
OMStatus SetCurrentPopUpItem(ObjectID tile, SInt16 n, SInt16 item) {
  TilePopUpItemMessage m{};
  m.index = n;
  m.item = item;
  return SendTo(tile, kTileSetPopUpItem, m);
}

// Takes the same count and lines as RedrawBrowserTileLines, but the answer comes back in the
// message's region field. Null stands for a failed send, so test the result before using it.
RgnHandle GetBrowserTileLinesRgn(ObjectID tile, SInt32 count, Handle lines) {
  TileLinesMessage m{};
  m.count = count;
  m.lines = lines;
  return SendTo(tile, kTileLinesRegion, m) == kOMDone ? m.region : nullptr;
}

}  // extern "C"
