/*
** Naming a new compact and giving its level sets (RunLevelOrderDialog),
** asked by the Make Compact command of the data layer through the dialog
** hooks. The listed variables are checked first (at least two, one data
** type, the later ones plain, one depth, and compacts of the same levels);
** a refusal is shown in stop alert 600 and answered with its status.
**
** 'DCmd' 1016 asks for the compact's name (a unique default name to begin
** with); OK gives one new depth whose category has one level per listed
** variable, named after it, made in the variables' document. Its item 3
** opens the detailed dialog ('DCmd' 1017), where the level sets are chosen
** among the document's categories (made or edited there with the data
** sheet's category editor); each dialog can lead back to the other until
** one of them is confirmed or cancelled.
**
** The detailed dialog runs modally, one at a time, so its handler finds
** what it works on in this file's state while the run lasts. A category
** chosen as a level set stays listed among the categories but cannot be
** selected there, so that it is never chosen twice.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "cmdo_dialogs.h"
#include "data_access.h"
#include "data_column.h"
#include "datasheet_editing.h"
#include "list_control.h"
#include "message_texts.h"
#include "modifier_keys.h"
#include "om_classes.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/windows/windows.h"
#include "platform/numerics/numtext.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "program_dialogs.h"
#include "ui/own_dialogs.h"
#include "variables.h"
#include "window_class.h"

namespace {

constexpr OSErr kUserCancelled = 5;
constexpr OSErr kTooFewMembers = 700, kMixedTypes = 701, kNotPlain = 702, kMixedDepths = 703,
                kMixedLevels = 704;
constexpr OSErr kTooManyLevels = 104;
constexpr SInt32 kMaxLevels = 255;

constexpr SInt16 kSimpleDialog = 1016, kDetailedDialog = 1017;
constexpr SInt16 kOK = 1, kDetailed = 3, kNameItem = 4;
/* The detailed dialog's items; its item 3 leads back to the simple one. */
constexpr SInt16 kSimple = 3, kAddSet = 6, kRemoveSet = 7, kNewCategory = 8, kEditCategory = 9,
                 kCategoriesList = 10, kLevelSetsList = 11, kProductItem = 13, kMembersItem = 15;

constexpr SInt16 kCompactTexts = 1011;
constexpr SInt16 kOtherFailureItem = 13;
constexpr SInt16 kNameTexts = 602, kMadeCategoryNameItem = 4;

ObjectID IdAt(Handle h, SInt32 i) {
  ObjectID id;
  std::memcpy(&id, *h + Size(i) * Size(sizeof id), sizeof id);
  return id;
}

OSErr CheckMembers(SInt32 count, Handle variables) {
  if (count < 2 || variables == nullptr || GetHandleSize(variables) < Size(count) * Size(sizeof(ObjectID))) {
    return kTooFewMembers;
  }
  const ObjectID first = IdAt(variables, 0);
  const UInt32 type = GetVariableDataType(first);
  const SInt16 depth = ItsACompact(first) ? GetVariablesDepth(first) : 0;
  for (SInt32 i = 1; i < count; ++i) {
    const ObjectID v = IdAt(variables, i);
    if (GetVariableDataType(v) != type) return kMixedTypes;
    if (GetVariableAppearance(v) != 0) return kNotPlain;
    if ((ItsACompact(v) ? GetVariablesDepth(v) : 0) != depth) return kMixedDepths;
    if (depth > 0 && !CompactsHaveSameLevels(first, v)) return kMixedLevels;
  }
  return noErr;
}

void ShowRefusal(OSErr status) {
  struct Text {
    OSErr status;
    SInt16 item;
  };
  static constexpr Text kTexts[] = {
      {kTooFewMembers, 17}, {kMixedTypes, 19}, {kNotPlain, 18}, {kMixedDepths, 14}, {kMixedLevels, 15},
  };
  if (status == noErr || status == kUserCancelled) return;
  for (const Text& t : kTexts) {
    if (t.status == status) {
      nbdialogs::StopAlertWithText(kCompactTexts, t.item);
      return;
    }
  }
  Str255 text, code;
  GetIndString(text, kCompactTexts, kOtherFailureItem);
  NumToString(status, code);
  ParamTextInPlace(text, code, nullptr, nullptr, nullptr);
  nbdialogs::StopAlertWithText(text);
}

