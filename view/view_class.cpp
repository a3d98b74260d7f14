/*
** TViewSet (class 11, 'VIEW'): the output window class. A view object owns
** its window, its page composite (the items), its analysis set and the
** browser tile of its pane; the object's data is the view's record.
**
** This file is the class's table of contents: one handler per message.
** Creation makes the window and the three companions and disposes all of
** them when any step fails; reading a stored view makes the window from
** the 292-byte block (view_stored.cpp) and disposes it again when the block
** is refused, so a damaged document never leaves a half-made window.
*/
#include <cstring>

#include "analysis_sets.h"
#include "app_shell.h"
#include "browser_messages.h"
#include "floating_windows.h"
#include "low_memory.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_changes.h"
#include "om_selections.h"
#include "om_tasks.h"
#include "open_documents.h"
#include "platform/little_endian.h"
#include "platform/system/globals.h"
#include "platform/windows/windows.h"
#include "view/view_classes.h"
#include "view_set.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

// Both Create and Read check this amount before they make anything, so a short heap is refused
// while there is still nothing to take down.
constexpr Size kCreationMemory = 40960;
constexpr SInt16 kDefaultTextSize = 8;

struct ViewClassData {
  Handle settings = nullptr;
};

// Holds the same handle that ClassInitialize passes to SetViewClassSettings and stores as the
// class data, so the handle has to stay allocated while any of them may still be used.
ViewClassData gClass;

// The message's data is the record pointer itself, cast from a handle and not dereferenced as one.
// It is null until Create or Read has stored a record, and a wrong signature also answers null, so
// callers must test the result.
ViewRecord* ViewOf(const OMMessage* m) {
  auto* view = reinterpret_cast<ViewRecord*>(m->data);
  return view != nullptr && view->signature == kViewSignature ? view : nullptr;
}

// The count belongs to the whole document, so an edit to another object in the same document moves
// it too.
UInt32 DocumentChangeCount(const ViewRecord* view) {
  return GetDocumentsChangeCount(OMGetObjectDocument(view->viewObject));
}

/* Unsaved when the view itself changed or its document recorded edits
   (or undid them) since the last save. */
bool NeedsSaving(const ViewRecord* view) {
  // The test is for a different count, not a higher one. With 7 recorded at the last save, 8 after
  // an edit and 6 after an undo both mean unsaved.
  return view != nullptr && (view->changed != 0 || DocumentChangeCount(view) != view->savedChangeCount);
}

// Takes the font from byte 8 and the size from byte 10 of the settings, both 16-bit little-endian.
// A missing, purged or short settings block falls back to the application font at 8 points, so
// both outputs are set on every path.
void ClassFontAndSize(SInt16* font, SInt16* size) {
  Handle h = ViewClassSettings();
  if (h != nullptr && *h != nullptr && GetHandleSize(h) >= Size(kViewSettingsBytes)) {
    *font = nble::GetI16(*h + 8);
    *size = nble::GetI16(*h + 10);
    return;
  }
  *font = LMGetApFontID();
  *size = kDefaultTextSize;
}

// The local handle starts as null and is handed on whatever the load did; ClassFontAndSize copes
// with a null one. The stagger is reset here, before any view of the class is created.
OMStatus ClassInitialize(OMClassInitMessage& m) {
  ResetViewStagger();
  Handle settings = nullptr;
  ViewLoadClassSettings(&settings);
  gClass.settings = settings;
  SetViewClassSettings(settings);
  SetViewDrawingLimits(settings);
  m.classData = reinterpret_cast<uintptr_t>(settings);
  m.hasClassData = 1;
  m.offersPreferences = 1;
  return kOMDone;
}

// The tile goes before the analysis set it was attached to in Create. Each id is zeroed even when
// its object was already gone, so the record keeps no stale id, and a second call does nothing.
void DisposeCompanions(ViewRecord* view) {
  ObjectID* companions[2] = {&view->browserTile, &view->analysisSet};
  for (ObjectID* id : companions) {
    if (*id != 0 && OMValidObjectID(*id)) OMDisposeObject(id);
    *id = 0;
  }
}

