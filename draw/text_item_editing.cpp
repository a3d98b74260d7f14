/*
** The text item's editing: the TextEdit record that takes the block's
** place, creation with the text tool, clicks and keys, the end of editing
** that stores or drops the text, and the Edit commands (see
** text_item_parts.h).
*/
#include <algorithm>
#include <cstring>
#include <string>

#include "app_shell.h"
#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "draw/text_item_parts.h"
#include "draw_helpers.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "text_fitting.h"
#include "view_text.h"
#include "window_transactions.h"

namespace nbtextitem {

/* ---- Editing ---- */

/* The edit record on the upright bounds, loaded from `source` (the block
   when nil), or with the view's style when there is no text. */
static TEHandle MakeEditRecord(ObjectID item, Handle data, Handle source) {
  TextRecord* r = TextOf(data);
  if (r->shape.item.rotatedBy != 0) r->shape.item.extentValid = 0;
  const Rect upright = TextUnrotateRect(&r->shape.item.bounds, r->shape.item.rotatedBy);
  ViewRecord* view = ViewOf(*r);
  Handle block = source != nullptr ? source : r->block;
  TEHandle te = TEStyleNew(&upright, &upright);
  if (te == nullptr) return nullptr;
  if (block == nullptr || TextBlockToTE(te, block) != noErr) UseViewStyle(te, view);
  TESetSelect(0, 0, te);
  r = TextOf(data);
  r->edit = te;
  (void)item;
  return te;
}

void TextEditDrawFrameAndText(const TextRecord& r) {
  if (r.edit == nullptr) return;
  ViewRecord* view = ViewOf(r);
  const Rect frame = Grown((*r.edit)->destRect, 4);
  if (view != nullptr) nbitemview::ViewBeginDrawing(view);
  TextEditFrameDraw(&frame);
  TEUpdate(&frame, r.edit);
  if (view != nullptr) nbitemview::ViewEndDrawing(view);
}

void BeginEditRecordFrom(ObjectID item, Handle data, Handle snapshot, SInt16 start, SInt16 end) {
  TEHandle te = MakeEditRecord(item, data, snapshot);
  if (te == nullptr) return;
  TextRecord* r = TextOf(data);
  ViewRecord* view = ViewOf(*r);
  const Rect old = (*te)->destRect;
  const bool fixed = (r->shape.item.flags & kItemWrapsText) != 0;
  TextEditRefit(view, te, &old, fixed);
  Inval(*TextOf(data), (*te)->viewRect);
  TESetSelect(start, end, te);
}

static void BeginEditRecord(ObjectID item, Handle data) {
  TEHandle te = MakeEditRecord(item, data, nullptr);
  if (te == nullptr) return;
  TextEditDrawFrameAndText(*TextOf(data));
  TEActivate(te);
}

static void NoteStyleChanged(const TextRecord& r) {
  if (ViewRecord* view = ViewOf(r)) view->selectionStyleStale = 1;
}

OMStatus CreateWithTool(ItemPointMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Point p = m.point;
  r->shape.item.bounds = Rect{p.v, p.h, p.v, p.h};
  ViewRecord* view = ViewOf(*r);
  PenPat(&qd.black);
  SetForeRGB(&r->shape.style.penColor);
  Rect box = r->shape.item.bounds;
  if (view != nullptr) {
    /* The feedback is framed in XOR: framing the last rect again erases it. */
    PenState pen;
    GetPenState(&pen);
    PenMode(patXor);
    struct Shown {
      Rect r;
      bool drawn;
    } shown{box, false};
    box = nbitemview::TrackResizeItem(
        view, p, 4, &box, [](void* arg) { nbdraw::FrameTrackingOutline(static_cast<Shown*>(arg)->r); },
        [](const Rect* rect, void* arg) {
          *static_cast<Shown*>(arg) = Shown{*rect, true};
          nbdraw::FrameTrackingOutline(*rect);
        },
        nullptr, false, nullptr, Point{0, 0}, &shown, &shown, nullptr);
    if (shown.drawn) nbdraw::FrameTrackingOutline(shown.r);
    SetPenState(&pen);
    box = RectFromPointPair(p, Point{box.bottom, box.right});
  }
  FontInfo info{};
  if (view != nullptr) {
    TextFont(view->textFont);
    TextSize(view->textSize);
    TextFace(view->textFace);
  }
  GetFontInfo(&info);
  r = TextOf(m.header.data);
  UInt8 flags = kTextToolFlags;
  if (box.right - box.left >= kFixedWidthDrag || box.bottom - box.top >= kFixedWidthDrag) flags |= kItemWrapsText;
  r->shape.item.flags = UInt8((r->shape.item.flags & ~0x7C) | flags);
  box.bottom = SInt16(std::max<SInt32>(box.bottom, box.top + info.ascent + info.descent));
  box.right = SInt16(std::max<SInt32>(box.right, box.left + info.widMax));
  r->shape.item.bounds = box;
  BeginEditRecord(m.header.target, m.header.data);
  r = TextOf(m.header.data);
  r->shape.item.extentValid = 0;
  r->editTransactionOpen = 1;
  return kOMDone;
}

OMStatus BeginEditing(ItemTextClickMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if (r->edit != nullptr) return kOMDone;
  if (!r->editTransactionOpen) {
    const ObjectID view = r->shape.item.view;
    const bool opened = BeginNamedWindowTransaction(view, kEditTextName) == kOMDone;
    if (opened && OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) {
      EndWindowTransaction(view);
      ForgetWindowUndo(view);
      return kOMNotHandled;
    }
    TextOf(m.header.data)->editTransactionOpen = opened;
  }
  r = TextOf(m.header.data);
  if (ViewRecord* view = ViewOf(*r)) view->editingTextRect = r->shape.item.bounds;
  TEHandle te = MakeEditRecord(m.header.target, m.header.data, nullptr);
  if (te == nullptr) return memFullErr;
  TextEditDrawFrameAndText(*TextOf(m.header.data));
  TEActivate(te);
  r = TextOf(m.header.data);
  r->shape.item.bounds = (*te)->destRect;
  TextEditTrackClick(ViewOf(*r), te, m.point, false);
  NoteStyleChanged(*r);
  nbdraw::SendPart(r->shape.item.owner, kItemInvalidateExtent, m.header.target);
  TextOf(m.header.data)->shape.item.extentValid = 0;
  return kOMDone;
}

OMStatus Click(ItemTextClickMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if (r->edit != nullptr) {
    TextEditTrackClick(ViewOf(*r), r->edit, m.point, m.extend);
  } else {
    ItemTextClickMessage begin{};
    begin.header.target = m.header.target;
    begin.header.code = kItemBeginEditing;
    begin.point = m.point;
    OMSendMessage(&begin.header);
  }
  NoteStyleChanged(*TextOf(m.header.data));
  return kOMDone;
}

bool EditEmpty(TEHandle te) { return te == nullptr || (*te)->teLength == 0; }

static void AfterChange(Handle data, bool arrow) {
  TextRecord* r = TextOf(data);
  if (arrow || r->edit == nullptr) return;
  r->shape.item.flags |= kItemMadeByUser;
  r->shape.item.bounds = (*r->edit)->destRect;
  FinishExtent(r);
}

OMStatus Key(ItemKeyMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr || r->edit == nullptr) return kOMDone;
  TEHandle te = r->edit;
  ViewRecord* view = ViewOf(*r);
  const bool fixed = (r->shape.item.flags & kItemWrapsText) != 0;
  const UInt8 c = m.character;
  const bool arrow = c >= 28 && c <= 31;
  bool changed = false;
  if (arrow || c == 8 || c == 127) {
    const Rect old = (*te)->destRect;
    const SInt16 at = (*te)->selStart;
    const bool empty = at == (*te)->selEnd;
    /* Deletion and the caret take the two bytes of a two-byte character
       together (with one script CharByte is always 0). */
    if (c == 127) {
      if (empty) {
        const bool pair = TextEditCharByte(te, at) == -1 && at + 2 <= (*te)->teLength;
        TESetSelect(at, at + (pair ? 2 : 1), te);
      }
      TEDelete(te);
    } else if (c == 8 && empty && at >= 2 && TextEditCharByte(te, SInt16(at - 1)) == 1) {
      TESetSelect(at - 2, at, te);
      TEDelete(te);
    } else {
      TEKey(c, te);
      if (arrow) {
        const SInt16 now = (*te)->selStart;
        const SInt16 snapped = TextEditCharBoundary(te, now, c == kRightArrowKey);
        if (snapped != now) TESetSelect(snapped, snapped, te);
      }
    }
    if ((c == 8 || c == 127) && !EditEmpty(te)) TextEditRefit(view, te, &old, fixed);
    TextEditShowCaret(view, te);
    changed = true;
  } else {
    changed = (*te)->selStart != (*te)->selEnd;
    TextEditKey(view, c, te, fixed);
  }
  AfterChange(m.header.data, arrow);
  if (changed) NoteStyleChanged(*TextOf(m.header.data));
  return kOMDone;
}

