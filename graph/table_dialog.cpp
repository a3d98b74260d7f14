/*
** The table format dialog ('DCmd' 20200) of one grid, and the handler it
** shares with the defaults dialog ('DCmd' 20202, which lacks Apply and
** Transposed).
**
** The whole edit of a grid runs in one transaction opened before the
** dialog: Apply changes the grid inside it (as often as the user likes),
** OK applies what is pending, ends it and makes it the document's
** transaction, so one Undo reverts the dialog; Cancel undoes it. OK
** without any edit disposes it, so nothing is added to the undo history.
**
** The session's steps are apart from the dialog's handler so that these
** rules hold whoever drives them. One dialog of this file runs at a time
** (they are modal), so the handler finds its session in a file variable:
** the dialog's user data is 32 bits and cannot carry its address.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis_display.h"
#include "cmdo_dialogs.h"
#include "display_objects.h"
#include "message_texts.h"
#include "graph/table_dialog_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "variables.h"
#include "view_text.h"
#include "window_class.h"
#include "window_layer.h"

namespace nbtable {

namespace {

/* The display's "Title" parameter, and the pattern that joins the dialog's
   title and the table's. */
const unsigned char kTableTitleKey[] = "\x05Title";
constexpr SInt16 kTableCellTexts = 20200, kNamedFormatTitleItem = 5;
/* Row heights are the line height times the factor: beyond this a row
   would no longer fit a drawing area. */
constexpr float kLargestFactor = 100.0f;

SpreadSheetRecord* GridOf(ObjectID grid) { return grid == 0 ? nullptr : SpreadSheetOf(OMGetObjectData(grid)); }

bool SameValues(const FormatValues& a, const FormatValues& b) {
  return a.flavour == b.flavour && a.digits == b.digits && a.alternate == b.alternate && a.factor == b.factor &&
         a.transposed == b.transposed;
}

void Invalidate(ObjectID grid) {
  if (grid != 0 && OMObjectIsReallyHere(grid)) ViewItemInvalidate(grid);
}

void UndoAndDispose(ObjectID t) {
  ObjectID redo = 0;
  OMUndoTransaction(t, &redo);
  if (redo != 0) OMDisposeObject(&redo);
  OMDisposeObject(&t);
}

void DropTransaction(ObjectID t, bool undo) {
  OMEndTransaction(t);
  if (undo) UndoAndDispose(t);
  else OMDisposeObject(&t);
}

}  // namespace

OMStatus FormatBegin(FormatSession* s, ObjectID grid) {
  *s = FormatSession{};
  s->grid = grid;
  if (grid != 0) {
    const SpreadSheetRecord* r = GridOf(grid);
    if (r == nullptr) return nilHandleErr;
    std::memcpy(s->rules, r->rules, kTableRuleCount);
    s->edited.factor = r->rowHeightFactor;
    s->edited.transposed = r->transposed;
    s->alternateInForce = r->alternateFormat;
    if (r->bodyVariable != 0) {
      VariableAttributes a{};
      qimGetVariableAttributes(r->bodyVariable, &a);
      s->flavourInForce = a.flavor;
      s->digitsInForce = SInt16(a.digits);
    } else if (Handle d = SpreadSheetClassDefaults(); d != nullptr && *d != nullptr) {
      const FormatValues v = DefaultsValues(reinterpret_cast<const UInt8*>(*d));
      s->flavourInForce = v.flavour;
      s->digitsInForce = v.digits;
    }
  }
  s->edited.flavour = s->flavourInForce;
  s->edited.digits = s->digitsInForce;
  s->edited.alternate = s->alternateInForce;
  LoadRulePresets(&s->presetCount, &s->presets, &s->presetIndex, s->rules);
  if (grid == 0) return kOMDone;
  Str255 name;
  GetIndString(name, kTableTransactionList, kFormatTransactionItem);
  const OMStatus status = OMBeginTransaction(name, &s->transaction);
  if (status != kOMDone) {
    s->transaction = 0;
    if (s->presets != nullptr) DisposeHandle(s->presets);
    s->presets = nullptr;
  }
  return status;
}

void FormatTake(FormatSession* s, const FormatValues& read, bool forced) {
  if (!forced && SameValues(read, s->edited)) return;
  s->edited = read;
  s->pending = s->changed = true;
}

bool FormatChoosePreset(FormatSession* s, SInt16 index) {
  return ChoosePreset(s->presets, s->presetCount, &s->presetIndex, index, s->rules);
}

void FormatTakeCustomRules(FormatSession* s, const UInt8 rules[kTableRuleCount]) {
  std::memcpy(s->rules, rules, kTableRuleCount);
  s->presetIndex = SInt16(s->presetCount + 1);
}