// The order matters: queued tasks go first so that none runs against a freed record, and the
// companions go while the record that names them still exists. ViewDisposeWindow gets the address
// of this function's own pointer, so the caller's copy is not cleared and must not be used
// afterwards.
void DisposeView(ViewRecord* view) {
  RemoveAllOfObjectsTasks(view->viewObject);
  DisposeCompanions(view);
  ViewDisposeWindow(&view);
}

/* The idle task queued after a change: the menus follow the selection
   while the view is in front, and the header's count is drawn again. */
OMStatus RunIdleTask(ViewRecord* view) {
  if (view == nullptr) return kOMDone;
  if (view->port != nullptr && WLFrontNonFloatingWindow() == reinterpret_cast<WindowPtr>(view->port)) AdjustMenus();
  ViewRefreshStatusText(view);
  return kOMDone;
}

/* Opening: lays the window out and shows it; the first opening of a read
   view also opens the analysis set and the browser with drawing held. */
OMStatus Open(ViewRecord* view, bool firstTime) {
  // Create calls this with firstTime false and gets only the layout and the window shown. The
  // kOMApplicationStart message calls it with true and goes on to the scroll bars, the analyses
  // and the browser.
  if (view == nullptr) return kOMNotHandled;
  // A one-time step: the flag is cleared here, so a later opening leaves the check box as the user
  // has set it.
  if (firstTime && view->deriveCalcOff != 0) {
    if (view->calcOff != 0 && view->calcCheckBox != nullptr) SetControlValue(view->calcCheckBox, 0);
    view->deriveCalcOff = 0;
  }
  ViewRelayout(view);
  // The ranges are set after the relayout, so they are worked out from the final geometry, and the
  // bars are shown only once their ranges are right.
  if (firstTime && view->hScrollBar != nullptr && view->vScrollBar != nullptr) {
    ViewSetScrollBarRange(view, view->hScrollBar);
    ViewSetScrollBarRange(view, view->vScrollBar);
    ShowControl(view->hScrollBar);
    ShowControl(view->vScrollBar);
  }
  /* Straight to the window layer: during creation the object does not
     carry its record yet, so it cannot answer for its window. */
  if (view->port != nullptr) {
    WLShowWindow(view->port);
    WLSelectWindow(view->port);
  }
  if (!firstTime) return kOMDone;
  // Must be matched by the ViewResumeDrawing below; nothing between the two may return early,
  // which is why a failure is carried in status instead.
  ViewSuspendDrawing(view->viewObject);
  /* Re-establishing the analyses recalculates them inside a transaction of
     the view's document; that is not an edit of the user's, so a view that
     was saved before stays saved. */
  const bool wasSaved = !NeedsSaving(view);
  // The analysis set starts first, and the browser tile is started only if that succeeded. An
  // absent companion counts as success. The first failure is what the function returns, after
  // drawing has been resumed.
  OMStatus status = view->analysisSet == 0 ? kOMDone : OMSendSimpleMsg(view->analysisSet, kOMApplicationStart);
  if (status == kOMDone && view->browserTile != 0) status = OMSendSimpleMsg(view->browserTile, kOMApplicationStart);
  /* Its transaction, ended with something in it, marked the view changed
     as an edit would. */
  if (wasSaved) {
    // Both halves of NeedsSaving have to be reset: the flag, and the document count that the
    // recalculation may have moved. A view that was already unsaved skips this and stays unsaved.
    view->changed = 0;
    view->savedChangeCount = DocumentChangeCount(view);
  }
  // Pending invalidation is flushed while drawing is still held; after it resumes, the whole
  // visible rect is invalidated so that everything changed meanwhile is drawn in one pass.
  ViewFlushPendingInval(view->viewObject);
  ViewResumeDrawing(view->viewObject);
  ViewInvalRect(view, &view->visibleRect);
  ViewQueueIdleTask(view);
  return status;
}

