/*
** Column naming: the check a column name passes before a column takes it
** (message 1878 of the data set, the column-name editor, pasting), the
** default names of new columns and making a name unique.
**
** Uniqueness ignores case and diacritics, as formulas find columns by
** name that way; a name equal to another column's in letter case only
** would make a formula's reference ambiguous.
*/
#include <cstring>

#include "data_set.h"
#include "datasheet_naming.h"
#include "formula_tokenizer.h"
#include "layer_hooks.h"
#include "message_texts.h"
#include "pascal_strings.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "platform/intl/compare.h"
#include "variables.h"

namespace {

constexpr SInt16 kStopAlert = 600, kCautionAlert = 608;
constexpr SInt16 kNameTexts = 1007;
constexpr SInt16 kEmptyItem = 1, kTooLongItem = 2, kInUseItem = 3, kColonItem = 6, kLeadingNumberItem = 9,
                 kNotANameItem = 10;
constexpr SInt16 kWindowTexts = 1001;
constexpr SInt16 kDefaultNameItem = 2, kNumberedNameItem = 13;

const ObjectID* Ids(Handle h) { return reinterpret_cast<const ObjectID*>(*h); }

void ShowText(SInt16 item, ConstStr255Param parameter) {
  Str255 text;
  GetIndString(text, kNameTexts, item);
  const unsigned char empty[1] = {0};
  ParamText(text, parameter != nullptr ? parameter : empty, empty, empty);
}

SInt16 Refuse(SInt16 code, SInt16 item, ConstStr255Param name, bool showAlerts) {
  if (showAlerts) {
    ShowText(item, name);
    (void)nbhooks::StopAlert(kStopAlert);
  }
  return code;
}

/* A caution that lets the user keep a doubtful name: button 1 keeps it. */
void AskToKeep(SInt16 item, ConstStr255Param name, bool showAlerts, bool* refuse) {
  if (!showAlerts) return;
  ShowText(item, name);
  *refuse = nbhooks::CautionAlert(kCautionAlert) != 1;
}

bool IsNumberToken(TokenType t) {
  return t == tokenNumeric || t == tokenAltNum || t == tokenRealNum || t == tokenAltReal;
}

/* What the formula tokenizer makes of the name. */
SInt16 CheckTokens(ConstStr255Param name, bool showAlerts) {
  TokenBlock list{};
  if (TokenizeFormulaText(&list, name + 1, name[0]) != noErr) {
    return Refuse(kNameNotAName, kNotANameItem, name, showAlerts);
  }
  const auto* tokens = reinterpret_cast<const FormulaToken*>(list.tokenList);
  SInt16 result = kNameAcceptable;
  bool refuse = true, colonSeen = false;
  for (SInt32 i = 0; i < list.tokenCount; ++i) {
    const TokenType t = tokens[i].theToken;
    if (t == tokenLeftLit || t == tokenRightLit) {
      result = Refuse(kNameNotAName, kNotANameItem, name, showAlerts);
    } else if (i == 0 && IsNumberToken(t)) {
      AskToKeep(kLeadingNumberItem, name, showAlerts, &refuse);
      if (refuse) result = kNameLeadingNumber;
    } else if (t == tokenColon) {
      if (colonSeen) {
        refuse = false;
        continue;
      }
      colonSeen = true;
      AskToKeep(kColonItem, name, showAlerts, &refuse);
      if (refuse) result = kNameColonRefused;
    }
  }
  FreeFormulaTokens(&list);
  return result;
}

void Numbered(SInt16 item, ConstStr255Param base, SInt32 n, StringPtr out) {
  Str255 number;
  NumToString(n, number);
  GetIndString(out, kWindowTexts, item);
  if (item == kDefaultNameItem) {
    ParamTextInPlace(out, number, nullptr, nullptr, nullptr);
  } else {
    ParamTextInPlace(out, base, number, nullptr, nullptr);
  }
}

}  // namespace