/* One level per listed variable, named after it. */
OSErr CategoryOfMembers(UInt32 document, SInt32 count, Handle variables, ConstStr255Param compactName,
                        ObjectID* category) {
  *category = 0;
  if (count > kMaxLevels) return kTooManyLevels;
  Str255 name;
  GetIndString(name, kNameTexts, kMadeCategoryNameItem);
  ParamTextInPlace(name, compactName, nullptr, nullptr, nullptr);
  OSErr status = CreateCategoryVariable(document, name, SInt16(count), category);
  for (SInt32 i = 0; status == noErr && i < count; ++i) {
    Str255 level;
    GetVariableName(IdAt(variables, i), level);
    status = SetCategoryValueText(*category, SInt16(i + 1), level);
  }
  if (status != noErr && *category != 0) {
    if (OMValidObjectID(*category)) OMDisposeObject(category);
    *category = 0;
  }
  return status;
}

/* ---- the detailed dialog ---- */

struct DetailedRun {
  UInt32 document = 0;
  SInt32 count = 0;
  Handle variables = nullptr;
  Str255 name = {0};
  std::vector<ObjectID> chosen;
};
DetailedRun* gDetailed = nullptr;

ListRecord* ListOf(ObjectID dialog, SInt16 item) { return GetItemListPtr(GetCmdoDialogStateHdl(dialog), item); }

void Invalidate(ObjectID dialog, SInt16 item) {
  WindowPtr window = GetWindowPtrFromId(dialog);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (window == nullptr || state == nullptr) return;
  Rect r;
  DlgGetItemRect(state, item, &r);
  GrafPtr saved;
  GetPort(&saved);
  SetPort(window);
  InvalRect(&r);
  SetPort(saved);
}

SInt16 SelectedLine(ListRecord* list) {
  return list == nullptr || GetListSelectCount(list) < 1 ? 0 : ListFirstSelected(list);
}

ObjectID SelectedCategory(ObjectID dialog) {
  const ObjectID c = ObjectID(ObjectListSelectedRefcon(ListOf(dialog, kCategoriesList)));
  return c != 0 && OMValidObjectID(c) && ItsACategoryVariable(c) ? c : 0;
}

/* The chosen level sets' lines cannot be selected among the categories. */
void MarkChosen(ObjectID dialog) {
  ListRecord* list = ListOf(dialog, kCategoriesList);
  if (list == nullptr) return;
  for (ObjectID c : gDetailed->chosen) {
    const SInt16 line = ObjectListFindLine(list, c);
    if (line == 0) continue;
    if (IsListSelected(list, line)) RemoveFromListSelection(list, line);
    SetLineState(list, line, false);
  }
  Invalidate(dialog, kCategoriesList);
}

/* The document's categories; an empty outline leaves an empty list. Until
   the first filling the list holds no outline to dispose. */
void FillCategories(ObjectID dialog, bool refill) {
  ListRecord* list = ListOf(dialog, kCategoriesList);
  if (list == nullptr) return;
  if (refill) (void)ObjectListDispose(list);
  (void)ObjectListFill(list, gDetailed->document, kTCategoryTypeVariableClass, kTrue);
  MarkChosen(dialog);
}

/* The product of the chosen categories' level counts (0 with none),
   bounded so that it cannot overflow: anything above the member count
   only has to differ from it. */
SInt32 LevelProduct() {
  if (gDetailed->chosen.empty()) return 0;
  SInt64 product = 1;
  for (ObjectID c : gDetailed->chosen) {
    product *= std::max<SInt32>(GetVariableRowCount(c), 0);
    product = std::min<SInt64>(product, SInt64(kMaxLevels) * kMaxLevels * kMaxLevels);
  }
  return SInt32(product);
}

