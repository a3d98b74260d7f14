/*
** Paste into a view: what the application clipboard holds becomes new
** items of the view, in one window transaction named after the Paste
** command. Items copied from a view come back as clones at the view's
** insertion point; a picture becomes a picture item, text a text item, and
** an enhanced or a Windows metafile a metafile item, each put where the
** view places new items.
**
** Pictures and metafiles on the system clipboard come from other programs.
** Each passes the platform's own checks before any item is made of it: a
** picture is played once with nothing visible (the player checks every
** opcode, count and size against its bytes first, a bitmap every size its
** header states), a metafile is read by the metafile loaders. One that
** fails ends the paste with the damaged-picture alert; the transaction is
** closed on every path.
*/
#include <cstring>

#include "app_shell.h"
#include "om_classes.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/scrap/scrap.h"
#include "view/view_edit_internal.h"
#include "view_groups.h"
#include "view_items_metafiles.h"
#include "view_set.h"
#include "view_text.h"
#include "window_transactions.h"

using namespace nbviewedit;

namespace {

enum : SInt32 {
  kClipPicture = 1,
  kClipText = 2,
  kClipObjects = 4,
  kClipEnhMetafile = 5,
  kClipMetafilePicture = 6,
};
constexpr UInt32 kTextFlavour = 2;
constexpr OMStatus kDamaged = pictureDataErr;

/* Plays the picture into the current port with everything clipped away:
   nothing is drawn, and the player's first pass checks the picture. */
bool PictureIsPlayable(ViewRecord* view, PicHandle picture) {
  if (picture == nullptr || *picture == nullptr) return false;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  if (view->port != nullptr) SetPort(view->port);
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port == nullptr) return false;
  RgnHandle clip = NewRgn();
  if (clip == nullptr) {
    SetPort(saved);
    return false;
  }
  GetClip(clip);
  const Rect nothing = {0, 0, 0, 0};
  ClipRect(&nothing);
  const Rect frame = {0, 0, 1, 1};
  DrawPicture(picture, &frame);
  const OSErr played = QDError();
  SetClip(clip);
  DisposeRgn(clip);
  SetPort(saved);
  return played == noErr;
}

/* A single new item, put where the view places new items. */
OMStatus PlaceSingle(ViewRecord* view, ObjectID item) {
  if (item == 0) return memFullErr;
  EndTextEditing(view);
  DeselectAll(view);
  const Rect extent = UnionOf({item});
  Rect place = extent;
  ViewPlaceRect(view, &place);
  PlaceNewItem(view, item, extent, place);
  return kOMDone;
}

OMStatus PastePicture(ViewRecord* view) {
  PicHandle picture = nullptr;
  const OSErr status = GetAppClipboardObject(&picture);
  if (status != noErr) return status;
  if (!PictureIsPlayable(view, picture)) return kDamaged;
  return PlaceSingle(view, NewPictureItem(view, view->pageComposite, picture));
}

/* A text item; the clipboard keeps its text and style. */
OMStatus PasteTextHandle(ViewRecord* view, Handle text, SInt32 length, Handle style) {
  Handle block = style != nullptr ? TextBlockFromScrap(text, length, reinterpret_cast<StScrpHandle>(style))
                                  : NewStyledTextHandle(text, length, view->textFont, view->textSize, view->textFace,
                                                        &view->penColor, view->textJustification);
  if (block == nullptr) return memFullErr;
  const ObjectID item = ViewNewTextItem(view->viewObject, view->pageComposite, block);
  if (item == 0) {
    DisposeHandle(block);
    return memFullErr;
  }
  return PlaceSingle(view, item);
}

OMStatus PasteText(ViewRecord* view) {
  Handle text = nullptr, style = nullptr;
  SInt32 length = 0;
  const OSErr status = GetAppClipboardText(&text, &length, &style);
  if (status != noErr) return status;
  return PasteTextHandle(view, text, length, style);
}

/* Objects of another kind (columns of a data set) pasted as their text. */
OMStatus PasteObjectsAsText(ViewRecord* view, ClassID objectClass, SInt32 count, Handle objects) {
  const ObjectID stream = NewMemoryStream();
  if (stream == 0) return memFullErr;
  ViewWriteFlavourMessage m{};
  m.header.code = kDataSetClipboardWrite;
  m.flavour = kTextFlavour;
  m.count = UInt32(count < 0 ? 0 : count);
  m.items = objects;
  m.stream = stream;
  OMStatus status = OMSendMessageToClass(&m.header, objectClass);
  SInt32 length = 0;
  Handle text = nullptr;
  if (status == kOMDone) status = MemoryFileGetHandle(MemoryStreamFile(stream), &length, &text);
  if (status == kOMDone) {
    if (text != nullptr && GetHandleSize(text) < length) length = SInt32(GetHandleSize(text));
    status = PasteTextHandle(view, text, length, nullptr);
  }
  DisposeMemoryStream(stream);
  return status;
}