OMStatus FormatApply(FormatSession* s) {
  s->pending = false;
  s->applied = true;
  const ObjectID grid = s->grid;
  SpreadSheetRecord* r = GridOf(grid);
  if (r == nullptr) return nilHandleErr;
  const FormatValues e = s->edited;
  const bool numberChanged =
      e.flavour != s->flavourInForce || e.digits != s->digitsInForce || e.alternate != s->alternateInForce;
  if (numberChanged) {
    const NumberInfo info{UInt16(e.digits), e.flavour, e.alternate};
    const ObjectID display = r->innard.display;
    const DisplaySourceRecord source{r->innard.analysis, r->innard.analysisDisplay, r->innard.itemType,
                                     r->innard.itemNumber, r->innard.requestValue, r->innard.requestFlag, 0};
    if (display != 0) SetDisplayObjectNumberInfo(display, &info);
    if (source.analysis != 0) SendDisplayNumberInfoToAnalysis(grid, &source, &info);
    r = GridOf(grid);
    if (r == nullptr) return nilHandleErr;
  }
  const bool factorChanged = e.factor != r->rowHeightFactor;
  const bool transposeChanged = e.transposed != r->transposed;
  if (!factorChanged && !transposeChanged && !numberChanged &&
      std::memcmp(s->rules, r->rules, kTableRuleCount) == 0)
    return kOMDone;
  const OMStatus status = OMImChanging(grid, kChangeSavedOnly);
  if (status != kOMDone) return status;
  ViewItemInvalidate(grid);
  Handle data = OMGetObjectData(grid);
  r = SpreadSheetOf(data);
  if (r == nullptr) return nilHandleErr;
  if (transposeChanged) {
    /* The next layout measures afresh in the new direction. */
    r->transposed = e.transposed;
    if (r->columnSizes != nullptr) DisposeHandle(r->columnSizes);
    if (r->rowSizes != nullptr) DisposeHandle(r->rowSizes);
    r->columnSizes = r->rowSizes = nullptr;
  }
  r->alternateFormat = e.alternate;
  r->rowHeightFactor = e.factor;
  s->flavourInForce = e.flavour;
  s->digitsInForce = e.digits;
  s->alternateInForce = e.alternate;
  std::memcpy(r->rules, s->rules, kTableRuleCount);
  const ObjectID owner = r->innard.display;
  SpreadSheetLayout(grid, data, factorChanged ? 1 : 0);
  ViewItemRecomputeAndInval(grid);
  if ((factorChanged || transposeChanged) && owner != 0) OMSendSimpleMsg(owner, kDisplayPlaceNotes);
  return kOMDone;
}

OMStatus FormatFinish(FormatSession* s, bool ok, UInt8* result, UInt8* cancelled) {
  *result = 0;
  *cancelled = 0;
  if (s->presets != nullptr) DisposeHandle(s->presets);
  s->presets = nullptr;
  ObjectID t = s->transaction;
  s->transaction = 0;
  if (!ok) {
    if (t == 0) return kOMDone;
    *cancelled = 1;
    if (s->applied) Invalidate(s->grid);
    DropTransaction(t, s->changed);
    if (s->applied) Invalidate(s->grid);
    return kOMDone;
  }
  if (!s->changed) {
    if (t != 0) DropTransaction(t, false);
    return kOMDone;
  }
  if (s->pending) FormatApply(s);
  Invalidate(s->grid);
  if (t != 0) {
    OMStatus status = OMEndTransaction(t);
    if (status == kOMDone) status = SetDocumentsTransaction(OMGetObjectDocument(s->grid), t);
    if (status != kOMDone) {
      UndoAndDispose(t);
      return status;
    }
  }
  *result = 1;
  return kOMDone;
}