void UpdateDetailedState(ObjectID dialog) {
  Str255 number;
  const SInt32 product = LevelProduct();
  NumToString(product, number);
  SetDynamicText(dialog, kProductItem, number);
  NumToString(gDetailed->count, number);
  SetDynamicText(dialog, kMembersItem, number);
  (void)DlgSetEnableState(dialog, kOK, product == gDetailed->count ? 1 : 0);
  (void)DlgSetEnableState(dialog, kSimple, gDetailed->chosen.empty() ? 1 : 0);
}

void AppendLevelSet(ObjectID dialog, ObjectID category) {
  ListRecord* sets = ListOf(dialog, kLevelSetsList);
  if (sets == nullptr || category == 0) return;
  if (std::find(gDetailed->chosen.begin(), gDetailed->chosen.end(), category) != gDetailed->chosen.end()) return;
  if (ValueListAppend(sets, category) != noErr || ValueListGetValue(sets, sets->lineCount) != category) return;
  gDetailed->chosen.push_back(category);
  MarkChosen(dialog);
  SetListSelection(sets, sets->lineCount);
  PositionSelection(sets, 1);
  Invalidate(dialog, kLevelSetsList);
}

void RemoveLevelSet(ObjectID dialog) {
  ListRecord* sets = ListOf(dialog, kLevelSetsList);
  const SInt16 line = SelectedLine(sets);
  if (line == 0) return;
  const ObjectID category = ObjectID(ValueListGetValue(sets, line));
  ListDeselect(sets);
  if (ValueListRemoveLine(sets, line) != noErr) return;
  gDetailed->chosen.erase(std::remove(gDetailed->chosen.begin(), gDetailed->chosen.end(), category),
                          gDetailed->chosen.end());
  ListRecord* categories = ListOf(dialog, kCategoriesList);
  const SInt16 free = ObjectListFindLine(categories, category);
  if (free != 0) SetLineState(categories, free, true);
  Invalidate(dialog, kCategoriesList);
  Invalidate(dialog, kLevelSetsList);
}

/* A new category, edited at once: made from the columns' names with
   Command held, else empty under a unique default name. One that is not
   confirmed goes again, so a cancelled New leaves no trace in the
   document. */
void NewLevelSet(ObjectID dialog) {
  Str255 compactName;
  GetUserEnteredText(dialog, kNameItem, compactName);
  ObjectID category = 0;
  if (IsCommandKeyDown()) {
    if (CategoryOfMembers(gDetailed->document, gDetailed->count, gDetailed->variables, compactName, &category) !=
        noErr) {
      category = 0;
    }
  } else {
    Str255 name;
    MakeUniqueObjectName(kTCategoryTypeVariableClass, name);
    if (CreateCategoryVariable(gDetailed->document, name, 0, &category) != noErr) category = 0;
  }
  if (category == 0) return;
  if (EditCategory(category) != kOMDone) {
    if (OMValidObjectID(category)) OMDisposeObject(&category);
    return;
  }
  AppendLevelSet(dialog, category);
  FillCategories(dialog, true);
}

void EditSelectedCategory(ObjectID dialog) {
  const ObjectID category = SelectedCategory(dialog);
  if (category == 0) return;
  (void)EditCategory(category);
  Invalidate(dialog, kCategoriesList);
  Invalidate(dialog, kLevelSetsList);
}

UInt8 DetailedHandler(SInt16 event, intptr_t item, CmdoDialogState, ObjectID dialog) {
  if (gDetailed == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt:
      if (ValueListInit(ListOf(dialog, kLevelSetsList)) != noErr) return 0;
      FillCategories(dialog, false);
      return 1;
    case kCmdoDisposing: (void)ObjectListDispose(ListOf(dialog, kCategoriesList)); return 1;
    case kCmdoItemHit:
      /* One selection between the two lists. */
      if (item == kCategoriesList && SelectedLine(ListOf(dialog, kCategoriesList)) != 0) {
        ListDeselect(ListOf(dialog, kLevelSetsList));
      } else if (item == kLevelSetsList && SelectedLine(ListOf(dialog, kLevelSetsList)) != 0) {
        ListDeselect(ListOf(dialog, kCategoriesList));
      }
      return 1;
    case kCmdoButtonHit: break;
    default: return 1;
  }
  switch (item) {
    case kAddSet: AppendLevelSet(dialog, SelectedCategory(dialog)); break;
    case kRemoveSet: RemoveLevelSet(dialog); break;
    case kNewCategory: NewLevelSet(dialog); break;
    case kEditCategory: EditSelectedCategory(dialog); break;
    case kOK:
      /* The level counts may have changed in the editor since the button
         was last enabled. */
      if (LevelProduct() != gDetailed->count) break;
      return 0;
    default: return 0;
  }
  UpdateDetailedState(dialog);
  return 1;
}