// Builds the window, then the three companions, then connects them in stages, each run only while
// ok still holds. Any failure falls through to one exit that disposes the view and answers
// kOMNotHandled with m.data untouched.
OMStatus Create(OMCreateMessage& m) {
  const ObjectID self = m.header.target;
  if (MinMemCheck(kCreationMemory)) return kOMNotHandled;   /* true: memory is short */
  Str255 title;
  MakeUniqueNameForObject(self, title);
  SInt16 font, size;
  ClassFontAndSize(&font, &size);
  ViewRecord* view = ViewCreateWindow(self, title, font, size);
  if (view == nullptr) return kOMNotHandled;
  // The companions are made in the view's own document, so that they are stored along with it and
  // their edits count in its change count.
  const ObjectID document = OMGetObjectDocument(self);
  view->analysisSet = OMNewObject(kTAnalysisSetClass, document);
  view->browserTile = OMNewObject(kTBrowserTileClass, document);
  view->pageComposite = OMNewObject(kTViewSetItemCompositeClass, document);
  // All three are tested together after being requested, so a failure can leave some made and
  // others zero; DisposeCompanions skips the zero ids.
  bool ok = view->analysisSet != 0 && view->browserTile != 0 && view->pageComposite != 0;
  if (ok) {
    TileWindowMessage tile{};
    tile.header.target = view->browserTile;
    tile.header.code = kTileSetWindow;
    tile.window = view->port;
    ok = OMSendMessage(&tile.header) == kOMDone;
  }
  if (ok) {
    AnalysisSetObjectMessage attach{};
    attach.header.target = view->analysisSet;
    attach.header.code = kSetAttachTile;
    attach.object = view->browserTile;
    /* An analysis set that does not take a browser tile (3) leaves the pane
       empty; the view itself still opens. */
    const OMStatus status = OMSendMessage(&attach.header);
    ok = status == kOMDone || status == kOMNotHandled;
  }
  if (ok) {
    AnalysisSetObjectMessage setView{};
    setView.header.target = view->analysisSet;
    setView.header.code = kSetSetView;
    setView.object = self;
    // The answer is ignored, so an analysis set that does not take this message does not stop the
    // view from opening.
    OMSendMessage(&setView.header);
    // The layout runs before paneRect is read below, so the tile receives the rect that goes with
    // the new window's size.
    ViewLayout(view);
    TileRectMessage rect{};
    rect.header.target = view->browserTile;
    rect.header.code = kTileSetRect;
    rect.rect = view->paneRect;
    TileFontMessage tileFont{};
    tileFont.header.target = view->browserTile;
    tileFont.header.code = kTileSetFont;
    tileFont.font = view->appFont;
    tileFont.size = UInt16(view->appSize);
    ok = OMSendMessage(&rect.header) == kOMDone && OMSendMessage(&tileFont.header) == kOMDone;
  }
  if (ok) {
    ItemIdsMessage attach{};
    attach.header.target = view->pageComposite;
    attach.header.code = kItemAttach;
    attach.first = self;
    attach.second = self;
    ok = OMSendMessage(&attach.header) == kOMDone;
  }
  // The record has not been handed to the object yet, so no later message could reach it; it has
  // to be disposed here or it would leak.
  if (!ok) {
    DisposeView(view);
    return kOMNotHandled;
  }
  // Only from here on does ViewOf find a record for this object, so it is stored once every step
  // has succeeded.
  m.data = reinterpret_cast<Handle>(view);
  Open(view, false);
  return kOMDone;
}

/* The frontmost window left whose object is a view (0 when none). */
ObjectID FrontmostOtherView(ObjectID self) {
  // The window list runs from front to back, so the first match is the frontmost. A window's
  // refCon need not hold an object id, hence the validity check before its class is asked for. The
  // class must be exactly TViewSet; subclasses do not match.
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    const ObjectID object = ObjectID(w->refCon);
    if (object != 0 && object != self && OMValidObjectID(object) && OMGetObjectClass(object) == kTViewSetClass)
      return object;
  }
  return 0;
}