OMStatus EndEditing(OMMessage* message) {
  const ObjectID item = message->target;
  Handle data = message->data;
  TextRecord* r = TextOf(data);
  if (r == nullptr || r->edit == nullptr) return kOMDone;
  ViewItemInvalidate(item);
  r = TextOf(data);
  TEHandle te = r->edit;
  const Rect dest = (*te)->destRect;
  ViewRecord* view = ViewOf(*r);
  const ObjectID viewId = r->shape.item.view;
  const bool remembered = view != nullptr && !EmptyRect(&view->editingTextRect);
  const Rect before = remembered ? view->editingTextRect : Rect{0, 0, 0, 0};
  Handle block = nullptr;
  if (!EditEmpty(te)) {
    block = NewHandle(0);
    if (block == nullptr || TextBlockFromTE(te, block) != noErr) {
      if (block != nullptr) DisposeHandle(block);
      if (view != nullptr) view->editingTextRect = Rect{0, 0, 0, 0};
      return memFullErr;
    }
  }
  r = TextOf(data);
  TEDispose(r->edit);
  r->edit = nullptr;
  if (r->block != nullptr) DisposeHandle(r->block);
  r->block = block;
  if (block == nullptr) {
    if (remembered) {
      view->editingTextRect = Rect{0, 0, 0, 0};
      const ObjectID owner = r->shape.item.owner;
      r->editTransactionOpen = 0;
      if (owner != 0) nbdraw::SendPart(owner, kItemPartDeselected, item);
      ViewDeleteItem(viewId, item);
      EndWindowTransaction(viewId);
    } else {
      r->editTransactionOpen = 0;
      ObjectID transaction = 0;
      const ObjectID document = OMGetObjectDocument(item);
      EndWindowTransaction(viewId);
      if (document != 0 && GetDocumentsTransaction(document, &transaction) == kOMDone && transaction != 0) {
        ObjectID redo = 0;
        OMUndoTransaction(transaction, &redo);
        if (redo != 0) OMDisposeObject(&redo);
      }
      ObjectID doomed = item;
      if (OMObjectIsReallyHere(doomed)) {
        if (viewId != 0) ViewRemoveItem(viewId, doomed);
        OMDisposeObject(&doomed);
      }
      if (viewId != 0) ForgetWindowUndo(viewId);
    }
    return kOMDone;
  }
  Rect bounds = dest;
  if (r->shape.item.rotatedBy == 90 || r->shape.item.rotatedBy == 270) RotateRectQuarterTurn(&bounds, 90);
  if (remembered) TextPlaceAtAnchor(&bounds, r->shape.item.rotatedBy, TextRotationAnchor(&before, r->shape.item.rotatedBy));
  r->shape.item.bounds = bounds;
  FinishExtent(r);
  Inval(*r, r->shape.item.extent);
  nbdraw::SendPart(r->shape.item.owner, kItemInvalidateExtent, item);
  if (view != nullptr) view->editingTextRect = Rect{0, 0, 0, 0};
  TextOf(data)->editTransactionOpen = 0;
  EndWindowTransaction(viewId);
  return kOMDone;
}

