/*
** A view taking over the items and analyses of another view (24), the
** named parts of its window (13) and the kinds of file a view opens and
** saves (432, 433).
**
** Taking over walks the other view's items bottom first, so they keep
** their stacking on top of this view's own; each goes to a free place.
*/
#include <algorithm>
#include <cstring>

#include "analysis_sets.h"
#include "app_shell.h"
#include "draw_helpers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_selections.h"
#include "open_documents.h"
#include "platform/controls/controls.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "view_text.h"
#include "window_class.h"

namespace {

/* Named parts: the header buttons' names, then the status text, the
   browser toggle and the scroll bars. */
constexpr SInt16 kHeaderNames = 1112;
constexpr SInt16 kFrameNames = 1118;
constexpr UInt32 kPartFound = 2;

/* The file kinds' menu names: 1 view document, 2 text, 4 what Open lists. */
constexpr SInt16 kTypeNames = 1115;
constexpr SInt16 kDocumentName = 1, kTextName = 2, kOpenName = 4;
constexpr size_t kMaxMenuName = 31;

bool Matches(const OMObjectPathMessage& m, ConstStr255Param name) {
  return name[0] > 0 && IUMagIDString(m.path, name + 1, m.remaining, name[0]) == 0;
}

/* The window rect of the part the message names (false for none). */
bool FindPart(const ViewRecord* view, const OMObjectPathMessage& m, Rect* found) {
  Str255 name = {0};
  if (view->calcCheckBox != nullptr) {
    GetControlTitle(view->calcCheckBox, name);
    if (Matches(m, name)) {
      *found = (**view->calcCheckBox).contrlRect;
      return true;
    }
  }
  for (SInt16 k = 1; k <= 2; ++k) {
    GetIndString(name, kHeaderNames, k);
    if (Matches(m, name)) {
      *found = ViewHeaderButtonRect(view, k);
      return true;
    }
  }
  const Rect frame[] = {ViewStatusRect(view), view->zoomBoxRect, view->hScrollRect, view->vScrollRect};
  for (SInt16 k = 1; k <= 4; ++k) {
    GetIndString(name, kFrameNames, k);
    if (Matches(m, name)) {
      *found = frame[k - 1];
      return true;
    }
  }
  return false;
}

TranslatorTypeList TypeRecord(SInt16 nameIndex, UInt8 container, OSType fileType) {
  TranslatorTypeList r{};
  if (nameIndex != 0) {
    Str255 name = {0};
    GetIndString(name, kTypeNames, nameIndex);
    const size_t length = std::min<size_t>(name[0], kMaxMenuName);
    r.menuName[0] = UInt8(length);
    std::memcpy(r.menuName + 1, name + 1, length);
  }
  r.targetClass = kTViewSetClass;
  r.translatorClass = kTViewSetClass;
  r.container = container;
  r.pairCount = 1;
  r.pairs[0] = TranslatorTypePair{kViewDocumentCreator, fileType, 1};
  return r;
}

OMStatus AnswerRecords(const TranslatorTypeList* records, SInt32 n, SInt32* count, Handle* out) {
  *count = 0;
  *out = nullptr;
  Handle h = NewHandleClear(Size(n) * Size(sizeof(TranslatorTypeList)));
  if (h == nullptr) return memFullErr;
  std::memcpy(*h, records, size_t(n) * sizeof(TranslatorTypeList));
  *count = n;
  *out = h;
  return kOMDone;
}

/* Moves one item of `from` into the view at a free place; the status of
   the first message that fails. */
OMStatus TakeItem(ViewRecord* view, const ViewRecord* from, ObjectID item, const ItemStyleAttributes* font,
                  Rect* placed) {
  const ObjectID self = view->viewObject;
  const Rect extent = ViewItemGetRect(item, kItemGetExtent2);
  Rect place = extent;
  ViewPlaceRect(view, &place);
  ItemMapping mapping{};
  MappingInit(&mapping, &extent, &place);
  OMStatus status = ViewItemApplyMapping(item, &mapping);
  if (status != kOMDone) return status;
  ViewRemoveItem(from->viewObject, item);
  (void)OMRemoveDependency(item, from->pageComposite);
  ViewItemSetViewAndOwner(item, self, view->pageComposite);
  if ((status = OMSendSimpleMsg(item, kItemClearSelectedFlag)) != kOMDone) return status;
  ViewItemSendWithByte(item, kItemSelected, kItemClearFlags);
  if ((status = ViewAddItem(self, item)) != kOMDone) return status;
  (void)OMMakeDependent(item, view->pageComposite);
  (void)ViewItemInvalidate(item);
  if (font != nullptr) {
    ItemStyleAttributes s = *font;
    ItemStyleMessage m{};
    m.header.target = item;
    m.header.code = kItemSetStyle;
    m.style = &s;
    m.allParts = 1;
    if ((status = OMSendMessage(&m.header)) != kOMDone) return status;
  }
  if ((status = OMSendSimpleMsg(item, kItemSelect)) != kOMDone) return status;
  *placed = place;
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus ViewTakeOver(ObjectID self, ObjectID other) {
  ViewRecord* view = GetViewPtrFromId(self);
  if (view == nullptr) return kOMNotHandled;
  if (other == 0 || other == self || !OMValidObjectID(other) || OMGetObjectClass(other) != OMGetObjectClass(self))
    return kOMNotHandled;
  const ViewRecord* from = GetViewPtrFromId(other);
  if (from == nullptr) return kOMNotHandled;
  Handle items = ViewGetItemList(other);
  const UInt32 n = items == nullptr ? 0 : IdListCount(items);
  if (n == 0) {
    if (items != nullptr) DisposeHandle(items);
    return kOMDone;
  }
  OMSendSimpleMsg(self, kWinDocumentChanged);
  if (view->port != nullptr) SetPort(view->port);
  ItemStyleAttributes font{};
  font.present = font.allHave = font.someHave = kStyleFont | kStyleSize;
  font.font = view->textFont;
  font.size = view->textSize;
  const bool classFont = ViewSetClassFlag15() != 0;
  ViewSendToSelectedItem(self, kItemHideForText);
  /* What comes in becomes the selection, as a paste does: items selected
     before would stay counted in the header without their handles. */
  (void)OMSendSimpleMsg(self, kViewDeselectAll);
  if (view->port != nullptr) ViewUpdate(view);
  ViewSuspendDrawing(self);
  OMStatus status = kOMDone;
  Rect last = kViewEmptyRect;
  /* The list comes front first: bottom first keeps the stacking. */
  for (UInt32 i = n; i-- > 0 && status == kOMDone;) {
    const ObjectID item = reinterpret_cast<ObjectID*>(*items)[i];
    status = TakeItem(view, from, item, classFont ? &font : nullptr, &last);
  }
  if (status == kOMDone) {
    ViewScrollRectIntoView(view, &last);
    AnalysisSetObjectMessage move{};
    move.header.target = view->analysisSet;
    move.header.code = kOMTakeOver;
    move.object = from->analysisSet;
    if (view->analysisSet != 0 && from->analysisSet != 0) status = OMSendMessage(&move.header);
  }
  ViewResumeDrawing(self);
  ViewFlushPendingInval(self);
  DisposeHandle(items);
  return status;
}

OMStatus ViewFindNamedPart(ObjectID self, OMMessage* message) {
  auto& m = OMArgs<OMObjectPathMessage>(message);
  const ViewRecord* view = GetViewPtrFromId(self);
  if (view == nullptr) return OMInheritMessage(message);
  Rect found{};
  if (m.frame != nullptr && m.path != nullptr && m.remaining >= 0 && FindPart(view, m, &found)) {
    if (view->port != nullptr) LocalRectToGlobal(view->port, &found);
    *m.frame = found;
    m.referenceKind = kPartFound;
    return kOMDone;
  }
  return view->browserTile == 0 ? OMStatus(kOMDone) : OMForwardMessage(message, view->browserTile);
}

OMStatus ViewFileTypesOpened(SInt32* count, Handle* records) {
  if (count == nullptr || records == nullptr) return paramErr;
  const TranslatorTypeList opened[] = {TypeRecord(kOpenName, 1, kViewDocumentType)};
  return AnswerRecords(opened, 1, count, records);
}

OMStatus ViewFileTypesSaved(SInt32* count, Handle* records) {
  if (count == nullptr || records == nullptr) return paramErr;
  /* The two metafiles' names come from the file-type table in the Save
     dialog; Win32s records no enhanced metafile. */
  const TranslatorTypeList saved[] = {
      TypeRecord(kDocumentName, 1, kViewDocumentType),
      TypeRecord(kTextName, 0, kViewFlavourText),
      TypeRecord(0, 0, kViewFlavourWinMetafile),
      TypeRecord(0, 0, kViewFlavourEnhMetafile),
  };
  return AnswerRecords(saved, AppRunsOnWin32s() ? 3 : 4, count, records);
}

}  // extern "C"