OMStatus Dispose(OMMessage* message) {
  if (ViewRecord* view = ViewOf(message)) DisposeView(view);
  // Comes after the view's memory has been freed, so the reserve can be refilled from it. It runs
  // even when the object had no record.
  RefillMemoryReserve();
  /* The results browser follows the view now in front, or none. */
  if (nbfloating::ResultsBrowser() != 0) (void)nbfloating::ConfigureResultsBrowser(FrontmostOtherView(message->target));
  return kOMDone;
}

// The content region is in global coordinates, which is what MoveWindow needs when Read restores
// the place. Without a window the rect is empty, and Read then leaves the new window where it was
// created.
Rect UserState(const ViewRecord* view) {
  if (view->port == nullptr) return Rect{0, 0, 0, 0};
  return (**reinterpret_cast<WindowPeek>(view->port)->contRgn).rgnBBox;
}

// Stores the view as one fixed block of kViewBlockBytes. Companions are written as flattened ids,
// in the order composite, analysis set, browser tile, which the block builder's arguments rely on.
OMStatus Write(FlattenMessage& m) {
  ViewRecord* view = ViewOf(&m.header);
  if (view == nullptr) return nilHandleErr;
  const ObjectID self = m.header.target;
  if (m.fontTable != nullptr) FlattenFont(m.fontTable, view->textFont);
  // An absent companion stays 0 in the block, and Read turns a stored 0 back into no companion
  // without looking it up.
  UInt32 stored[3] = {0, 0, 0};
  const ObjectID objects[3] = {view->pageComposite, view->analysisSet, view->browserTile};
  for (int i = 0; i < 3; ++i) {
    if (objects[i] != 0) FlattenObjectId(self, self, objects[i], &stored[i]);
  }
  const Rect user = UserState(view);
  UInt8 block[kViewBlockBytes];
  ViewBuildStoredBlock(view, view->port != nullptr && WindowIsInStdState(view->port), &user, view->textFont,
                       stored[0], stored[1], stored[2], block);
  return DataStreamWrite(m.stream, block, kViewBlockBytes);
}

// Reads and parses the whole block before any window exists, so a short or refused block returns
// its error with nothing to dispose. The ids it restores are not final: Resolve must run before
// the companions can be used.
OMStatus Read(UnflattenMessage& m) {
  const ObjectID self = m.header.target;
  // Cleared first, so every failing return leaves the object without a record.
  m.data = nullptr;
  if (MinMemCheck(kCreationMemory)) return memFullErr;
  Str255 title;
  MakeUniqueNameForObject(self, title);
  SInt16 font, size;
  ClassFontAndSize(&font, &size);
  UInt8 block[kViewBlockBytes];
  OMStatus status = DataStreamRead(m.stream, block, kViewBlockBytes);
  ViewStoredState state{};
  if (status == kOMDone) status = ViewParseStoredBlock(std::span<const UInt8>(block, kViewBlockBytes), &state);
  if (status != kOMDone) return status;
  ViewRecord* view = ViewCreateWindow(self, title, font, size);
  if (view == nullptr) return memFullErr;
  ViewApplyStoredState(view, &state);
  // Applied after the stored state so that the font mapped through the document's font table
  // replaces the raw stored number.
  if (m.fontTable != nullptr) view->textFont = UnflattenFont(m.fontTable, state.textFont);
  view->pageComposite = state.storedComposite == 0 ? 0 : UnflattenObjectId(self, &state.storedComposite);
  view->analysisSet = state.storedAnalysisSet == 0 ? 0 : UnflattenObjectId(self, &state.storedAnalysisSet);
  view->browserTile = state.storedBrowserTile == 0 ? 0 : UnflattenObjectId(self, &state.storedBrowserTile);
  if (view->port != nullptr && !EmptyRect(&state.userState)) {
    Rect user = state.userState;
    const Rect& screen = qd.screenBits.bounds;
    // Only the top-left corner is tested, so a window running off the right or bottom edge keeps
    // its place. On a screen from (0, 0) to 1024 by 768, a window with left 1200, top -30, right
    // 1700 and bottom 370 moves by -1200 and 70, to left 0, top 40, right 500 and bottom 440, its
    // size unchanged.
    if (!PtInRect(Point{user.top, user.left}, &screen)) OffsetRect(&user, SInt16(screen.left - user.left), SInt16(screen.top + 40 - user.top));
    MoveWindow(view->port, user.left, user.top, false);
    SizeWindow(view->port, SInt16(user.right - user.left), SInt16(user.bottom - user.top), true);
  }
  if (view->calcOff != 0 && view->calcCheckBox != nullptr) SetControlValue(view->calcCheckBox, 0);
  // Takes the document's count as it now stands as the saved one, so reading alone does not make
  // the view look edited.
  view->savedChangeCount = DocumentChangeCount(view);
  m.data = reinterpret_cast<Handle>(view);
  return kOMDone;
}