/* The selection goes to the application clipboard as text with its style
   scrap (the clipboard owns both); without one, to TextEdit's scrap. */
static void CopySelection(TEHandle te) {
  const SInt16 a = (*te)->selStart, b = (*te)->selEnd;
  if (a >= b) return;
  if (AppClipboardObject() == 0) {
    TECopy(te);
    return;
  }
  Handle text = NewHandle(Size(b - a));
  if (text == nullptr) return;
  std::memcpy(*text, *(*te)->hText + a, size_t(b - a));
  Handle style = TEGetStyleScrapHandle(te);
  if (PutAppClipboardText(b - a, text, style) != noErr) {
    DisposeHandle(text);
    if (style != nullptr) DisposeHandle(style);
  }
}

/* What Paste inserts: the application clipboard's text with its style
   scrap when it holds text, else its content as plain text (a copy that
   `owned` says to dispose). */
struct PasteText {
  Handle text = nullptr;
  SInt32 length = 0;
  Handle style = nullptr;
  bool owned = false;
};

static bool ClipboardPasteText(PasteText* p) {
  Handle text = nullptr, style = nullptr;
  SInt32 length = 0;
  if (GetAppClipboardText(&text, &length, &style) == noErr && text != nullptr && *text != nullptr) {
    p->text = text;
    p->length = std::clamp<SInt32>(length, 0, SInt32(GetHandleSize(text)));
    p->style = style;
    return p->length > 0;
  }
  Boolean copied = kFalse;
  if (GetClipboardDataAs(AppClipboardObject(), kClipboardTextFormat, &text, &copied) != noErr || text == nullptr)
    return false;
  p->text = text;
  p->length = SInt32(GetHandleSize(text));
  p->owned = copied != kFalse;
  return p->length > 0;
}

