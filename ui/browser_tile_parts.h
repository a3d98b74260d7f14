/*
** What the browser tile's files share: the stored form's version and
** bounds, and the handlers and helpers one file defines and another calls.
** browser_tile.cpp holds the record, the layout, the lines, the buttons,
** the pop-ups and the messages; browser_tile_stored.cpp the stored form;
** browser_tile_calls.cpp the interface functions other classes call.
*/
#ifndef NB_UI_BROWSER_TILE_PARTS_H
#define NB_UI_BROWSER_TILE_PARTS_H

#include "browsers.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "ui/browser_internal.h"

namespace nbtile {

using nbbrowse::TileRecord;

constexpr UInt32 kTileVersion = 0x00010002;
constexpr UInt32 kTileVersionNoStyle = 0x00010001;
constexpr UInt32 kHeaderSize = 84;
constexpr OMStatus kTileOtherVersion = 7;
/* Bounds of a stored tile: a tile holds a column of buttons and a stack of
   pop-ups that fit a window; a stored menu is a title and its items. */
constexpr SInt16 kMaxButtons = 64;
constexpr SInt16 kMaxPopUps = 16;
constexpr UInt32 kMaxMenuBlock = 65536;

constexpr SInt16 kFloatingMenuDef = 136;

BrowserTileButton* Buttons(TileRecord* t);

BrowserTilePopUp* PopUps(TileRecord* t);

void Layout(TileRecord* t);

void FreeParts(TileRecord* t);

UInt32 TileListProc(ListProcParams* p);

OMStatus Write(TileRecord* t, FlattenMessage& m);

OMStatus Read(UnflattenMessage& m);

OMStatus Resolve(TileRecord* t);

OMStatus Validate(TileRecord* t, OMValidateMessage& m);

}  // namespace nbtile

#endif
