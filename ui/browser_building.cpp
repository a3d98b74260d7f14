/*
** How a variable browser turns its listed object into lines: the ordered
** variable list (compacts followed by their clumps), the items and the
** outline handed to the tile, the decision between a rebuild and a redraw
** after changes, the two pop-ups, the role markers of the source's usage,
** and how one line is drawn and named.
**
** An item's index (1-based) is the reference value of its line, so the
** tile's outline and the items must always be replaced together.
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "browsers.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "draw_helpers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_selections.h"
#include "menu_helpers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "text_fitting.h"
#include "ui/browser_internal.h"
#include "variables.h"

namespace {

using nbbrowse::GrazerRecord;

constexpr SInt16 kPopUpMenuDef = 133;
// The highest view ChangeView accepts. Order keeps the listed object's own order for view 1 and
// has a case for each of 2 to 4, so a new view needs changes in both places.
constexpr SInt16 kViewChoices = 4;
constexpr SInt16 kIconSize = 16;
constexpr SInt16 kClumpIndent = 8;
constexpr SInt16 kIconNotAnalysed = 261;
constexpr SInt16 kIconContinuous = 256;
constexpr SInt16 kIconNominal = 257;
constexpr SInt32 kBrowseIncludedRows = 1;

// The plain kGrazerLevels mode is not counted here: its lines are the levels of the listed
// variable itself, built by RebuildLevels without this test.
bool LevelsShown(UInt32 mode) { return mode == kGrazerVariablesAndLevels || mode == kGrazerEmbeddedAndLevels; }

bool Contains(const std::vector<ObjectID>& v, ObjectID id) { return std::find(v.begin(), v.end(), id) != v.end(); }

/* ---- The ordered variable list ---- */

OMStatus AskVariables(ObjectID listed, SInt16 kind, std::vector<ObjectID>* out) {
  // Kind is 2 for the embedded modes and 1 for the other variable modes. If the object does not
  // answer kOMDone, out stays untouched and the status goes back to the caller; a negative count
  // reads as an empty list.
  DSTellVariablesMessage q{};
  q.header.target = listed;
  q.header.code = kBrowseTellVariables;
  q.mode = kind;
  const OMStatus s = OMSendMessage(&q.header);
  if (s != kOMDone) return s;
  *out = nbbrowse::HandleToIds(q.ids, q.count < 0 ? 0 : UInt32(q.count));
  /* A list the object made is ours to free; one it keeps stays. */
  if (q.ids != nullptr && q.exists != 0) DisposeHandle(q.ids);
  return kOMDone;
}

// Sorts through a temporary handle and copies the result back only when the sort succeeds. A view
// outside 1 to 4 gives kOMNotHandled, which RebuildForMode answers by clearing the listing.
OMStatus Order(GrazerRecord* g, std::vector<ObjectID>* list) {
  if (g->viewChoice == 1 || list->empty()) return kOMDone;
  Handle h = nbbrowse::IdsToHandle(*list);
  if (h == nullptr) return memFullErr;
  OMStatus s = kOMDone;
  VarUsage usage = g->viewChoice == 4 ? ReturnVarUsage(g->source) : nullptr;
  switch (g->viewChoice) {
    case 2: s = IdListSortByName(UInt32(list->size()), h); break;
    case 3: s = SortVariablesByAppearance(SInt32(list->size()), h); break;
    // Usage order needs a source with at least one variable in use; without that the list is
    // sorted by name instead.
    case 4:
      s = usage != nullptr && UsageCount(usage) > 0 ? SortVariablesByUsage(SInt32(list->size()), h, usage)
                                                    : IdListSortByName(UInt32(list->size()), h);
      break;
    default: s = kOMNotHandled; break;
  }
  if (s == kOMDone) *list = nbbrowse::HandleToIds(h, UInt32(list->size()));
  DisposeHandle(h);
  return s;
}

