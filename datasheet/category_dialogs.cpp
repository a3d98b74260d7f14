/*
** Checks of a category's level texts and the alerts of category errors.
** A level text must be a name the formula reader sees as one word: not
** empty, not a missing-value symbol, not another level's text, and not a
** quoted text; one that starts with a number is only questioned.
*/
#include <string>

#include "data_types.h"
#include "datasheet_editing.h"
#include "formula_tokenizer.h"
#include "layer_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"
#include "variables.h"

namespace {

constexpr SInt16 kCompactComplaints = 1011;
constexpr SInt16 kStopAlert = 600, kCautionAlert = 608;

bool Same(ConstStr255Param a, ConstStr255Param b) {
  return a[0] == b[0] && std::string(reinterpret_cast<const char*>(a + 1), a[0]) ==
                             std::string(reinterpret_cast<const char*>(b + 1), b[0]);
}

/* The item of STR# 1011 each code shows. */
SInt16 TextItem(SInt16 code) {
  switch (code) {
    case 7: return 8;
    case 8: return 9;
    case 9: return 24;
    case 10: return 29;
    default: return code >= 1 && code <= 11 ? code : 1;
  }
}

}  // namespace

extern "C" SInt16 LevelTextError(ConstStr255Param text, SInt32 level, ObjectID category) {
  if (text == nullptr || text[0] == 0) return kLevelEmpty;
  Str255 missing;
  for (Boolean alternate : {kFalse, kTrue}) {
    GetMissingValueText(missing, alternate);
    if (missing[0] > 0 && Same(text, missing)) return kLevelIsMissingSymbol;
  }
  const SInt32 levels = category == 0 ? 0 : GetVariableRowCount(category);
  for (SInt32 row = 1; row <= levels; ++row) {
    if (row == level) continue;
    Str255 other;
    if (GetValueAsText(category, row, other) == noErr && Same(text, other)) return kLevelDuplicate;
  }
  TokenBlock list{};
  if (TokenizeFormulaText(&list, text + 1, text[0]) != noErr) {
    FreeFormulaTokens(&list);
    return kLevelNotAName;
  }
  const auto* tokens = reinterpret_cast<const FormulaToken*>(list.tokenList);
  SInt16 result = kLevelOk;
  for (SInt32 i = 0; i < list.tokenCount && result == kLevelOk; ++i) {
    const TokenType t = tokens[i].theToken;
    if (t == tokenLeftLit || t == tokenRightLit) {
      result = kLevelNotAName;
    } else if (i == 0 && (t == tokenNumeric || t == tokenAltNum || t == tokenRealNum || t == tokenAltReal)) {
      result = kLevelStartsWithNumber;
    }
  }
  FreeFormulaTokens(&list);
  return result;
}

extern "C" Boolean ShowCategoryError(SInt16 code) {
  if (code == kLevelOk) return kFalse;
  Str255 text;
  GetIndString(text, kCompactComplaints, TextItem(code));
  const unsigned char empty[1] = {0};
  ParamText(text, empty, empty, empty);
  const bool caution = code == kLevelTooMany || code == kLevelStartsWithNumber || code == kLevelNotAName;
  if (caution) {
    (void)nbhooks::CautionAlert(kCautionAlert);
    return kFalse;
  }
  (void)nbhooks::StopAlert(kStopAlert);
  return kTrue;
}
