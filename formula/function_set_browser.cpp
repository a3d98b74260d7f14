/*
** A function set as the source of a formula window's function tile: it
** lists its functions flat by name or under headings, draws each line,
** gives each line's text for typing to select, and inserts the chosen
** function into the window's formula.
**
** The tile and its hierarchical lists belong to the browser layer above
** this one; they are reached through the hook record that layer installs.
** Without it the tile stays empty and the notices answer 0.
**
** A heading's line carries kHeadingReference plus the heading number, a
** function's line its object: object identifiers never reach that bit.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "formula/function_internal.h"
#include "function_browser_services.h"
#include "om_messages.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "text_fitting.h"

namespace {

constexpr UInt32 kHeadingReference = 0x80000000;
constexpr ResType kHeadingNameType = 0xB7464E4D;
constexpr SInt16 kFunctionBrowserStrings = 3107;
constexpr SInt16 kFlatListItem = 1;
constexpr SInt16 kHeadingsItem = 2;

/* The headings every program has; a function's own heading (its extra
   attribute) joins them when first seen. */
constexpr UInt16 kFirstHeading = 128;
constexpr UInt16 kLastHeading = 137;
constexpr UInt16 kOtherHeading = 134;

/* The heading a function without its own goes under, by its group bits,
   tested in this order. */
struct GroupHeading {
  UInt32 groups;
  UInt16 heading;
};
constexpr GroupHeading kGroupHeadings[] = {
    {kGroupDates, 128},
    {kGroupConnectives | kGroupNegation | kGroupLessThan | kGroupLessEqual | kGroupEquality | kGroupInequality |
         kGroupGreaterThan | kGroupGreaterEqual | kGroupMembership | kGroupConditional | kGroupLogicalConstants |
         kGroupMissingTest,
     129},
    {kGroupArithmetic, 130},
    {kGroupDistributions, 131},
    {kGroupRandom, 132},
    {kGroupSeries, 133},
    {kGroupTransforms, 135},
    {kGroupText, 136},
    {kGroupTrigonometric, 137},
};

struct Heading {
  UInt16 number;
  Str255 name;
};

/* Program-wide, sorted by name (a heading without a name first). */
std::vector<Heading>& Headings() {
  static std::vector<Heading> headings;
  return headings;
}

/* The name resource of a heading; empty when it is missing or its length
   byte claims more than the resource holds. */
void HeadingName(UInt16 number, Str255 name) {
  name[0] = 0;
  Handle h = GetResource(kHeadingNameType, SInt16(number));
  if (h == nullptr || *h == nullptr) return;
  const Size size = GetHandleSize(h);
  const auto* bytes = reinterpret_cast<const unsigned char*>(*h);
  if (size >= 1 && Size(bytes[0]) < size) std::memcpy(name, bytes, size_t(bytes[0]) + 1);
}

bool HeadingNameLess(const Heading& a, const Heading& b) {
  if ((a.name[0] == 0) != (b.name[0] == 0)) return a.name[0] == 0;
  return IUCompString(a.name, b.name) < 0;
}

bool HasHeading(UInt16 number) {
  const auto& all = Headings();
  return std::any_of(all.begin(), all.end(), [&](const Heading& h) { return h.number == number; });
}

void AddHeading(UInt16 number) {
  Heading row{};
  row.number = number;
  HeadingName(number, row.name);
  auto& all = Headings();
  all.insert(std::upper_bound(all.begin(), all.end(), row, HeadingNameLess), row);
}

/* The table is made at the first listing: the program's headings and the
   own headings of every function object. A heading met later (a library
   registered afterwards) is added then, so no function goes without one. */
