/*
** Naming a new compact and giving its level sets (RunLevelOrderDialog),
** asked by the Make Compact command of the data layer through the dialog
** hooks. The listed variables are checked first (at least two, one data
** type, the later ones plain, one depth, and compacts of the same levels);
** a refusal is shown in stop alert 600 and answered with its status.
**
** 'DCmd' 1016 asks for the compact's name (a unique default name to begin
** with); OK gives one new depth whose category has one level per listed
** variable, named after it, made in the variables' document. The detailed
** choice of level sets (its item 3) needs the category editor of the data
** set window and stays disabled until that exists.
*/
#include <cstring>

#include "cmdo_dialogs.h"
#include "data_access.h"
#include "data_column.h"
#include "message_texts.h"
#include "om_classes.h"
#include "platform/numerics/numtext.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "program_dialogs.h"
#include "ui/own_dialogs.h"
#include "variables.h"

namespace {

constexpr OSErr kUserCancelled = 5;
constexpr OSErr kTooFewMembers = 700, kMixedTypes = 701, kNotPlain = 702, kMixedDepths = 703,
                kMixedLevels = 704;
constexpr OSErr kTooManyLevels = 104;
constexpr SInt32 kMaxLevels = 255;

constexpr SInt16 kSimpleDialog = 1016;
constexpr SInt16 kOK = 1, kDetailed = 3, kNameItem = 4;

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

OSErr RunLevelOrder(UInt32 document, SInt32 count, Handle variables, StringPtr name, SInt16* depths,
                    Handle* categories) {
  OSErr status = CheckMembers(count, variables);
  if (status != noErr) return status;
  MakeUniqueObjectName(kTCompactVariableClass, name);
  nbdialogs::OwnedDialog dialog(kSimpleDialog, nullptr);
  if (dialog.status() != kOMDone) return OSErr(dialog.status());
  (void)SetUserEnteredText(dialog.id(), kNameItem, name);
  (void)SetCmdoItemDisabled(dialog.id(), kDetailed);
  (void)DlgSelectEditText(dialog.id(), kNameItem);
  if (dialog.RunModal() != kOK) return kUserCancelled;
  GetUserEnteredText(dialog.id(), kNameItem, name);
  ObjectID category = 0;
  status = CategoryOfMembers(document, count, variables, name, &category);
  if (status != noErr) return status;
  Handle list = NewHandle(sizeof(ObjectID));
  if (list == nullptr) {
    OMDisposeObject(&category);
    return memFullErr;
  }
  std::memcpy(*list, &category, sizeof category);
  *depths = 1;
  *categories = list;
  return noErr;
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
