/*
** The page composite (TViewSetItemComposite): every view owns one. It holds
** every item on the view's pages in drawing order (first drawn first, at
** the bottom; message 1500 answers them front first, as every composite
** answers its parts) and is the view's selection: the component list inherited
** from TComposite holds exactly the selected items, so an item message sent
** to the page composite reaches every selected item.
**
** It also runs deferred work of its items one item per idle turn (575 puts
** an item on the task list, 576 takes it off), pushes items below a
** display object down the pages when that object grows (574 records the
** growth, the next change notice lays the pages out again), and stores its
** item list and placement records with the view.
**
** Stored block after TComposite's part (little-endian): a 20-byte header
** (tag 0x00010001, 16 zero bytes), the items as an object list, a u32
** placement count m and m 16-byte records {stored id, Rect, i16, i16}. The
** count is checked against the bytes the stream still holds before the
** records are allocated, so a damaged count cannot ask for gigabytes.
** The placements' objects are named through the transaction in an undo
** stream, so that Undo and Redo find them again; through the document in
** every other stream.
*/
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "app_shell.h"
#include "floating_windows.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_selections.h"
#include "om_streams.h"
#include "om_tasks.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "view/view_classes.h"
#include "view_items_metafiles.h"
#include "view_set.h"

namespace {

constexpr UInt32 kPageTag = 0x00010001;
constexpr UInt32 kPageHeaderBytes = 20;
constexpr UInt32 kPlacementBytes = 16;
constexpr SInt32 kTaskRoom = 10;
constexpr SInt32 kGrowthRoom = 5;
constexpr SInt16 kGrowthThreshold = 8;
/* The gap above an item moved to the top of a page, as new items keep. */
constexpr SInt32 kPageTopMargin = 18;
/* Change kinds announced before the items list changes (undo restores
   the list from them). */

struct GrowthRecord {
  ObjectID object;
  Point displacement;
  Rect oldBounds;
  Rect newBounds;
  UInt8 consumed;
};

struct PageRecord {
  CompositeRecord composite;
  Handle items;
  Handle tasks;
  SInt32 taskCount;
  Handle placements;
  Handle growth;
  SInt32 growthCount;
};

PageRecord* PageOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(PageRecord))
             ? nullptr
             : reinterpret_cast<PageRecord*>(*h);
}

ObjectID* Ids(Handle h) { return reinterpret_cast<ObjectID*>(*h); }

bool ListHas(Handle list, ObjectID id) {
  const UInt32 n = IdListCount(list);
  for (UInt32 i = 0; i < n; ++i) {
    if (Ids(list)[i] == id) return true;
  }
  return false;
}

void ListDrop(Handle list, ObjectID id) {
  const UInt32 n = IdListCount(list);
  for (UInt32 i = 0; i < n; ++i) {
    if (Ids(list)[i] != id) continue;
    std::memmove(Ids(list) + i, Ids(list) + i + 1, (n - i - 1) * sizeof(ObjectID));
    SetHandleSize(list, Size(n - 1) * Size(sizeof(ObjectID)));
    return;
  }
}

ViewRecord* ViewOfPage(const OMMessage* m) {
  const PageRecord* p = PageOf(m->data);
  return p == nullptr ? nullptr : GetViewPtrFromId(p->composite.item.view);
}

void QueueViewIdle(const OMMessage* m) {
  if (ViewRecord* view = ViewOfPage(m)) ViewQueueIdleTask(view);
}

/* The floating browsers follow the view whose selection changed: the
   variable browser always, the results browser when asked. */
void RetargetBrowsersTo(const ViewRecord* view, bool results) {
  if (view == nullptr) return;
  if (results) (void)nbfloating::ConfigureResultsBrowser(view->viewObject);
  (void)nbfloating::ConfigureVariableBrowser(view->viewObject);
}

void RetargetBrowsers(const OMMessage* m, bool results) { RetargetBrowsersTo(ViewOfPage(m), results); }

/* Selection changes (1456, 1505): the browsers follow, the idle task
   shows the new count. */
OMStatus InheritThenRetarget(OMMessage* message, bool results) {
  const OMStatus status = OMInheritMessage(message);
  RetargetBrowsers(message, results);
  QueueViewIdle(message);
  return status;
}