// Places the clumps directly behind their compact, which BuildItems relies on to group them. A
// compact C of depth 2 followed by D gives C, clump 1, clump 2, D; a depth without a clump is
// skipped.
std::vector<ObjectID> WithClumps(const std::vector<ObjectID>& list) {
  std::vector<ObjectID> out;
  for (ObjectID v : list) {
    out.push_back(v);
    if (!ItsACompact(v)) continue;
    const SInt16 depth = GetVariablesDepth(v);
    for (SInt16 d = 1; d <= depth; ++d) {
      const ObjectID clump = GetClumpAtThisDepth(v, d);
      if (clump != 0) out.push_back(clump);
    }
  }
  return out;
}

// BuildItems adds one variable item per listed variable, in list order, so this result can be
// compared directly with a freshly asked list. Level items also carry a variable and must be left
// out.
std::vector<ObjectID> VariableItems(const GrazerRecord* g) {
  std::vector<ObjectID> out;
  for (const GrazerItem& it : g->items) {
    if (it.kind == kGrazerItemVariable) out.push_back(it.variable);
  }
  return out;
}

// A variable flagged nominal by the source's usage counts as nominal here whatever its own
// appearance, matching the icon DrawItem gives it.
bool IconKindIsNominal(const GrazerItem& it) {
  return it.flagged || GetVariableAppearance(it.variable) == kAppearanceNominal;
}

// The list compared is already ordered, so a renamed variable that moves in the name view, A B
// becoming B A, forces a rebuild. With the same list and mode, a change matters to the outline
// only where level lines hang below a variable; otherwise redrawing its own line is enough.
bool NeedsRebuild(GrazerRecord* g, const std::vector<ObjectID>& list) {
  if (g->builtMode != g->mode || list != VariableItems(g)) return true;
  if (!LevelsShown(g->mode)) return false;
  for (const GrazerItem& it : g->items) {
    if (it.kind == kGrazerItemVariable && !ItsACompact(it.variable) && IconKindIsNominal(it) &&
        Contains(g->changed, it.variable)) {
      return true;
    }
  }
  return false;
}

/* The items' lines drawn again, at once or at the next update. */
void RedrawItems(GrazerRecord* g, const std::vector<UInt32>& references, bool immediate) {
  // Goes from reference to outline entry to line number, dropping items that have no line at
  // present. The handle of line numbers stays ours on both routes and is disposed at the end.
  HierarchicalList h = nullptr;
  if (references.empty() || g->tile == 0 || ReturnCurrentHierarchy(g->tile, &h) != kOMDone || h == nullptr) return;
  nbbrowse::FreshIndex(h);
  std::vector<UInt32> lines;
  for (UInt32 ref : references) {
    const SInt16 entry = FindThisRefconsElement(h, ref);
    const SInt16 line = entry < 1 ? SInt16(0) : GetElementsLineNo(h, entry);
    if (line >= 1) lines.push_back(UInt32(line));
  }
  if (lines.empty()) return;
  Handle lh = NewHandle(Size(lines.size() * sizeof(UInt32)));
  if (lh == nullptr) return;
  std::memcpy(*lh, lines.data(), lines.size() * sizeof(UInt32));
  if (immediate) {
    RedrawBrowserTileLines(g->tile, SInt32(lines.size()), lh);
  } else if (RgnHandle r = GetBrowserTileLinesRgn(g->tile, SInt32(lines.size()), lh)) {
    InvalRgn(r);
    DisposeRgn(r);
  }
  DisposeHandle(lh);
}

/* Lines of the items whose variable changed are drawn again. */
void InvalidateChanged(GrazerRecord* g) {
  std::vector<UInt32> references;
  for (size_t i = 0; i < g->items.size(); ++i) {
    // Level items hold their variable's ID too; the kind test limits the redraw to the variable's
    // own line.
    if (g->items[i].kind == kGrazerItemVariable && Contains(g->changed, g->items[i].variable)) {
      references.push_back(UInt32(i + 1));
    }
  }
  RedrawItems(g, references, false);
}