extern "C" {

Boolean ColumnNameInUse(ObjectID dataSet, ObjectID variable, ConstStr255Param name) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r == nullptr) return kFalse;
  auto taken = [&](Handle list, SInt32 count) {
    for (SInt32 i = 0; list != nullptr && i < count; ++i) {
      const ObjectID other = Ids(list)[i];
      if (other == variable || other == 0) continue;
      Str255 n;
      GetVariableName(other, n);
      if (EqualString(n, name, false, false)) return true;
    }
    return false;
  };
  return taken(r->columns, r->columnCount) || taken(r->compacts, r->compactCount) ? kTrue : kFalse;
}

SInt16 DataSetCheckColumnName(ObjectID dataSet, ObjectID variable, StringPtr name, Boolean showAlerts) {
  if (ReturnDataSetPtr(dataSet) == nullptr || name == nullptr) return kNameInUse;
  TrimBlanks(name);
  if (name[0] == 0) return Refuse(kNameEmpty, kEmptyItem, name, showAlerts);
  if (name[0] > kMaxColumnNameLength) return Refuse(kNameTooLong, kTooLongItem, name, showAlerts);
  if (ColumnNameInUse(dataSet, variable, name)) return Refuse(kNameInUse, kInUseItem, name, showAlerts);
  return CheckTokens(name, showAlerts != 0);
}

void MakeUniqueColumnName(ObjectID dataSet, Boolean oneLess, StringPtr name) {
  name[0] = 0;
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r == nullptr) return;
  /* At most every column and compact can hold one of the names tried. */
  const SInt32 first = r->columnCount - (oneLess ? 1 : 0), last = first + r->columnCount + r->compactCount;
  for (SInt32 n = first; n <= last; ++n) {
    Numbered(kDefaultNameItem, nullptr, n, name);
    if (name[0] == 0) return;
    Str255 probe;
    std::memcpy(probe, name, size_t(name[0]) + 1);
    if (DataSetCheckColumnName(dataSet, 0, probe, false) == kNameAcceptable) return;
  }
}

OSErr MakeVarNameUnique(ObjectID dataSet, ObjectID variable, Boolean alwaysNumber) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r == nullptr) return noErr;
  /* The other columns and compacts hold at most that many of the numbered
     names, so one of the first that many + 1 numbers is free; a pattern that
     is missing (or does not number) would otherwise be tried for ever. */
  const SInt32 lastCounter = r->columnCount + r->compactCount + 2;
  Str255 own, candidate;
  GetVariableName(variable, own);
  SInt32 counter = 1;
  if (alwaysNumber) {
    Numbered(kNumberedNameItem, own, counter, candidate);
    if (candidate[0] == 0) return resNotFound;
  } else {
    std::memcpy(candidate, own, size_t(own[0]) + 1);
  }
  while (ColumnNameInUse(dataSet, variable, candidate)) {
    if (++counter > lastCounter) return dupFNErr;
    Numbered(kNumberedNameItem, own, counter, candidate);
    if (candidate[0] == 0) return resNotFound;
  }
  if (candidate[0] != own[0] || std::memcmp(candidate + 1, own + 1, own[0]) != 0) SetVariableName(variable, candidate);
  return noErr;
}

UInt16 NewColumnDigits(void) {
  DataSetSettings settings{};
  GetDataSetSettings(&settings);
  return settings.digits;
}

}  // extern "C"

SInt16 HookCheckColumnName(UInt32 dataSet, UInt32 variable, StringPtr name, Boolean showAlerts) {
  return DataSetCheckColumnName(dataSet, variable, name, showAlerts);
}

void HookNameNewColumn(UInt32 dataSet, UInt32 variable) {
  Str255 name;
  GetVariableName(variable, name);
  if (name[0] != 0) {
    MakeVarNameUnique(dataSet, variable, false);
    return;
  }
  MakeUniqueColumnName(dataSet, false, name);
  SetVariableName(variable, name);
}