/* Fresh lists for a record whose handles are all nil. */
OMStatus InitRecord(Handle data) {
  Handle tasks = NewHandleClear(kTaskRoom * Size(sizeof(ObjectID)));
  Handle growth = NewHandleClear(kGrowthRoom * Size(sizeof(GrowthRecord)));
  PageRecord* p = PageOf(data);
  if (tasks == nullptr || growth == nullptr || p == nullptr) {
    if (tasks != nullptr) DisposeHandle(tasks);
    if (growth != nullptr) DisposeHandle(growth);
    return memFullErr;
  }
  p->items = nullptr;
  p->placements = nullptr;
  p->tasks = tasks;
  p->growth = growth;
  p->taskCount = 0;
  p->growthCount = 0;
  return kOMDone;
}

void FreeLists(PageRecord* p) {
  Handle* lists[4] = {&p->items, &p->tasks, &p->placements, &p->growth};
  for (Handle* h : lists) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
  p->taskCount = 0;
  p->growthCount = 0;
}

OMStatus Create(OMMessage* message) {
  auto& m = OMArgs<OMCreateMessage>(message);
  const bool made = m.data == nullptr;
  if (made) m.data = NewHandleClear(sizeof(PageRecord));
  if (m.data == nullptr) return memFullErr;
  OMStatus status = InitRecord(m.data);
  if (status == kOMDone) {
    message->code = kOMInitializeData;
    status = OMInheritMessage(message);
    message->code = kOMCreate;
  }
  if (status != kOMDone && made) {
    if (PageRecord* p = PageOf(m.data)) FreeLists(p);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus Dispose(OMMessage* message) {
  RemoveAllOfObjectsTasks(message->target);
  Handle data = message->data;
  PageRecord saved{};
  if (PageRecord* p = PageOf(data)) saved = *p;
  const OMStatus status = OMInheritMessage(message);
  FreeLists(&saved);
  return status;
}

/* ---- Items ---- */

OMStatus AddItem(ComPartMessage& m) {
  PageRecord* p = PageOf(m.header.data);
  if (p == nullptr || m.part == 0) return kOMNotHandled;
  if (ListHas(p->items, m.part)) return kOMDone;
  OMImChanging(m.header.target, kChangeSavedOnly);
  p = PageOf(m.header.data);
  if (p->items == nullptr) {
    Handle items = NewHandle(0);
    if (items == nullptr) return memFullErr;
    PageOf(m.header.data)->items = items;
    p = PageOf(m.header.data);
  }
  const UInt32 n = IdListCount(p->items);
  SetHandleSize(p->items, Size(n + 1) * Size(sizeof(ObjectID)));
  if (MemError() != noErr) return memFullErr;
  Ids(p->items)[n] = m.part;
  return kOMDone;
}

OMStatus RemoveItem(ComPartMessage& m) {
  PageRecord* p = PageOf(m.header.data);
  if (p == nullptr) return kOMNotHandled;
  if (!ListHas(p->items, m.part)) return kOMDone;
  OMImChanging(m.header.target, kChangeOtherEdit);
  p = PageOf(m.header.data);
  ListDrop(p->items, m.part);
  if (IdListCount(p->items) == 0) {
    DisposeHandle(p->items);
    p->items = nullptr;
  }
  return kOMDone;
}

OMStatus PartList(ComPartListMessage& m) {
  PageRecord* p = PageOf(m.header.data);
  m.list = nullptr;
  if (p == nullptr || p->items == nullptr) return kOMDone;
  Handle copy = p->items;
  if (HandToHand(&copy) != noErr) return memFullErr;
  /* Every composite answers its parts front first (the walks, hit tests and
     drawing of composites rely on it); the list itself is kept bottom
     first, in drawing order, as it is stored. */
  std::reverse(Ids(copy), Ids(copy) + IdListCount(copy));
  m.list = copy;
  return kOMDone;
}

OMStatus PartCount(ItemWordMessage& m) {
  const PageRecord* p = PageOf(m.header.data);
  m.value = p == nullptr ? 0 : IdListCount(p->items);
  return kOMDone;
}

OMStatus DeleteItem(ComPartMessage& m) {
  const ObjectID part = m.part;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  ComPartMessage drop{};
  drop.header = m.header;
  drop.part = part;
  return RemoveItem(drop);
}

OMStatus SelectOne(ItemIdsMessage& m) {
  if (m.first == m.header.target) return kOMDone;
  const PageRecord* p = PageOf(m.header.data);
  if (p != nullptr && m.first != 0) {
    /* An item of the page names the page as its owner: asking it first
       spares a search of the page's list for each item of a marquee,
       which made selecting n items cost n squared. */
    ItemIdsMessage owner{};
    owner.header.target = m.first;
    owner.header.code = kItemGetOwner;
    if (OMSendMessage(&owner.header) == kOMDone && owner.first != 0 && owner.first != m.header.target &&
        !ListHas(p->items, m.first)) {
      m.first = owner.first;
    }
  }
  return InheritThenRetarget(&m.header, true);
}

OMStatus SelectAll(OMMessage* message) {
  const PageRecord* p = PageOf(message->data);
  if (p == nullptr || p->items == nullptr) return kOMDone;
  Handle copy = p->items;
  if (HandToHand(&copy) != noErr) return memFullErr;
  const UInt32 n = IdListCount(copy);
  for (UInt32 i = 0; i < n; ++i) OMSendSimpleMsg(Ids(copy)[i], kItemSelectAll);
  DisposeHandle(copy);
  return kOMDone;
}

OMStatus DeselectAll(OMMessage* message) {
  Handle selected = ComGetComponentList(message->target, false);
  if (selected != nullptr) {
    const UInt32 n = IdListCount(selected);
    for (UInt32 i = 0; i < n; ++i) OMSendSimpleMsg(Ids(selected)[i], kItemDeselect);
    DisposeHandle(selected);
  }
  OMMessage forget = *message;
  forget.code = kComForgetSelection;
  const OMStatus status = OMInheritMessage(&forget);
  RetargetBrowsers(message, false);
  QueueViewIdle(message);
  return status;
}

/* The sum of the selected items' own counts. The selection, not the part
   list: a page composite answers every item of the page as its parts. */
OMStatus SelectedObjectCount(ItemWordMessage& m) {
  uintptr_t sum = 0;
  const PageRecord* p = PageOf(m.header.data);
  Handle selected = p == nullptr ? nullptr : p->composite.selected;
  if (selected != nullptr && HandToHand(&selected) != noErr) return memFullErr;
  const UInt32 n = IdListCount(selected);
  for (UInt32 i = 0; i < n; ++i) {
    ItemWordMessage ask{};
    ask.header.target = Ids(selected)[i];
    ask.header.code = kViewSelectedObjectCount;
    if (OMSendMessage(&ask.header) == kOMDone) sum += ask.value;
  }
  if (selected != nullptr) DisposeHandle(selected);
  m.value = sum;
  return kOMDone;
}

OMStatus HitTest(ItemPointMessage& m) {
  m.value = kHitNothing;
  const PageRecord* p = PageOf(m.header.data);
  if (p == nullptr || p->items == nullptr) return kOMDone;
  Handle copy = p->items;
  if (HandToHand(&copy) != noErr) return memFullErr;
  const UInt32 n = IdListCount(copy);
  for (UInt32 i = 0; i < n && m.value == kHitNothing; ++i) {
    ItemPointMessage ask{};
    ask.header.target = Ids(copy)[i];
    ask.header.code = kItemHitTest;
    ask.point = m.point;
    if (OMSendMessage(&ask.header) == kOMDone) m.value = ask.value;
  }
  DisposeHandle(copy);
  return kOMDone;
}

/* 1468-1471: the selected items move within the items list. */
OMStatus Reorder(OMMessage* message) {
  PageRecord* p = PageOf(message->data);
  if (p == nullptr || p->items == nullptr) return kOMDone;
  /* The selection, not the part list (which holds every item). */
  Handle selected = p->composite.selected;
  if (selected != nullptr && HandToHand(&selected) != noErr) return memFullErr;
  p = PageOf(message->data);
  const UInt32 count = IdListCount(p->items);
  const UInt32 chosen = IdListCount(selected);
  if (chosen == 0 || chosen >= count) {
    if (selected != nullptr) DisposeHandle(selected);
    return kOMDone;
  }
  OMImChanging(message->target, kChangeEdit);
  p = PageOf(message->data);
  std::vector<ObjectID> ids(Ids(p->items), Ids(p->items) + count);
  auto isSelected = [&](ObjectID id) { return ListHas(selected, id); };
  const auto code = message->code;
  if (code == kViewBringToFront || code == kViewBringForward) {
    size_t target = count - 1;
    for (size_t i = count - 1; i-- > 0;) {
      if (!isSelected(ids[i])) continue;
      OMSendSimpleMsg(ids[i], kItemInvalidate);
      if (code == kViewBringForward) {
        std::swap(ids[i], ids[i + 1]);
      } else {
        std::rotate(ids.begin() + long(i), ids.begin() + long(i) + 1, ids.begin() + long(target) + 1);
        --target;
      }
    }
  } else {
    size_t target = 0;
    for (size_t i = 1; i < count; ++i) {
      if (!isSelected(ids[i])) continue;
      OMSendSimpleMsg(ids[i], kItemInvalidate);
      if (code == kViewSendBackward) {
        std::swap(ids[i], ids[i - 1]);
      } else {
        std::rotate(ids.begin() + long(target), ids.begin() + long(i), ids.begin() + long(i) + 1);
        ++target;
      }
    }
  }
  std::memcpy(*p->items, ids.data(), count * sizeof(ObjectID));
  DisposeHandle(selected);
  return kOMDone;
}

/* ---- Idle tasks ---- */

OMStatus AddTask(ViewTaskObjectMessage& m) {
  PageRecord* p = PageOf(m.header.data);
  if (p == nullptr || p->tasks == nullptr) return nilHandleErr;
  for (SInt32 i = 0; i < p->taskCount; ++i) {
    if (Ids(p->tasks)[i] == m.object) return kOMDone;
  }
  const SInt32 room = SInt32(GetHandleSize(p->tasks) / Size(sizeof(ObjectID)));
  if (p->taskCount >= room) {
    SetHandleSize(p->tasks, Size(room + 1) * Size(sizeof(ObjectID)));
    if (MemError() != noErr) return memFullErr;
    p = PageOf(m.header.data);
  }
  Ids(p->tasks)[p->taskCount++] = m.object;
  if (GetObjectsTaskQueueEntry(m.header.target) == 0) AppendTaskToQueue(m.header.target, 0);
  return kOMDone;
}

OMStatus RemoveTask(ViewTaskObjectMessage& m) {
  PageRecord* p = PageOf(m.header.data);
  if (p == nullptr || p->tasks == nullptr) return nilHandleErr;
  for (SInt32 i = 0; i < p->taskCount; ++i) {
    if (Ids(p->tasks)[i] != m.object) continue;
    if (m.sendRemoved != 0) {
      OMSendSimpleMsg(m.object, kOMTaskRemoved);
      p = PageOf(m.header.data);
      if (p == nullptr) return kOMDone;
    }
    std::memmove(Ids(p->tasks) + i, Ids(p->tasks) + i + 1, size_t(p->taskCount - i - 1) * sizeof(ObjectID));
    --p->taskCount;
    return kOMDone;
  }
  return kOMDone;
}

OMStatus RunTask(OMMessage* message) {
  PageRecord* p = PageOf(message->data);
  if (p == nullptr || p->taskCount == 0) return kOMDone;
  const ObjectID first = Ids(p->tasks)[0];
  if (!OMValidObjectID(first) || OMSendSimpleMsg(first, kOMRunTask) != kOMDone) {
    ViewTaskObjectMessage drop{};
    drop.header = *message;
    drop.object = first;
    drop.sendRemoved = OMValidObjectID(first) ? 1 : 0;
    RemoveTask(drop);
  }
  p = PageOf(message->data);
  if (p != nullptr && p->taskCount > 0 && GetObjectsTaskQueueEntry(message->target) == 0) {
    AppendTaskToQueue(message->target, 0);
  }
  return kOMDone;
}

OMStatus RemoveAllTasks(OMMessage* message) {
  PageRecord* p = PageOf(message->data);
  if (p == nullptr) return kOMDone;
  std::vector<ObjectID> tasks(Ids(p->tasks), Ids(p->tasks) + p->taskCount);
  p->taskCount = 0;
  for (ObjectID t : tasks) {
    if (OMValidObjectID(t)) OMSendSimpleMsg(t, kOMTaskRemoved);
  }
  return kOMDone;
}

/* Looking for input brings a desktop's screen up to date first, which
   costs far more than a step of an item's work (fifty rows of a plot):
   looked for after every step, a plot of 10,000 points took seconds to
   appear after each redraw of its view. After a redraw, steps therefore
   run in slices, input being looked for once a slice. (An idle turn still
   runs one step, so that input between two turns is answered.) */
constexpr auto kTaskSlice = std::chrono::milliseconds(30);
constexpr int kMostSteps = 10000;

/* 1527: pending item tasks run now, until input is waiting. Output to a
   printer, a picture or a metafile is drawn once, so there they run to
   the end whatever input waits: a plot's marks are such work. */
OMStatus RunPendingItemTasks(OMMessage* message) {
  const bool output = GetDrawEverythingSwitch();
  auto looked = std::chrono::steady_clock::now() - kTaskSlice;
  for (int guard = 0; guard < kMostSteps; ++guard) {
    const PageRecord* p = PageOf(message->data);
    if (p == nullptr || p->taskCount == 0) return kOMDone;
    const auto now = std::chrono::steady_clock::now();
    if (!output && now - looked >= kTaskSlice) {
      looked = now;
      EventRecord event;
      if (EventAvail(everyEvent, &event) || StillDown()) {
        if (GetObjectsTaskQueueEntry(message->target) == 0) AppendTaskToQueue(message->target, 0);
        return kOMDone;
      }
    }
    RunTask(message);
  }
  return kOMDone;
}

/* ---- Growth and page layout ---- */

OMStatus RecordGrowth(ViewGrowthMessage& m) {
  PageRecord* p = PageOf(m.header.data);
  if (p == nullptr || p->growth == nullptr) return nilHandleErr;
  const SInt32 room = SInt32(GetHandleSize(p->growth) / Size(sizeof(GrowthRecord)));
  if (p->growthCount >= room) {
    SetHandleSize(p->growth, Size(room + kGrowthRoom) * Size(sizeof(GrowthRecord)));
    if (MemError() != noErr) return memFullErr;
    p = PageOf(m.header.data);
  }
  reinterpret_cast<GrowthRecord*>(*p->growth)[p->growthCount++] =
      GrowthRecord{m.object, m.displacement, m.oldBounds, m.newBounds, 0};
  return kOMDone;
}

struct SortRecord {
  ObjectID item;
  Rect bounds;
  SInt16 pageIndex;
  SInt16 column;
  Rect extent; /* with the parts around it: a display's title and notes */
};

struct StripHalf {
  SInt16 first = -1;
  SInt16 last = -1;
  SInt16 top = 0;
  SInt16 change = 0;
  bool Covers(SInt16 column) const { return first >= 0 && column >= first && column <= last; }
};

struct Strip {
  bool used = false;
  StripHalf halves[2];
};

/* How far down an item must go, after moving down by dv, to start on the
   next page instead of crossing a page break; 0 when it stays on one page
   or is taller than a page anyway. */
SInt32 PastPageBreak(const ViewRecord* view, const Rect& bounds, SInt32 dv) {
  const SInt32 pageHeight = ViewPageHeight(view);
  const SInt32 top = SInt32(bounds.top) + dv - view->drawingArea.top;
  const SInt32 height = SInt32(bounds.bottom) - bounds.top;
  if (pageHeight <= 2 * kPageTopMargin || top < 0 || height > pageHeight - 2 * kPageTopMargin) return 0;
  const SInt32 firstRow = top / pageHeight;
  const SInt32 lastRow = (top + height - 1) / pageHeight;
  if (lastRow == firstRow) return 0;
  return lastRow * pageHeight + kPageTopMargin - top;
}

/* Moves every item below a grown display object by the growth, one page
   column at a time. */
OMStatus LayOutPages(OMMessage* message) {
  ViewRecord* view = ViewOfPage(message);
  PageRecord* p = PageOf(message->data);
  if (p == nullptr || view == nullptr) return kOMDone;
  const SInt16 pageWidth = ViewPageWidth(view);
  std::vector<SortRecord> sorted;
  const UInt32 n = IdListCount(p->items);
  for (UInt32 i = 0; i < n; ++i) {
    ItemRectMessage b{};
    b.header.target = Ids(PageOf(message->data)->items)[i];
    b.header.code = kItemGetBounds;
    if (OMSendMessage(&b.header) != kOMDone) continue;
    ItemRectMessage e{};
    e.header.target = b.header.target;
    e.header.code = kItemGetExtent2;
    Rect extent = b.rect;
    if (OMSendMessage(&e.header) == kOMDone && !EmptyRect(&e.rect)) UnionRect(&extent, &e.rect, &extent);
    sorted.push_back(SortRecord{b.header.target, b.rect, ViewPageIndexAtPoint(view, Point{b.rect.top, b.rect.left}),
                                SInt16(std::max(0, b.rect.left / pageWidth)), extent});
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const SortRecord& a, const SortRecord& b) {
    if (a.pageIndex != b.pageIndex) return a.pageIndex < b.pageIndex;
    if (a.bounds.top != b.bounds.top) return a.bounds.top < b.bounds.top;
    return a.bounds.left < b.bounds.left;
  });
  p = PageOf(message->data);
  std::vector<GrowthRecord> growth(reinterpret_cast<GrowthRecord*>(*p->growth),
                                   reinterpret_cast<GrowthRecord*>(*p->growth) + p->growthCount);
  std::vector<Strip> strips;
  SInt32 shift = 0, pending = 0, threshold = 0;
  SInt16 column = -1;
  const Rect max = ViewMaxDrawingRect();
  for (const SortRecord& s : sorted) {
    if (s.column != column) {
      shift = 0;
      pending = 0;
      column = s.column;
      for (Strip& strip : strips) strip.used = false;
    }
    if (pending != 0 && s.bounds.top > threshold) {
      shift += pending;
      pending = 0;
    }
    const GrowthRecord* own = nullptr;
    for (GrowthRecord& g : growth) {
      if (g.consumed != 0) continue;
      if (g.object == s.item) {
        g.consumed = 1;
        own = &g;
        break;
      }
      if (g.object == 0 && g.oldBounds.top <= s.bounds.top && std::max(0, g.oldBounds.left / pageWidth) == column) {
        g.consumed = 1;
        shift += g.oldBounds.bottom - g.oldBounds.top;
      }
    }
    const SInt32 shiftBefore = shift;
    if (own != nullptr) {
      const SInt32 oldHeight = own->oldBounds.bottom - own->oldBounds.top;
      const SInt32 newHeight = own->newBounds.bottom - own->newBounds.top;
      pending += newHeight - oldHeight;
      threshold = own->oldBounds.bottom - kGrowthThreshold;
      const SInt16 oldColumn = SInt16(std::max(0, (own->oldBounds.right - 1) / pageWidth));
      const SInt16 newColumn = SInt16(std::max(0, (own->newBounds.right - 1) / pageWidth));
      if ((oldColumn > column || newColumn > column) && strips.size() < growth.size()) {
        Strip strip;
        strip.halves[0] = StripHalf{SInt16(column + 1), std::min(oldColumn, newColumn), own->oldBounds.top,
                                    SInt16(newHeight - oldHeight)};
        if (strip.halves[0].last < strip.halves[0].first) strip.halves[0] = StripHalf{};
        if (oldColumn > newColumn) {
          strip.halves[1] = StripHalf{SInt16(newColumn + 1), oldColumn, own->oldBounds.top, SInt16(-oldHeight)};
        } else if (newColumn > oldColumn) {
          strip.halves[1] = StripHalf{SInt16(oldColumn + 1), newColumn, own->newBounds.top, SInt16(newHeight)};
        }
        strips.push_back(strip);
      }
    }
    for (Strip& strip : strips) {
      if (strip.used) continue;
      for (const StripHalf& half : strip.halves) {
        if (half.Covers(column) && half.top <= s.bounds.top) {
          shift += half.change;
          strip.used = true;
          break;
        }
      }
    }
    SInt32 dv = shift + (own != nullptr ? own->displacement.v : 0);
    const SInt32 dh = own != nullptr ? own->displacement.h : 0;
    /* An item pushed across a page break it need not cross goes to the
       top of the next page, and what lies below it in its column with
       it, so that it prints whole: a table with the title above it. */
    const SInt32 toNextPage = PastPageBreak(view, s.extent, dv);
    dv += toNextPage;
    shift += toNextPage;
    if (SInt32(s.bounds.bottom) + shiftBefore + (own != nullptr ? own->displacement.v : 0) < max.bottom) {
      Rect moved = s.bounds;
      OffsetRect(&moved, SInt16(dh), SInt16(dv));
      ViewFitRectInDrawingArea(view, &moved);
    }
    if (dv != 0 || dh != 0) {
      ItemMappingMessage move{};
      move.header.target = s.item;
      move.header.code = kItemMapByUser;
      MappingInitDefault(&move.mapping);
      OffsetRect(&move.mapping.destination, SInt16(dh), SInt16(dv));
      if (OMSendMessage(&move.header) != kOMDone) break;
    }
  }
  p = PageOf(message->data);
  if (p != nullptr) {
    p->growthCount = 0;
    if (GetHandleSize(p->growth) > kGrowthRoom * Size(sizeof(GrowthRecord))) {
      SetHandleSize(p->growth, kGrowthRoom * Size(sizeof(GrowthRecord)));
    }
  }
  return kOMDone;
}

OMStatus ChangeNotice(OMMessage* message) {
  const PageRecord* p = PageOf(message->data);
  if (p == nullptr || p->growthCount == 0) return kOMDone;
  if (IdListCount(p->items) == 0) return kOMDone;
  return LayOutPages(message);
}

/* ---- Stored block ---- */

OMStatus Flatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const PageRecord* p = PageOf(m.header.data);
  if (p == nullptr) return nilHandleErr;
  UInt8 header[kPageHeaderBytes] = {};
  nble::PutU32(header, kPageTag);
  status = DataStreamWrite(m.stream, header, sizeof header);
  if (status != kOMDone) return status;
  p = PageOf(m.header.data);
  status = WriteObjectListToStream(m.header.target, IdListCount(p->items), p->items, m.stream);
  if (status != kOMDone) return status;
  p = PageOf(m.header.data);
  const UInt32 count =
      p->placements == nullptr ? 0 : UInt32(GetHandleSize(p->placements) / Size(kPlacementBytes));
  status = WriteU32ToStream(m.stream, count);
  for (UInt32 i = 0; i < count && status == kOMDone; ++i) {
    UInt8 record[kPlacementBytes];
    std::memcpy(record, *PageOf(m.header.data)->placements + i * kPlacementBytes, kPlacementBytes);
    UInt32 stored = 0;
    const ObjectID id = nble::GetU32(record);
    if (id != 0) FlattenObjectId(ReferenceContext(m.header.target, m.stream), m.header.target, id, &stored);
    nble::PutU32(record, stored);
    status = DataStreamWrite(m.stream, record, kPlacementBytes);
  }
  return status;
}