/* ---- Items and the outline ---- */

struct Builder {
  std::vector<GrazerItem> items;
  // Builder has no destructor, so its user must toss this outline on failure or pass the builder
  // to HandOver, which gives the outline to the tile or tosses it.
  HierarchicalList h = nullptr;
  // Stays set once an outline call fails. From then on items and outline no longer match, because
  // Add has already stored the item, so both must be thrown away together.
  bool failed = false;

  // The returned size is the new item's 1-based index, used as its line's reference: the first
  // item added gets 1.
  UInt32 Add(const GrazerItem& it) {
    items.push_back(it);
    return UInt32(items.size());
  }
  // Headings are made at the top level. The result is the heading's slot, to be passed as a parent
  // to Entry or Levels, and not the item's reference.
  SInt16 Heading(const GrazerItem& it) {
    const SInt16 slot = NewHierarchicalHeading(h, 0, Add(it));
    if (slot < 1) failed = true;
    return slot;
  }
  void Entry(SInt16 parent, const GrazerItem& it) {
    if (NewHierarchicalEntry(h, parent, Add(it)) < 1) failed = true;
  }
  // Slot 0 puts the levels at the top level, as RebuildLevels wants. A count of 0 or less adds
  // nothing.
  void Levels(SInt16 slot, ObjectID variable, SInt16 count) {
    for (SInt16 l = 1; l <= count && !failed; ++l) Entry(slot, GrazerItem{kGrazerItemLevel, variable, 0, 0, UInt16(l)});
  }
};

// A new item starts with role 0 and so draws no marker until RefreshRoleMarkers gives it a role.
GrazerItem VariableItem(ObjectID v, bool flagged) { return GrazerItem{kGrazerItemVariable, v, UInt8(flagged ? 1 : 0), 0, 0}; }

void BuildItems(GrazerRecord* g, const std::vector<ObjectID>& list, Builder* b) {
  const bool levels = LevelsShown(g->mode);
  for (size_t i = 0; i < list.size() && !b->failed; ++i) {
    const ObjectID v = list[i];
    if (ItsACompact(v)) {
      const SInt16 slot = b->Heading(VariableItem(v, false));
      // Consumes the clumps behind the compact by advancing the outer index. For C, c1, c2, D the
      // loop ends with i at c2, and the outer step moves on to D.
      for (; i + 1 < list.size() && ItsAClump(list[i + 1]) && !b->failed; ++i) {
        const ObjectID clump = list[i + 1];
        // With levels shown, a clump becomes a top-level heading of its own with its levels
        // beneath; otherwise it is an entry under its compact.
        if (levels) {
          const SInt16 own = b->Heading(VariableItem(clump, false));
          b->Levels(own, clump, GetVariableNumLevels(clump, 1));
        } else {
          b->Entry(slot, VariableItem(clump, false));
        }
      }
      continue;
    }
    const bool flagged = Contains(g->flagged, v);
    VariableAttributes a{};
    qimGetVariableAttributes(v, &a);
    // Looking nominal, by appearance or by flag, is not enough: IsNominal must agree before the
    // variable becomes a heading with levels. Otherwise it gets a plain line.
    if (levels && (a.appearance == kAppearanceNominal || flagged) && IsNominal(v, kBrowseIncludedRows)) {
      const SInt16 slot = b->Heading(VariableItem(v, flagged));
      b->Levels(slot, v, GetVariableNumLevels(v, 1));
    } else {
      b->Entry(0, VariableItem(v, flagged));
    }
  }
}