namespace {

/* ---- The dialogs' items ---- */

/* What a pop-up showed when the dialog was filled: while it still shows
   that item it reads as the value it was filled with, so a value the menu
   has no item for is kept rather than read as the first item. */
struct PopUpBaseline {
  SInt16 item = -1;
  SInt16 value = 0;
};

struct DialogRun {
  FormatSession* format = nullptr;     /* the format dialog */
  DefaultsSession* defaults = nullptr; /* the defaults dialog */
  PopUpBaseline flavour, digits;
};

DialogRun* gRun = nullptr;

MenuHandle ItemMenu(CmdoDialogState state, SInt16 item) {
  if (state == nullptr || *state == nullptr || item < 1 || size_t(item) > (*state)->items.size()) return nullptr;
  return (*state)->items[size_t(item - 1)].menu;
}

void FillMenu(ObjectID dialog, CmdoDialogState state, SInt16 item, SInt16 menuID) {
  MenuHandle menu = ItemMenu(state, item);
  MenuHandle source = GetMenu(menuID);
  if (menu == nullptr || source == nullptr || CountMItems(menu) > 0) return;
  CopyMenu(source, menu);
  (void)DlgSetItemMenu(dialog, item, menu);
}

PopUpBaseline ShowPopUp(ObjectID dialog, CmdoDialogState state, SInt16 item, SInt16 value) {
  (void)DlgSetPopUp(dialog, item, SInt16(value + 1));
  return PopUpBaseline{DlgGetPopUp(state, item), value};
}

SInt16 PopUpValue(CmdoDialogState state, SInt16 item, const PopUpBaseline& baseline, bool digits) {
  const SInt16 shown = DlgGetPopUp(state, item);
  if (shown < 1 || shown == baseline.item) return baseline.value;
  if (!digits) return SInt16(shown - 1);
  MenuHandle menu = ItemMenu(state, item);
  if (menu == nullptr || shown > CountMItems(menu)) return baseline.value;
  Str255 text;
  GetMenuItemText(menu, shown, text);
  SInt32 n = 0;
  StringToNum(text, &n);
  return SInt16(n);
}

FormatValues ReadItems(ObjectID dialog, CmdoDialogState state, const DialogRun& run, const FormatValues& previous) {
  FormatValues v = previous;
  v.flavour = UInt8(PopUpValue(state, kFlavourItem, run.flavour, false));
  v.digits = PopUpValue(state, kDigitsItem, run.digits, true);
  v.alternate = DlgGetCheckBox(state, kAlternateItem);
  /* A factor that is no positive number keeps the previous one. */
  float factor = 0;
  if (GetUserEnteredReal(dialog, kFactorItem, &factor) && std::isfinite(factor) && factor > 0 &&
      factor <= kLargestFactor)
    v.factor = factor;
  if (run.format != nullptr) v.transposed = DlgGetCheckBox(state, kTransposedItem);
  return v;
}

SInt16 ShownPreset(SInt16 count, SInt16 index) { return index >= 1 && index <= count ? index : SInt16(count + 1); }

void Fill(ObjectID dialog, CmdoDialogState state, DialogRun& run, const FormatValues& v, SInt16 presetCount,
          SInt16 presetIndex) {
  FillMenu(dialog, state, kFlavourItem, kFlavourMenu);
  FillMenu(dialog, state, kDigitsItem, kDigitsMenu);
  run.digits = ShowPopUp(dialog, state, kDigitsItem, v.digits);
  run.flavour = ShowPopUp(dialog, state, kFlavourItem, v.flavour);
  DlgSetCheckBox(dialog, kAlternateItem, v.alternate);
  SetUserEnteredReal(dialog, kFactorItem, v.factor);
  if (run.format != nullptr) DlgSetCheckBox(dialog, kTransposedItem, v.transposed);
  (void)DlgSetPopUp(dialog, kPresetsItem, ShownPreset(presetCount, presetIndex));
  DlgSelectEditText(dialog, kFactorItem);
}

void Read(ObjectID dialog, CmdoDialogState state, DialogRun& run, bool forced) {
  if (run.defaults != nullptr) {
    DefaultsTake(run.defaults, ReadItems(dialog, state, run, DefaultsValues(run.defaults->defaults)));
    return;
  }
  FormatSession& s = *run.format;
  FormatTake(&s, ReadItems(dialog, state, run, s.edited), forced);
  if (s.pending && s.grid != 0) SetCmdoItemEnabled(dialog, kApplyItem);
  else SetCmdoItemDisabled(dialog, kApplyItem);
}

/* Pop-up 5: a preset, or the custom rules dialog at its last entry. */
void PresetChosen(ObjectID dialog, CmdoDialogState state, DialogRun& run) {
  const SInt16 count = run.format != nullptr ? run.format->presetCount : run.defaults->presetCount;
  SInt16& index = run.format != nullptr ? run.format->presetIndex : run.defaults->presetIndex;
  UInt8* rules = run.format != nullptr ? run.format->rules : run.defaults->defaults + kDefaultsRules;
  const SInt16 shown = ShownPreset(count, index);
  const SInt16 chosen = DlgGetPopUp(state, kPresetsItem);
  bool taken = false;
  if (chosen == count + 1) {
    WindowPtr window = GetWindowPtrFromId(dialog);
    if (window != nullptr) WLHideWindow(window);
    UInt8 edited[kTableRuleCount];
    std::memcpy(edited, rules, kTableRuleCount);
    if (CustomRulesDialog(edited)) {
      std::memcpy(rules, edited, kTableRuleCount);
      index = SInt16(count + 1);
      taken = true;
    }
    if (window != nullptr) WLShowWindow(window);
  } else if (chosen >= 1 && chosen <= count) {
    taken = run.format != nullptr ? FormatChoosePreset(run.format, chosen) : DefaultsChoosePreset(run.defaults, chosen);
  }
  if (taken) {
    Read(dialog, state, run, true);
  } else {
    (void)DlgSetPopUp(dialog, kPresetsItem, shown);
  }
}

/* With several tables selected the dialog comes once for each: its title
   names the table it formats, by the title its view shows. */
void NameTheTable(ObjectID dialog, ObjectID grid) {
  const ObjectID display = grid == 0 ? 0 : GetDisplayObjectInnardBelongsto(grid);
  WindowPtr window = GetWindowPtrFromId(dialog);
  if (display == 0 || window == nullptr) return;
  UInt32 size = 0;
  if (ParameterFindIthValue(display, kTableTitleKey, 1, &size, nullptr) != kOMDone || size < 2 || size > 256) return;
  UInt8 value[256];
  UInt32 got = size;
  if (ParameterFindIthValue(display, kTableTitleKey, 1, &got, value) != kOMDone || got != size) return;
  Str255 name;
  name[0] = UInt8(std::min<UInt32>(value[0], size - 1));
  std::memcpy(name + 1, value + 1, name[0]);
  if (name[0] == 0) return;
  Str255 own, title;
  GetWTitle(window, own);
  GetIndString(title, kTableCellTexts, kNamedFormatTitleItem);
  if (title[0] == 0) return;
  ParamTextInPlace(title, own, name, nullptr, nullptr);
  SetWTitle(window, title);
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  DialogRun* run = gRun;
  const SInt16 needed = run != nullptr && run->format != nullptr ? kTransposedItem : kDigitsItem;
  if (run == nullptr || state == nullptr || (*state)->itemCount < needed) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt:
      if (run->format != nullptr) {
        NameTheTable(dialog, run->format->grid);
        Fill(dialog, state, *run, run->format->edited, run->format->presetCount, run->format->presetIndex);
      } else {
        Fill(dialog, state, *run, DefaultsValues(run->defaults->defaults), run->defaults->presetCount,
             run->defaults->presetIndex);
      }
      Read(dialog, state, *run, false);
      return 1;
    case kCmdoItemHit:
      if (item == kPresetsItem) PresetChosen(dialog, state, *run);
      else Read(dialog, state, *run, false);
      return 1;
    case kCmdoButtonHit:
      if (item == kApplyItem && run->format != nullptr) {
        Read(dialog, state, *run, false);
        if (run->format->pending && run->format->grid != 0) FormatApply(run->format);
        Read(dialog, state, *run, false);
        return 1;
      }
      /* The field's last word counts even when no item hit followed it. */
      if (item == kOKItem) Read(dialog, state, *run, false);
      return item == kOKItem || item == kCancelItem ? 0 : 1;
    default: return 1;
  }
}