OMStatus Unflatten(UnflattenMessage& m) {
  const bool made = m.data == nullptr;
  if (made) {
    m.data = NewHandleClear(sizeof(PageRecord));
    if (m.data == nullptr) return memFullErr;
  }
  Handle items = nullptr;
  Handle placements = nullptr;
  auto fail = [&](OMStatus status) {
    if (items != nullptr) DisposeHandle(items);
    if (placements != nullptr) DisposeHandle(placements);
    if (made) {
      DisposeHandle(m.data);
      m.data = nullptr;
    }
    return status;
  };
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return fail(status);
  UInt8 header[kPageHeaderBytes];
  status = DataStreamRead(m.stream, header, sizeof header);
  if (status != kOMDone) return fail(status);
  if (nble::GetU32(header) != kPageTag) return fail(kOMWrongRecordVersion);
  UInt32 count = 0;
  status = ReadObjectListFromStream(&count, &items, m.stream);
  if (status != kOMDone) return fail(status);
  UInt32 placementCount = 0;
  status = ReadCountFromStream(m.stream, kPlacementBytes, &placementCount);
  if (status != kOMDone) return fail(status);
  if (placementCount > 0) {
    placements = NewHandle(Size(placementCount) * Size(kPlacementBytes));
    if (placements == nullptr) return fail(memFullErr);
    for (UInt32 i = 0; i < placementCount; ++i) {
      UInt8 record[kPlacementBytes];
      status = DataStreamRead(m.stream, record, kPlacementBytes);
      if (status != kOMDone) return fail(status);
      const UInt32 stored = nble::GetU32(record);
      nble::PutU32(record, stored == 0 ? 0 : UnflattenObjectId(ReferenceContext(m.header.target, m.stream), &stored));
      std::memcpy(*placements + i * kPlacementBytes, record, kPlacementBytes);
    }
  }
  if (InitRecord(m.data) != kOMDone) return fail(memFullErr);
  PageRecord* p = PageOf(m.data);
  p->items = count == 0 ? nullptr : items;
  if (count == 0 && items != nullptr) DisposeHandle(items);
  p->placements = placements;
  if (m.mode == 1) {
    if (ViewRecord* view = GetViewPtrFromId(p->composite.item.view)) {
      ViewInvalRect(view, &view->visibleRect);
      RetargetBrowsersTo(view, true);
      ViewQueueIdleTask(view);
    }
  }
  return kOMDone;
}