OMStatus HandOver(GrazerRecord* g, Builder& b) {
  // Must come before the items are replaced, since the old items tell which dependencies to
  // remove. It also clears the items and builtMode, both set anew just below.
  nbbrowse::DropItemDependencies(g);
  g->items = std::move(b.items);
  g->builtMode = g->mode;
  // Level items all belong to the listed variable, so one dependency on it covers them; in the
  // other modes each variable item is followed separately.
  if (g->mode == kGrazerLevels) {
    if (g->listed != 0) OMMakeDependent(g->listed, g->self);
  } else {
    for (const GrazerItem& it : g->items) {
      if (it.kind == kGrazerItemVariable) OMMakeDependent(it.variable, g->self);
    }
  }
  OpenAllHeadings(b.h);
  // Without a tile the items are still kept and this counts as success, but nothing can take the
  // outline, so it is tossed.
  if (g->tile == 0) {
    TossHierarchicalList(&b.h);
    return kOMDone;
  }
  const OMStatus s = SetCurrentHierarchy(g->tile, b.h);
  if (s != kOMDone) TossHierarchicalList(&b.h);
  return s;
}

OMStatus RebuildLevels(GrazerRecord* g) {
  const SInt16 n = GetVariableNumLevels(g->listed, 0);
  // A listed object without levels cannot be shown in this mode; the status makes RebuildForMode
  // clear the listing.
  if (n <= 0) return kOMNotHandled;
  if (size_t(n) == g->items.size() && g->builtMode == g->mode) return kOMDone;
  Builder b;
  b.h = NewHierarchicalList();
  if (b.h == nullptr) return memFullErr;
  b.Levels(0, g->listed, n);
  if (b.failed) {
    TossHierarchicalList(&b.h);
    return memFullErr;
  }
  return HandOver(g, b);
}

OMStatus RebuildVariables(GrazerRecord* g) {
  const bool embedded = g->mode == kGrazerEmbedded || g->mode == kGrazerEmbeddedAndLevels;
  // The tile's pop-up decides the view at each rebuild, over any value stored earlier. With no
  // pop-up, or no current item in it, view 1 is used.
  if (g->viewPopUp != 0 && g->tile != 0) {
    const UInt16 item = ReturnCurrentPopUpItem(g->tile, g->viewPopUp);
    g->viewChoice = item == 0 ? 1 : SInt16(item);
  } else {
    g->viewChoice = 1;
  }
  std::vector<ObjectID> list;
  OMStatus s = AskVariables(g->listed, embedded ? 2 : 1, &list);
  if (s == kOMDone) s = Order(g, &list);
  if (s != kOMDone) return s;
  if (!embedded) list = WithClumps(list);
  // Nothing in the outline has to change, so the tile keeps it and its references stay valid; the
  // lines of changed variables are merely drawn again.
  if (!NeedsRebuild(g, list)) {
    InvalidateChanged(g);
    return kOMDone;
  }
  Builder b;
  b.h = NewHierarchicalList();
  if (b.h == nullptr) return memFullErr;
  BuildItems(g, list, &b);
  if (b.failed) {
    TossHierarchicalList(&b.h);
    return memFullErr;
  }
  return HandOver(g, b);
}

/* ---- Pop-ups ---- */

std::vector<UInt8> Bytes(ConstStr255Param s) { return std::vector<UInt8>(s + 1, s + 1 + s[0]); }

}  // namespace

