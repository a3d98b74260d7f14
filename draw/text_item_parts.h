/*
** What the text item's two files share: text_item.cpp holds the record,
** its stored block, content, style, geometry and drawing, and the
** dispatcher; text_item_editing.cpp the editing with a TextEdit record:
** creation with the text tool, clicks, keys, the end of editing and the
** Edit commands.
*/
#ifndef NB_DRAW_TEXT_ITEM_PARTS_H
#define NB_DRAW_TEXT_ITEM_PARTS_H

#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "item_view_services.h"
#include "platform/textedit/textedit.h"
#include "view_text.h"

namespace nbtextitem {

using namespace nbshape;

constexpr SInt16 kNewTextName = 14;
constexpr SInt16 kEditTextName = 15;
constexpr UInt8 kTextToolFlags = kItemMadeByUser | kItemMadeWithTextTool | kItemPlacedByUser;
constexpr SInt16 kFixedWidthDrag = 5;
constexpr UInt16 kTextStyleBits = 0x301F;
constexpr SInt16 kLayoutExtent = 5000;
constexpr UInt8 kRightArrowKey = 29;

TextRecord* TextOf(Handle h);

ViewRecord* ViewOf(const TextRecord& r);

Rect Grown(Rect r, SInt16 by);

void Inval(const TextRecord& r, const Rect& area);

void FinishExtent(TextRecord* r);

/* Sets the view's current text style on an empty record. */
void UseViewStyle(TEHandle te, const ViewRecord* view);

void TextEditDrawFrameAndText(const TextRecord& r);

void BeginEditRecordFrom(ObjectID item, Handle data, Handle snapshot, SInt16 start, SInt16 end);

OMStatus CreateWithTool(ItemPointMessage& m);

OMStatus BeginEditing(ItemTextClickMessage& m);

OMStatus Click(ItemTextClickMessage& m);

bool EditEmpty(TEHandle te);

OMStatus Key(ItemKeyMessage& m);

OMStatus EndEditing(OMMessage* message);

/* Clear, Cut, Copy while editing (568-570); Paste (571) inserts the
   application clipboard's text in its styles. A paste that would take the
   text past kTextBlockMaxLength characters is refused: nothing changes and
   the answer is 0. */
OMStatus EditCommand(ItemWordMessage& m);

}  // namespace nbtextitem

#endif