enum class Step { kSimple, kDetailed, kConfirmed, kCancelled };

Step RunSimple(StringPtr name) {
  nbdialogs::OwnedDialog dialog(kSimpleDialog, nullptr);
  if (dialog.status() != kOMDone) return Step::kCancelled;
  (void)SetUserEnteredText(dialog.id(), kNameItem, name);
  (void)DlgSelectEditText(dialog.id(), kNameItem);
  const SInt16 ending = dialog.RunModal();
  if (ending != kOK && ending != kDetailed) return Step::kCancelled;
  GetUserEnteredText(dialog.id(), kNameItem, name);
  return ending == kOK ? Step::kConfirmed : Step::kDetailed;
}

Step RunDetailed(DetailedRun& run) {
  DetailedRun* const outer = gDetailed;
  gDetailed = &run;
  Step step = Step::kCancelled;
  {
    nbdialogs::OwnedDialog dialog(kDetailedDialog, DetailedHandler);
    if (dialog.status() == kOMDone) {
      (void)SetUserEnteredText(dialog.id(), kNameItem, run.name);
      (void)DlgSelectEditText(dialog.id(), kNameItem);
      UpdateDetailedState(dialog.id());
      const SInt16 ending = dialog.RunModal();
      if (ending == kOK || ending == kSimple) {
        GetUserEnteredText(dialog.id(), kNameItem, run.name);
        step = ending == kOK ? Step::kConfirmed : Step::kSimple;
      }
    }
  }
  gDetailed = outer;
  return step;
}

OSErr ListOfIds(const std::vector<ObjectID>& ids, Handle* out) {
  Handle list = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (list == nullptr) return memFullErr;
  if (!ids.empty()) std::memcpy(*list, ids.data(), ids.size() * sizeof(ObjectID));
  *out = list;
  return noErr;
}

OSErr RunLevelOrder(UInt32 document, SInt32 count, Handle variables, StringPtr name, SInt16* depths,
                    Handle* categories) {
  OSErr status = CheckMembers(count, variables);
  if (status != noErr) return status;
  MakeUniqueObjectName(kTCompactVariableClass, name);
  DetailedRun run;
  run.document = document;
  run.count = count;
  run.variables = variables;
  for (Step step = Step::kSimple;;) {
    if (step == Step::kSimple) {
      step = RunSimple(name);
      if (step == Step::kCancelled) return kUserCancelled;
      if (step == Step::kDetailed) continue;
      ObjectID category = 0;
      status = CategoryOfMembers(document, count, variables, name, &category);
      if (status != noErr) return status;
      status = ListOfIds({category}, categories);
      if (status != noErr) {
        OMDisposeObject(&category);
        return status;
      }
      *depths = 1;
      return noErr;
    }
    std::memcpy(run.name, name, size_t(name[0]) + 1);
    step = RunDetailed(run);
    std::memcpy(name, run.name, size_t(run.name[0]) + 1);
    if (step == Step::kCancelled) return kUserCancelled;
    if (step == Step::kSimple) continue;
    status = ListOfIds(run.chosen, categories);
    if (status != noErr) return status;
    *depths = SInt16(run.chosen.size());
    return noErr;
  }
}

}  // namespace

extern "C" OSErr RunLevelOrderDialog(UInt32 document, SInt32 count, Handle variables, StringPtr name,
                                     SInt16* depths, Handle* categories) {
  if (name == nullptr || depths == nullptr || categories == nullptr) return paramErr;
  name[0] = 0;
  *depths = 0;
  *categories = nullptr;
  const OSErr status = RunLevelOrder(document, count, variables, name, depths, categories);
  ShowRefusal(status);
  return status;
}