OMStatus PasteClones(ViewRecord* view, SInt32 count, Handle objects) {
  std::vector<ObjectID> copied;
  const SInt32 held = objects == nullptr ? 0 : SInt32(GetHandleSize(objects) / Size(sizeof(ObjectID)));
  for (SInt32 i = 0; i < std::min(count, held); ++i) copied.push_back(reinterpret_cast<const ObjectID*>(*objects)[i]);
  EndTextEditing(view);
  DeselectAll(view);
  if (copied.empty()) return kOMDone;
  const Rect all = UnionOf(copied);
  const Point at = ViewInsertionPoint(view);
  Rect to = all;
  OffsetRect(&to, SInt16(at.h - all.left), SInt16(at.v - all.top));
  ViewKeepRectInDrawingArea(view, &to);
  const ObjectID document = OMGetObjectDocument(view->viewObject);
  for (ObjectID item : copied) {
    if (!OMValidObjectID(item)) continue;
    ObjectID clone = OMCloneObject(item, 0);
    if (clone == 0) return memFullErr;
    const OMStatus moved =
        OMIsMemberOf(clone, kTGroupClass) ? GroupSetDocument(clone, document) : OMSetObjectDocument(clone, document);
    if (moved != kOMDone) {
      OMDisposeObject(&clone);
      return moved;
    }
    ItemIdsMessage set{};
    set.header.target = clone;
    set.header.code = kItemSetView;
    set.first = view->viewObject;
    (void)OMSendMessage(&set.header);
    set.header.code = kItemSetOwner;
    set.first = view->pageComposite;
    (void)OMSendMessage(&set.header);
    PlaceNewItem(view, clone, all, to);
  }
  return kOMDone;
}

OMStatus PasteObjects(ViewRecord* view) {
  ClassID objectClass = 0;
  SInt32 count = 0;
  Handle objects = nullptr;
  const OSErr status = GetAppClipboardObjects(&objectClass, &count, &objects);
  if (status != noErr) return status;
  if (objectClass == kTViewSetItemCompositeClass || OMIsSubclass(objectClass, kTViewSetItemCompositeClass))
    return PasteClones(view, count, objects);
  return PasteObjectsAsText(view, objectClass, count, objects);
}

/* A status of the metafile loaders: out of memory stays so, anything else
   says the clipboard's metafile could not be read. */
OMStatus MetafileFailure(OSErr status) { return status == memFullErr ? OMStatus(memFullErr) : kDamaged; }

OMStatus PasteWinMetafile(ViewRecord* view) {
  Handle holder = nullptr;
  const OSErr status = GetClipboardMetafilePict(&holder);
  if (status != noErr || holder == nullptr) return MetafileFailure(status);
  const ObjectID item = NewMetafileItemFromWin(view, view->pageComposite, holder);
  if (item == 0) {
    DeleteWinMetafileHandle(holder);
    return memFullErr;
  }
  return PlaceSingle(view, item);
}

/* The clipboard's metafile kind stands for either metafile format: the
   enhanced one is taken when present. */
OMStatus PasteEnhMetafile(ViewRecord* view) {
  bool enhanced = false;
  if (win32::OpenClipboard(nullptr)) {
    enhanced = win32::GetClipboardData(win32::CF_ENHMETAFILE) != nullptr;
    win32::CloseClipboard();
  }
  if (!enhanced) return PasteWinMetafile(view);
  win32::HENHMETAFILE emf = nullptr;
  const OSErr status = GetClipboardEnhMetafile(&emf);
  if (status != noErr || emf == nullptr) return MetafileFailure(status);
  const ObjectID item = NewMetafileItemFromEnh(view, view->pageComposite, emf);
  if (item == 0) {
    DeleteEnhMetafileHandle(emf);
    return memFullErr;
  }
  return PlaceSingle(view, item);
}

OMStatus PasteContent(ViewRecord* view) {
  switch (GetAppClipboardKind()) {
    case kClipPicture: return PastePicture(view);
    case kClipText: return PasteText(view);
    case kClipObjects: return PasteObjects(view);
    case kClipEnhMetafile: return PasteEnhMetafile(view);
    case kClipMetafilePicture: return PasteWinMetafile(view);
    default: return kOMDone;
  }
}

/* A text being edited takes the paste itself (571). */
bool EditedItemTookPaste(ViewRecord* view) {
  const std::vector<ObjectID> selected = Selection(view);
  if (selected.size() != 1) return false;
  ItemWordMessage m{};
  m.header.target = selected.front();
  m.header.code = kItemPaste;
  return OMSendMessage(&m.header) == kOMDone && UInt8(m.value) != 0;
}

}  // namespace

extern "C" OMStatus ViewPasteClipboard(ViewRecord* view) {
  if (MemoryIsShort()) return kOMDone;
  if (!BeginCommand(view, kViewEditPaste)) return kOMDone;
  if (EditedItemTookPaste(view)) {
    EndWindowTransaction(view->viewObject);
    return kOMDone;
  }
  const OMStatus status = PasteContent(view);
  if (status == memFullErr) {
    StopAlertText(kViewEditAlerts, kViewPasteNoMemory);
  } else {
    if (status == kDamaged) StopAlertText(kViewEditAlerts, kViewPasteDamaged);
    ViewSnapSelectionToGrid(view, false);
  }
  EndWindowTransaction(view->viewObject);
  return status;
}