void BuildHeadings() {
  if (!Headings().empty()) return;
  for (UInt16 n = kFirstHeading; n <= kLastHeading; ++n) AddHeading(n);
  UserFunctionLibrary* library = nbformula::FunctionLibrary();
  if (library == nullptr || library->entries == nullptr) return;
  const UInt32 count = std::min<UInt32>(library->entryCount, UInt32(GetHandleSize(library->entries) /
                                                                    Size(sizeof(UserFunctionEntry))));
  for (UInt32 i = 0; i < count; ++i) {
    const UInt16 extra = reinterpret_cast<const UserFunctionEntry*>(*library->entries)[i].extra;
    if (extra != 0 && !HasHeading(extra)) AddHeading(extra);
  }
}

UInt16 HeadingOf(ObjectID function) {
  UInt32 flags = 0, groups = 0;
  UInt16 precedence = 0, extra = 0;
  if (GetFunctionAttributes(function, &flags, &precedence, &groups, &extra) == kFalse) return kOtherHeading;
  if (extra != 0) return extra;
  for (const GroupHeading& g : kGroupHeadings) {
    if ((groups & g.groups) != 0) return g.heading;
  }
  return kOtherHeading;
}

std::vector<ObjectID> FunctionsByName(Handle data) {
  std::vector<ObjectID> ids;
  FunctionSetRecord* r = nbformula::SetRecordOf(data);
  if (r == nullptr || r->byName == nullptr || GetHandleSize(r->byName) < Size(r->count * sizeof(ObjectID))) {
    return ids;
  }
  const auto* first = reinterpret_cast<const ObjectID*>(*r->byName);
  ids.assign(first, first + r->count);
  return ids;
}

/* The notices a tile sends its controller, as laid out after the header. */
struct TileNotice {
  OMMessage header;
  ObjectID window;
  ObjectID tile;
};
struct DrawLineNotice {
  OMMessage header;
  UInt32 window;
  ObjectID tile;
  UInt32 reference;
  Rect rect;
};
struct PopUpNotice {
  OMMessage header;
  UInt32 window;
  ObjectID tile;
  SInt16 index;
  SInt16 item;
};

OMStatus ShowFlat(const FunctionBrowserHooks& hooks, ObjectID tile, const std::vector<ObjectID>& functions) {
  Handle list = hooks.newList();
  if (list == nullptr) return memFullErr;
  for (ObjectID function : functions) {
    if (hooks.newEntry(list, 0, function) == 0) {
      hooks.disposeList(list);
      return memFullErr;
    }
  }
  return hooks.setHierarchy(tile, list);
}

OMStatus ShowByHeadings(const FunctionBrowserHooks& hooks, ObjectID tile, const std::vector<ObjectID>& functions) {
  BuildHeadings();
  std::vector<UInt16> headingOf;
  headingOf.reserve(functions.size());
  for (ObjectID function : functions) {
    const UInt16 heading = HeadingOf(function);
    if (!HasHeading(heading)) AddHeading(heading);
    headingOf.push_back(heading);
  }
  /* Only headings with functions under them are made. */
  std::vector<UInt16> shown;
  for (const Heading& h : Headings()) {
    if (std::find(headingOf.begin(), headingOf.end(), h.number) != headingOf.end()) shown.push_back(h.number);
  }
  if (shown.size() <= 1) {
    hooks.configurePopUp(tile, nullptr, 0, nullptr, 0);
    return ShowFlat(hooks, tile, functions);
  }
  Handle list = hooks.newList();
  if (list == nullptr) return memFullErr;
  for (UInt16 number : shown) {
    const SInt16 slot = hooks.newHeading(list, kHeadingReference | number);
    bool made = slot != 0;
    for (size_t i = 0; made && i < functions.size(); ++i) {
      if (headingOf[i] == number) made = hooks.newEntry(list, slot, functions[i]) != 0;
    }
    if (!made) {
      hooks.disposeList(list);
      return memFullErr;
    }
  }
  return hooks.setHierarchy(tile, list);
}

struct LineTextNotice {
  OMMessage header;
  UInt32 window;
  ObjectID tile;
  UInt32 reference;
  StringPtr text;
};