OMStatus Validate(OMValidateMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.valid == 0) return status;
  const PageRecord* p = PageOf(m.header.data);
  if (p == nullptr) {
    m.valid = 0;
    return kOMDone;
  }
  const UInt32 n = IdListCount(p->items);
  for (UInt32 i = 0; i < n; ++i) {
    if (!OMValidObjectID(Ids(p->items)[i])) m.valid = 0;
  }
  if (p->tasks == nullptr || GetHandleSize(p->tasks) < Size(p->taskCount) * Size(sizeof(ObjectID))) m.valid = 0;
  return kOMDone;
}

OMStatus Resolve(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  PageRecord* p = PageOf(message->data);
  if (p == nullptr) return nilHandleErr;
  const UInt32 n = IdListCount(p->items);
  if (n == 0) return kOMDone;
  const UInt32 kept = ResolveIdListDropFailed(n, p->items);
  p = PageOf(message->data);
  if (kept < n && p->placements != nullptr) {
    const UInt32 count = UInt32(GetHandleSize(p->placements) / Size(kPlacementBytes));
    UInt32 out = 0;
    for (UInt32 i = 0; i < count; ++i) {
      UInt8* record = reinterpret_cast<UInt8*>(*p->placements) + i * kPlacementBytes;
      const ObjectID id = nble::GetU32(record);
      const ObjectID resolved = id == 0 ? 0 : SimpleResolution(id);
      if (id != 0 && resolved == 0) continue;
      nble::PutU32(record, resolved);
      std::memmove(reinterpret_cast<UInt8*>(*p->placements) + out * kPlacementBytes, record, kPlacementBytes);
      ++out;
    }
    SetHandleSize(p->placements, Size(out) * Size(kPlacementBytes));
  }
  if (kept == 0) {
    DisposeHandle(p->items);
    p->items = nullptr;
  }
  return kOMDone;
}

}  // namespace