namespace nbbrowse {

MenuHandle NewPopUpMenu(ConstStr255Param title, const std::vector<std::vector<UInt8>>& items) {
  MenuHandle menu = NewMenu(FindFreeMenuID(), title);
  if (menu == nullptr) return nullptr;
  SetMenuDefinition(menu, kPopUpMenuDef);
  const unsigned char blank[2] = {1, ' '};
  SInt16 n = 0;
  for (const auto& text : items) {
    // AppendMenu reads characters such as ; / ( as menu commands, so a blank item is added first
    // and the real text set afterwards with SetMenuItemText, which takes it literally.
    AppendMenu(menu, blank);
    Str255 s;
    s[0] = UInt8(std::min<size_t>(text.size(), 255));
    /* An empty group name has no bytes to copy (and no buffer). */
    if (s[0] > 0) std::memcpy(s + 1, text.data(), s[0]);
    FudgeMenuItem(s);
    SetMenuItemText(menu, ++n, s);
  }
  return menu;
}

void DropItemDependencies(GrazerRecord* g) {
  /* In one pass over the browser's own list: the Variables window of a data
     set of thousands of columns lists every one of them. */
  std::vector<ObjectID> linked;
  for (const GrazerItem& it : g->items) {
    // Variables may have been deleted since the list was built; their IDs are no longer valid and
    // are left out of the removal.
    if (it.kind == kGrazerItemVariable && OMValidObjectID(it.variable)) linked.push_back(it.variable);
  }
  UInt32 removed = 0;
  if (!linked.empty()) (void)OMRemoveDependencies(g->self, UInt32(linked.size()), linked.data(), &removed);
  g->items.clear();
  g->builtMode = 0;
}

OMStatus RebuildForMode(GrazerRecord* g) {
  OMStatus s = kOMNotHandled;
  if (g->listed != 0) s = g->mode == kGrazerLevels ? RebuildLevels(g) : RebuildVariables(g);
  // Any failure, lack of memory included, leaves the browser with nothing listed, while the caller
  // still gets the original status.
  if (s != kOMDone) SetListed(g, 0);
  return s;
}

// Pop-ups are numbered by their 1-based place in the table: the source pop-up comes first when
// offered, making the view pop-up number 2, or 1 without it.
OMStatus RebuildPopUps(GrazerRecord* g) {
  std::vector<BrowserTilePopUp> popUps;
  g->sourcePopUp = 0;
  g->sourceItemCount = 0;
  g->viewPopUp = 0;
  if (g->offersChoice) {
    std::vector<std::vector<UInt8>> names;
    SInt16 current = 1;
    for (size_t i = 0; i < g->candidates.size(); ++i) {
      Str255 name;
      OMGetNameString(g->candidates[i], name);
      names.push_back(Bytes(name));
      if (g->candidates[i] == g->listed) current = SInt16(i + 1);
    }
    Str255 s;
    GetIndString(s, kBrowserStrings, kOpenAnotherItem);
    // The command to open another item follows the candidates, so sourceItemCount is one more than
    // their number: three candidates give four items, the fourth being the command.
    names.push_back(Bytes(s));
    GetIndString(s, kBrowserStrings, kSourcePopUpTitle);
    MenuHandle menu = NewPopUpMenu(s, names);
    if (menu == nullptr) return memFullErr;
    popUps.push_back(BrowserTilePopUp{menu, nullptr, UInt16(current)});
    g->sourcePopUp = 1;
    g->sourceItemCount = SInt16(names.size());
  }
  if (g->listed != 0) {
    BrowseViewNamesMessage q{};
    q.header.target = g->listed;
    q.header.code = kBrowseViewNames;
    // Names lie in 32-byte slots, a length byte and up to 31 characters. Four names need a handle
    // of at least 128 bytes, and the length is capped at 31 so that a copy stays within its slot.
    if (OMSendMessage(&q.header) == kOMDone && q.count > 0 && q.names != nullptr &&
        GetHandleSize(q.names) >= Size(q.count) * 32) {
      std::vector<std::vector<UInt8>> names;
      for (SInt16 i = 0; i < q.count; ++i) {
        const UInt8* n = reinterpret_cast<UInt8*>(*q.names) + i * 32;
        names.emplace_back(n + 1, n + 1 + std::min<UInt8>(n[0], 31));
      }
      Str255 title;
      GetIndString(title, kBrowserStrings, kViewPopUpTitle);
      MenuHandle menu = NewPopUpMenu(title, names);
      // Failing to make this menu is not an error: the browser goes without a view pop-up and
      // viewPopUp stays 0.
      if (menu != nullptr) {
        popUps.push_back(BrowserTilePopUp{menu, nullptr, UInt16(std::clamp<SInt16>(g->viewChoice, 1, q.count))});
        g->viewPopUp = SInt16(popUps.size());
      }
    }
    if (q.made && q.names != nullptr) DisposeHandle(q.names);
  }
  // The menus are disposed, but the pop-up numbers set above remain, which is why RebuildVariables
  // tests the tile as well as viewPopUp.
  if (g->tile == 0) {
    for (auto& p : popUps) DisposeMenu(p.menu);
    return kOMDone;
  }
  Handle table = NewHandle(Size(popUps.size() * sizeof(BrowserTilePopUp)));
  if (table == nullptr) {
    for (auto& p : popUps) DisposeMenu(p.menu);
    return memFullErr;
  }
  // With no pop-ups the table is an empty handle, and the tile is still configured, with a count
  // of zero.
  if (!popUps.empty()) std::memcpy(*table, popUps.data(), popUps.size() * sizeof(BrowserTilePopUp));
  return BrowserTileConfigurePopUps(g->tile, SInt16(popUps.size()), table);
}

// Stores the choice and queues a refresh instead of rebuilding here. Choosing the current view
// again does nothing.
OMStatus ChangeView(GrazerRecord* g, SInt16 item) {
  if (item < 1 || item > kViewChoices) return kOMNotHandled;
  if (item == g->viewChoice) return kOMDone;
  g->viewChoice = item;
  QueueRefresh(g, g->self);
  if (!g->floating && g->tile != 0) InvalBrowserTileList(g->tile);
  return kOMDone;
}

void RefreshRoleMarkers(GrazerRecord* g, bool immediate) {
  VarUsage usage = g->source != 0 ? ReturnVarUsage(g->source) : nullptr;
  const bool hasUsage = usage != nullptr && UsageCount(usage) > 0;
  bool markersChanged = false;
  if (hasUsage) {
    BrowseRoleMarkersMessage q{};
    q.header.target = g->source;
    q.header.code = kBrowseRoleMarkers;
    if (OMSendMessage(&q.header) == kOMDone && q.markers != nullptr && q.count >= 0 &&
        GetHandleSize(q.markers) >= Size(q.count) * Size(sizeof(BrowseRoleMarker))) {
      const auto* m = reinterpret_cast<const BrowseRoleMarker*>(*q.markers);
      // Copied out because the handle may be disposed below, while g->markers must last until
      // DrawItem uses it.
      std::vector<BrowseRoleMarker> fresh(m, m + q.count);
      for (const auto& a : fresh) {
        // Notes only a different character for a role known before. A role new to the list needs
        // no notice here, as items that take it up change role and are redrawn for that reason.
        for (const auto& b : g->markers) markersChanged = markersChanged || (a.role == b.role && a.marker != b.marker);
      }
      g->markers = fresh;
    }
    if (q.made && q.markers != nullptr) DisposeHandle(q.markers);
  }
  std::vector<UInt32> redraw;
  for (size_t i = 0; i < g->items.size(); ++i) {
    GrazerItem& it = g->items[i];
    if (it.kind != kGrazerItemVariable) continue;
    const SInt16 at = hasUsage ? LocateVarInUsage(it.variable, usage) : 0;
    bool changed = false;
    if (at > 0) {
      VarUsageEntry e{};
      GetUsageEntry(usage, at, &e);
      // The appearance in the usage overrides the variable's own: this flag makes DrawItem show
      // the nominal icon.
      const UInt8 flag = e.appearance == kAppearanceNominal ? 1 : 0;
      if (it.role == e.role && it.flagged == flag) {
        changed = markersChanged;
      } else {
        it.role = e.role;
        it.flagged = flag;
        changed = true;
      }
    } else if (it.role != 0) {
      it.role = 0;
      changed = true;
    }
    if (changed) redraw.push_back(UInt32(i + 1));
  }
  if (!hasUsage) g->markers.clear();
  RedrawItems(g, redraw, immediate);
}

// The name is fetched afresh on each call, not stored in the item. A reference outside 1 to the
// item count gives an empty string.
void ItemText(GrazerRecord* g, UInt32 reference, StringPtr text) {
  text[0] = 0;
  if (reference < 1 || reference > g->items.size()) return;
  const GrazerItem& it = g->items[reference - 1];
  if (it.kind == kGrazerItemVariable) GetVariableName(it.variable, text);
  if (it.kind == kGrazerItemLevel) ReturnLevelName(it.variable, kBrowseIncludedRows, it.level, text);
}

void DrawItem(GrazerRecord* g, UInt32 reference, const Rect& rect) {
  if (reference < 1 || reference > g->items.size()) return;
  const GrazerItem it = g->items[reference - 1];
  Str255 text;
  ItemText(g, reference, text);
  if (it.kind != kGrazerItemVariable) {
    DrawFittedText(text, &rect, 0);
    return;
  }
  // In a 200-wide line from 0, with a marker 12 wide, the icon takes 184 to 200, the marker 172 to
  // 184 and the name the rest. Right to left, the icon takes 0 to 16, the marker 16 to 28, and the
  // name starts at 28.
  const bool rightToLeft = OnScreenJustification(kJustLeft) == kJustRight;
  Rect name = rect;
  if (ItsAClump(it.variable)) name.left = SInt16(name.left + kClumpIndent);
  Rect icon = rect;
  if (rightToLeft) {
    icon.right = SInt16(icon.left + kIconSize);
    name.left = SInt16(name.left + kIconSize);
  } else {
    icon.left = SInt16(icon.right - kIconSize);
    name.right = SInt16(name.right - kIconSize);
  }
  if (it.role != 0) {
    FontInfo info;
    GetFontInfo(&info);
    const SInt16 width = SInt16(info.widMax + 2);
    Rect marker = name;
    if (rightToLeft) {
      marker.right = SInt16(marker.left + width);
      name.left = marker.right;
    } else {
      marker.left = SInt16(marker.right - width);
      name.right = marker.left;
    }
    Str255 mark;
    GetIndString(mark, kMarkerStrings, 1);
    if (mark[0] == 0) mark[0] = 1;
    // Set before the loop, so that a marker supplied for the conflict role replaces the
    // exclamation mark.
    if (it.role == kGrazerConflictRole) mark[1] = '!';
    for (const auto& m : g->markers) {
      if (SInt16(m.role) == it.role) mark[1] = m.marker;
    }
    DrawFittedText(mark, &marker, 1);
  }
  DrawFittedText(text, &name, 0);
  // Compacts and clumps are tested before the flag and appearance, and share the continuous and
  // nominal icons. Kind 0 draws no icon, though its space stays reserved beside the name.
  SInt16 kind = 0;
  if (ItsACompact(it.variable)) {
    kind = 4;
  } else if (ItsAClump(it.variable)) {
    kind = 5;
  } else if (it.flagged) {
    kind = 3;
  } else {
    switch (GetVariableAppearance(it.variable)) {
      case kAppearanceContinuous: kind = 2; break;
      case kAppearanceNominal: kind = 3; break;
      case kAppearanceNotAnalysed: kind = 1; break;
      default: kind = 0; break;
    }
  }
  // Centres the icon in the line's height: for a line from 10 to 30 the middle is 20, so the icon
  // runs from 12 to 28.
  icon.top = SInt16((rect.top + rect.bottom) / 2 - kIconSize / 2);
  icon.bottom = SInt16(icon.top + kIconSize);
  const SInt16 family = kind == 1 ? kIconNotAnalysed : (kind == 2 || kind == 4) ? kIconContinuous
                                                      : (kind == 3 || kind == 5) ? kIconNominal : 0;
  if (family != 0) DrawSmallIcon(family, &icon);
}

}  // namespace nbbrowse