// Second step of reading: replaces the ids Read left in the record with resolved ones. The
// message's byte also sets the view's changed flag, overwriting what was there.
OMStatus Resolve(OMMessage* message) {
  ViewRecord* view = ViewOf(message);
  if (view == nullptr) return nilHandleErr;
  view->changed = OMArgs<ItemByteMessage>(message).value;
  ObjectID* ids[3] = {&view->pageComposite, &view->analysisSet, &view->browserTile};
  for (ObjectID* id : ids) {
    *id = SimpleResolution(*id);
    // Stops at the first id that cannot be resolved; those before it have already been replaced,
    // those after it have not.
    if (*id == 0) return kViewUnresolved;
  }
  return kOMDone;
}

EventContext* Context(OMMessage* message) {
  return static_cast<EventContext*>(OMArgs<WinEventMessage>(message).context);
}

// Without a composite the message counts as done and its fields stay as the sender set them, so
// senders should initialise their answers.
OMStatus ForwardToComposite(OMMessage* message) {
  ViewRecord* view = ViewOf(message);
  if (view == nullptr || view->pageComposite == 0) return kOMDone;
  return OMForwardMessage(message, view->pageComposite);
}

// The item's id travels in m.first. An item that does not give its bounds causes no scrolling, and
// the message is still answered as done.
OMStatus ScrollItemIntoView(ItemIdsMessage& m) {
  ViewRecord* view = ViewOf(&m.header);
  if (view == nullptr) return kOMDone;
  ItemRectMessage bounds{};
  bounds.header.target = m.first;
  bounds.header.code = kItemGetBounds;
  if (OMSendMessage(&bounds.header) == kOMDone) ViewScrollRectIntoView(view, &bounds.rect);
  return kOMDone;
}


/* The view's links to its held variables, made or removed. */
void LinkHeldVariables(const ViewRecord* view, bool link) {
  // Usage entries are numbered from 1. Entries that cannot be read or have no variable are skipped
  // in both directions, so the same set is removed and made again.
  const SInt16 n = UsageCount(view->holdingUsage);
  for (SInt16 i = 1; i <= n; ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(view->holdingUsage, i, &e) || e.variable == 0) continue;
    if (link) {
      (void)OMMakeDependent(e.variable, view->viewObject);
    } else {
      (void)OMRemoveDependency(e.variable, view->viewObject);
    }
  }
}

/* The saved document does not carry the view's dependencies on the
   variables waiting in its holding area: they are made again after. */
OMStatus Save(ViewRecord* view, OMMessage* message) {
  if (view == nullptr) return OMInheritMessage(message);
  ViewSendToSelectedItem(view->viewObject, kItemHideForText);
  // The links must be restored whatever the save returned; otherwise a failed save would leave the
  // view deaf to changes in its held variables. Keep any early return out of the lines between the
  // two calls.
  LinkHeldVariables(view, false);
  const OMStatus status = OMInheritMessage(message);
  LinkHeldVariables(view, true);
  return status;
}

// The message's composite field serves as a plain id slot here, whatever kind of object the id
// names.
OMStatus AnswerId(OMMessage* message, ObjectID value) {
  OMArgs<ViewCompositeMessage>(message).composite = value;
  return kOMDone;
}

}  // namespace