std::vector<UInt8> ViewPagePlacementsForTesting(ObjectID page, const std::vector<UInt8>* records) {
  std::vector<UInt8> before;
  PageRecord* p = PageOf(OMGetObjectData(page));
  if (p == nullptr) return before;
  if (p->placements != nullptr) {
    before.assign(*p->placements, *p->placements + GetHandleSize(p->placements));
  }
  if (records == nullptr) return before;
  Handle fresh = records->empty() ? nullptr : NewHandle(Size(records->size()));
  if (fresh != nullptr) std::memcpy(*fresh, records->data(), records->size());
  p = PageOf(OMGetObjectData(page));
  if (p->placements != nullptr) DisposeHandle(p->placements);
  p->placements = fresh;
  return before;
}

extern "C" OMStatus TViewSetItemComposite(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassNotice:
    case kOMClassAcknowledge:
    case kOMItemAcknowledge:
    case kOMObjectAcknowledge: return kOMDone;
    case kOMCreate: return Create(message);
    case kOMInitializeData: {
      const OMStatus status = OMInheritMessage(message);
      return status == kOMDone ? InitRecord(message->data) : status;
    }
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMRunTask: return RunTask(message);
    case kOMTaskRemoved: return RemoveAllTasks(message);
    case kOMResolveStoredIds: return Resolve(message);
    case kOMChangeNotice: return ChangeNotice(message);
    case kItemHitTest: return HitTest(OMArgs<ItemPointMessage>(message));
    case kViewSelectedObjectCount: return SelectedObjectCount(OMArgs<ItemWordMessage>(message));
    case kItemMapByUser: return kOMDone;
    case kViewRecordGrowth: return RecordGrowth(OMArgs<ViewGrowthMessage>(message));
    case kViewAddTaskObject: return AddTask(OMArgs<ViewTaskObjectMessage>(message));
    case kViewRemoveTaskObject: return RemoveTask(OMArgs<ViewTaskObjectMessage>(message));
    case kViewSelectAll: return SelectAll(message);
    case kViewDeselectAll: return DeselectAll(message);
    case kItemPartLeft: return InheritThenRetarget(message, true);
    case kItemPartSelected: return SelectOne(OMArgs<ItemIdsMessage>(message));
    case kViewAddItem:
    case kComAddItem: return AddItem(OMArgs<ComPartMessage>(message));
    case kViewDeleteItem: {
      ComPartMessage& m = OMArgs<ComPartMessage>(message);
      ComPartMessage del{};
      del.header.target = message->target;
      del.header.code = kComDeletePart;
      del.part = m.part;
      return OMSendMessage(&del.header);
    }
    case kViewBringToFront:
    case kViewSendToBack:
    case kViewBringForward:
    case kViewSendBackward: return Reorder(message);
    case kViewCompositeQuery: OMArgs<ItemWordMessage>(message).value = 0; return kOMDone;
    case kComPartList: return PartList(OMArgs<ComPartListMessage>(message));
    case kComPartCount: return PartCount(OMArgs<ItemWordMessage>(message));
    case kComForgetSelection: return InheritThenRetarget(message, false);
    case kComDeletePart: return DeleteItem(OMArgs<ComPartMessage>(message));
    case kComRemoveItem: return RemoveItem(OMArgs<ComPartMessage>(message));
    case kViewRunPendingItemTasks: return RunPendingItemTasks(message);
    case kWinPointHelp:
      return ViewPageBalloon(message->target, ViewOfPage(message), OMArgs<WindowEventMessage>(message).context);
    case kDataSetClipboardKinds: return ViewClipboardFlavours(OMArgs<ViewFlavoursMessage>(message));
    case kDataSetClipboardWrite: return ViewClipboardWrite(OMArgs<ViewWriteFlavourMessage>(message));
    case kDataSetClipboardDraw: return ViewClipboardDraw(OMArgs<ViewDrawClipboardMessage>(message));
    default: return OMInheritMessage(message);
  }
}