/* Builds and runs the dialog of `run` until OK or Cancel, then disposes
   it: whether OK ended it. */
bool RunDialog(ObjectID dialog, SInt16 number, DialogRun& run, OMStatus* status) {
  DialogRun* outer = gRun;
  gRun = &run;
  SInt16 ending = 0;
  *status = GetNewCmdoDialog(dialog, number, Handler, 0);
  while (*status == kOMDone && ending != kOKItem && ending != kCancelItem) {
    *status = DoModalCmdoDialog(dialog, &ending);
    if (ending == 0) ending = kCancelItem;
  }
  gRun = outer;
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
  return *status == kOMDone && ending == kOKItem;
}

}  // namespace

}  // namespace nbtable

extern "C" {

UInt8 TableFormatDialog(ObjectID grid, Handle data, UInt8* cancelled) {
  UInt8 ignored = 0;
  if (cancelled == nullptr) cancelled = &ignored;
  *cancelled = 0;
  if (grid != 0 && (data == nullptr || OMGetObjectData(grid) != data || SpreadSheetOf(data) == nullptr)) return 0;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  nbtable::FormatSession session;
  if (nbtable::FormatBegin(&session, grid) != kOMDone) {
    OMDisposeObject(&dialog);
    return 0;
  }
  nbtable::DialogRun run;
  run.format = &session;
  OMStatus status = kOMDone;
  const bool ok = nbtable::RunDialog(dialog, nbtable::kFormatDialog, run, &status);
  UInt8 result = 0;
  nbtable::FormatFinish(&session, ok, &result, cancelled);
  return result;
}

OMStatus TableDefaultsDialog(ClassID classID, Handle defaults) {
  (void)classID;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return memFullErr;
  nbtable::DefaultsSession session;
  nbtable::DefaultsBegin(&session, defaults);
  nbtable::DialogRun run;
  run.defaults = &session;
  OMStatus status = kOMDone;
  const bool ok = nbtable::RunDialog(dialog, nbtable::kDefaultsDialog, run, &status);
  const OMStatus finished = nbtable::DefaultsFinish(&session, defaults, ok);
  return status != kOMDone ? status : finished;
}

}  // extern "C"