extern "C" OMStatus TViewSet(OMMessage* message) {
  // Null for class messages and for an object whose record is not stored yet. The cases below that
  // read or write the record's fields test for it first.
  ViewRecord* view = ViewOf(message);
  switch (message->code) {
    case kOMClassInitialize: return ClassInitialize(OMArgs<OMClassInitMessage>(message));
    case kOMListPreferencePanels: return ViewPreferenceTopics(message);
    case kOMShowPreferencePanel: return ViewPreferenceDialog(message);
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMTaskRemoved: return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData:
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Write(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Read(OMArgs<UnflattenMessage>(message));
    case kOMValidate: OMArgs<OMValidateMessage>(message).valid = 1; return kOMDone;
    case kOMRunTask: return RunIdleTask(view);
    // The same message Open passes on to the analysis set and the browser tile, so opening a read
    // view starts its companions in turn.
    case kOMApplicationStart: return Open(view, true);
    case kOMResolveStoredIds: return Resolve(message);
    case kOMChangeNotice:
      return ViewHoldingAreaChangeNotice(message->target, OMArgs<OMChangeNoticeMessage>(message).enquirer);
    case kWinClose:
      // As in Save, the selected item gets kItemHideForText before the inherited handling runs.
      if (view != nullptr) ViewSendToSelectedItem(view->viewObject, kItemHideForText);
      return OMInheritMessage(message);
    case kOMSave:
    // Both codes share one path; the unchanged message goes on to the inherited handler, which can
    // still tell them apart by code.
    case kOMSaveAs: return Save(view, message);
    case kWinWriteByType: return ViewWriteInFlavour(view, &OMArgs<ViewExportMessage>(message));
    case kWinRevert: return kOMDone;
    case kWinPageSetup: (void)ViewPageSetup(view); return kOMDone;
    case kWinPrint: (void)ViewPrint(view); return kOMDone;
    case kWinUpdate: return ViewUpdateEvent(view);
    case kWinActivate: return ViewActivate(view, Context(message));
    case kWinGrow: return ViewGrow(view, Context(message));
    case kWinClick: return ViewClick(view, Context(message));
    case kWinKey: return ViewKey(view, Context(message));
    case kWinAdjustCursor: return ViewAdjustCursor(view, Context(message));
    case kWinResized: ViewRelayout(view); return kOMDone;
    case kWinGetWindow:
      OMArgs<WinGetWindowMessage>(message).window = view == nullptr ? nullptr : view->port;
      return kOMDone;
    case kWinSavedRect: {
      if (view != nullptr) OMArgs<ItemRectMessage>(message).rect = view->messageRect;
      return kOMDone;
    }
    case kWinMinimumSize: {
      auto& m = OMArgs<WinSizeMessage>(message);
      if (view != nullptr) ViewMinimumSize(view, &m.width, &m.height);
      return kOMDone;
    }
    case kWinDocumentChanged:
      // The flag is set before the inherited handler runs, so a needs-saving question asked from
      // within it already gets yes.
      if (view != nullptr) view->changed = 1;
      return OMInheritMessage(message);
    case kWinNeedsSaving:
      OMArgs<WinByteMessage>(message).answer = NeedsSaving(view) ? 1 : 0;
      return kOMDone;
    case kWinSavedNotice:
      if (view != nullptr) {
        // Resets the same two values that NeedsSaving compares; clearing only the flag would leave
        // the view unsaved after any document edit.
        view->changed = 0;
        view->savedChangeCount = DocumentChangeCount(view);
      }
      return kOMDone;
    case kWinPointHelp: return ViewFrameBalloon(view, OMArgs<WindowEventMessage>(message).context);
    case kItemCollectSelected:
    case kComSelectedCopy:
    case kComHasSelected:
    case kViewSelectAll:
    case kItemPartLeft:
    case kItemPartSelected:
    case kViewAddItem:
    case kViewDeleteItem:
    case kViewCompositeQuery:
    // These go to the page composite unchanged, and its status is returned as the view's own.
    case kViewAnalysisDisplays: return ForwardToComposite(message);
    case kViewReturnComposite:
      OMArgs<ViewCompositeMessage>(message).composite = view == nullptr ? 0 : view->pageComposite;
      return kOMDone;
    case kViewDeselectAll: {
      if (view == nullptr) return kOMDone;
      // Brackets the composite's work in one drawing session; the full redraw is requested
      // afterwards, whatever status came back.
      ViewBeginDrawing(view);
      const OMStatus status = ForwardToComposite(message);
      ViewEndDrawing(view);
      view->fullRedraw = 1;
      return status;
    }
    case kViewScrollItemIntoView: return ScrollItemIntoView(OMArgs<ItemIdsMessage>(message));
    case kViewFullRedraw:
      if (view != nullptr) view->fullRedraw = 1;
      return kOMDone;
    case kViewReturnAnalysisSet: return AnswerId(message, view == nullptr ? 0 : view->analysisSet);
    case kWinCut:
    case kWinCopy:
    case kWinPaste:
    case kWinClear: return ViewEditMessage(message);
    case kAnalysisGetUsage: return ViewSelectedUsage(message);
    case kViewUsesDataSet: return ViewUsesDataSet(message);
    case kBrowseRequest: return ViewCommandList(message);
    case kBrowseRoleMarkers: return ViewRoleList(message);
    case kBrowseUseVariables: return ViewAssignVariables(message);
    case kTileHelpNotice: return ViewCommandBalloon(message);
    case kWinAdjustMenus:
    case kWinMenuCommand: return ViewMenuMessage(message);
    case kOMTakeOver: return ViewTakeOver(message->target, OMArgs<ViewTakeOverMessage>(message).other);
    case kOMResolvePath: return ViewFindNamedPart(message->target, message);
    // Asked of the class, not of one view, so neither this case nor the next uses the record.
    case kWinClassFileTypes: {
      auto& m = OMArgs<FileTypesMessage>(message);
      return ViewFileTypesOpened(&m.count, &m.records);
    }
    case kWinClassSaveTypes: {
      auto& m = OMArgs<FileTypesMessage>(message);
      return ViewFileTypesSaved(&m.count, &m.records);
    }
    default: return OMInheritMessage(message);
  }
}

/* A view just opened from a template takes the class's text font and
   size, and so do the items that came with it. */
extern "C" OMStatus ApplyClassFontToFrontView(void) {
  const ObjectID front = GetWindowObjectID(WLFrontNonFloatingWindow());
  // Subclasses of the view class are accepted here, unlike in FrontmostOtherView. Any other front
  // window, or none, counts as done with nothing changed.
  if (front == 0 || !OMIsMemberOf(front, kTViewSetClass)) return kOMDone;
  ViewRecord* view = GetViewPtrFromId(front);
  if (view == nullptr) return kOMDone;
  ClassFontAndSize(&view->textFont, &view->textSize);
  // Copied out so that the loop does not depend on the record while messages are being sent to the
  // items.
  const SInt16 font = view->textFont, size = view->textSize;
  Handle items = ViewGetItemList(front);
  for (UInt32 i = 0; i < IdListCount(items); ++i) {
    ItemStyleAttributes style{};
    // All three masks name only font and size, so the items' other style attributes are left out
    // of the change.
    style.present = style.allHave = style.someHave = kStyleFont | kStyleSize;
    style.font = font;
    style.size = size;
    ItemStyleMessage m{};
    m.header.code = kItemSetStyle;
    m.style = &style;
    m.allParts = 1;
    (void)SendMessageToComponent(reinterpret_cast<const ObjectID*>(*items)[i], &m.header);
  }
  if (items != nullptr) DisposeHandle(items);
  // The record is looked up again because the messages sent to the items may have run code that
  // affects the view; the old pointer is not reused.
  view = GetViewPtrFromId(front);
  if (view != nullptr) ViewInvalRect(view, &view->visibleRect);
  return kOMDone;
}

/* The templates menu's name for the same step. */
extern "C" void ViewTemplateFromFrontView(void) { (void)ApplyClassFontToFrontView(); }