static void ReleasePasteText(PasteText* p) {
  if (p->owned && p->text != nullptr) DisposeHandle(p->text);
  *p = PasteText{};
}

/* Clear, Cut, Copy while editing (568-570); Paste (571) inserts the
   application clipboard's text in its styles. A paste that would take the
   text past kTextBlockMaxLength characters is refused: nothing changes and
   the answer is 0. */
OMStatus EditCommand(ItemWordMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  m.value = 0;
  if (r == nullptr || r->edit == nullptr) return kOMDone;
  const SInt32 code = m.header.code;
  const bool changes = code != kItemCopy;
  const bool ownScrap = AppClipboardObject() == 0;
  PasteText paste;
  if (code == kItemPaste && !ownScrap) {
    if (!ClipboardPasteText(&paste)) {
      ReleasePasteText(&paste);
      m.value = 1;
      return kOMDone;
    }
    TEHandle te = r->edit;
    const SInt32 kept = (*te)->teLength - ((*te)->selEnd - (*te)->selStart);
    if (kept + paste.length > kTextBlockMaxLength) {
      ReleasePasteText(&paste);
      SysBeep(1);
      return kOMDone;
    }
  }
  if (changes) {
    const UInt32 kind = code == kItemClear ? 6 : code == kItemCut ? 3 : 5;
    if (OMImChanging(m.header.target, kind) != kOMDone) {
      ReleasePasteText(&paste);
      return kOMDone;
    }
  }
  r = TextOf(m.header.data);
  TEHandle te = r->edit;
  const Rect old = (*te)->destRect;
  if (code == kItemCut || code == kItemCopy) CopySelection(te);
  if (code == kItemClear || code == kItemCut) TEDelete(te);
  if (code == kItemPaste && ownScrap) TEPaste(te);
  if (code == kItemPaste && paste.text != nullptr) {
    TEDelete(te);
    if (paste.style != nullptr) {
      TEStyleInsert(*paste.text, paste.length, paste.style, te);
    } else {
      TEInsert(*paste.text, paste.length, te);
    }
    ReleasePasteText(&paste);
  }
  if (changes) {
    r = TextOf(m.header.data);
    TextEditRefit(ViewOf(*r), te, &old, (r->shape.item.flags & kItemWrapsText) != 0);
    Inval(*TextOf(m.header.data), (*te)->viewRect);
    AfterChange(m.header.data, false);
    TextEditShowCaret(ViewOf(*TextOf(m.header.data)), te);
  }
  m.value = 1;
  return kOMDone;
}

}  // namespace nbtextitem