/* What a line shows: its heading's name or its function's name. */
void LineName(UInt32 reference, Str255 name) {
  name[0] = 0;
  if ((reference & kHeadingReference) != 0) {
    const UInt16 number = UInt16(reference & 0xFFFF);
    for (const Heading& h : Headings()) {
      if (h.number == number) std::memcpy(name, h.name, size_t(h.name[0]) + 1);
    }
  } else if (reference != 0) {
    OMGetNameString(reference, name);
  }
}

OMStatus DrawLine(const DrawLineNotice& n) {
  Str255 name;
  LineName(n.reference, name);
  if (name[0] > 0) DrawFittedText(name, &n.rect, 0);
  return kOMDone;
}

/* Typing in the tile selects by the same text the line shows. */
OMStatus LineText(const LineTextNotice& n) {
  if (n.text == nullptr) return kOMDone;
  LineName(n.reference, n.text);
  return kOMDone;
}

OMStatus InsertChosen(Handle data, const TileNotice& n) {
  const FunctionBrowserHooks hooks = InstalledFunctionBrowserHooks();
  if (hooks.selectedReference == nullptr || hooks.insertObject == nullptr) return kOMDone;
  const UInt32 reference = hooks.selectedReference(n.tile);
  if (reference == 0 || (reference & kHeadingReference) != 0) return kOMDone;
  const std::vector<ObjectID> functions = FunctionsByName(data);
  if (std::find(functions.begin(), functions.end(), reference) == functions.end()) return kOMDone;
  hooks.insertObject(n.window, reference, true);
  return kOMDone;
}

OMStatus ChangeList(Handle data, const PopUpNotice& n) {
  const FunctionBrowserHooks hooks = InstalledFunctionBrowserHooks();
  if (hooks.newList == nullptr) return kOMDone;
  if (n.item == kFlatListItem) return ShowFlat(hooks, n.tile, FunctionsByName(data));
  if (n.item == kHeadingsItem) return ShowByHeadings(hooks, n.tile, FunctionsByName(data));
  return kOMDone;
}

OMStatus Configure(Handle data, const TileNotice& n) {
  const FunctionBrowserHooks hooks = InstalledFunctionBrowserHooks();
  FunctionSetRecord* r = nbformula::SetRecordOf(data);
  if (hooks.newList == nullptr || r == nullptr) return kOMDone;
  const bool buttonShown = r->buttonsShown != 0;
  const bool popUpShown = r->popUpShown == 1;
  Str255 title;
  GetIndString(title, kFunctionBrowserStrings, 1);
  hooks.configureButton(n.tile, title, !buttonShown);
  if (popUpShown) {
    Str255 heading, flat, byHeadings;
    GetIndString(heading, kFunctionBrowserStrings, 2);
    GetIndString(flat, kFunctionBrowserStrings, 3);
    GetIndString(byHeadings, kFunctionBrowserStrings, 4);
    StringPtr items[] = {flat, byHeadings};
    hooks.configurePopUp(n.tile, heading, 2, items, kHeadingsItem);
  } else {
    hooks.configurePopUp(n.tile, nullptr, 0, nullptr, 0);
  }
  return ShowByHeadings(hooks, n.tile, FunctionsByName(data));
}

}  // namespace

namespace nbformula {

OMStatus FunctionSetBrowserMessage(OMMessage* message) {
  switch (message->code) {
    case kTileDrawLineNotice: return DrawLine(OMArgs<DrawLineNotice>(message));
    case kTileButtonNotice: return InsertChosen(message->data, OMArgs<TileNotice>(message));
    case kTilePopUpNotice: return ChangeList(message->data, OMArgs<PopUpNotice>(message));
    case kTileAssignedNotice: return Configure(message->data, OMArgs<TileNotice>(message));
    case kTileLineTextNotice: return LineText(OMArgs<LineTextNotice>(message));
    default: return kOMDone;
  }
}

}  // namespace nbformula
