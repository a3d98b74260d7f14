/*
** The texts of a sheet's attribute cells and the menus of its five editable
** attribute rows. Statistics come from the included-rows summary a column
** keeps (its univariates cache), so drawing them costs one pass over the
** column only when its values changed since the last draw.
**
** Where an attribute does not apply (a flavour of a text column, the mean
** of a nominal column, every statistic of a column that is not analysed)
** the cell shows the missing-value text, as a value cell would.
*/
#include <cstring>

#include "datasheet_naming.h"
#include "data_column.h"
#include "data_types.h"
#include "datasheet_attributes.h"
#include "finger.h"
#include "foundation/finger_values.h"
#include "app_shell.h"
#include "foundation/missing_values.h"
#include "platform/numerics/numtext.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"
#include "variables.h"

namespace {

constexpr SInt16 kTypeNames = 1000;
constexpr SInt32 kUnfittedWidth = 1000;

// Pairs a menu item with a data type. The table below is scanned in both directions, so each item
// and each type may stand in it once only.
struct TypeItem {
  SInt16 item;
  UInt32 type;
};
// Item 10 has no entry, so TypeMenuItemToType(10) gives kNoneType, which ApplyType takes as no
// change.
constexpr TypeItem kTypeItems[] = {
    {1, kShortType}, {2, kLongType},    {3, kExtendedType}, {4, kEnumType},   {5, kTextType},      {6, kCurrencyType},
    {7, kDateType},  {8, kSingleType},  {9, kDoubleType},   {11, kLongDateType},
};

// ApplyToVariable accepts a digits choice for these same four types. If the two lists differ, the
// menu offers a choice that is then silently ignored.
bool KeepsOwnDigits(UInt32 type) {
  return type == kExtendedType || type == kCurrencyType || type == kSingleType || type == kDoubleType;
}

bool FloatingFlavors(UInt32 type) { return type == kExtendedType || type == kSingleType || type == kDoubleType; }

void Missing(StringPtr text) { GetMissingValueText(text, AlternateMissingTextInUse()); }

// Items count from 1. A menu that cannot be loaded, or an item outside it, shows the missing-value
// text instead of an empty cell.
void MenuItemText(SInt16 menuID, SInt16 item, StringPtr text) {
  text[0] = 0;
  MenuHandle menu = GetMenu(menuID);
  if (menu == nullptr || item < 1 || item > CountMItems(menu)) {
    Missing(text);
    return;
  }
  GetMenuItemText(menu, item, text);
}

void DecimalText(SInt32 value, StringPtr text) { NumToString(value, text); }

// Floating types take the name from the menu, where flavor 0 is item 1. Currency and dates ask
// their type handler, and other types have no flavour to name.
void FlavorText(ObjectID variable, UInt32 type, UInt8 flavor, UInt16 digits, StringPtr text) {
  if (FloatingFlavors(type)) {
    MenuItemText(kNumberFlavorMenu, SInt16(flavor + 1), text);
    return;
  }
  DataTypeHandler handler = nullptr;
  if (type == kCurrencyType) handler = CurrencyTypeHandler;
  if (type == kDateType || type == kLongDateType) handler = DateTypeHandler;
  if (handler == nullptr) {
    Missing(text);
    return;
  }
  // The handler is asked for a name only, so the finger carries type, flavour, digits and owner
  // but no value.
  Finger f{};
  f.type = type;
  f.flavor = flavor;
  f.digits = SInt16(digits);
  f.owner = variable;
  text[0] = 0;
  if (handler(kTypeHandlerFlavorName, &f, text) != kTypeHandlerDone) Missing(text);
}

/* The minimum or maximum in the variable's own type, formatted as a value
   of the column is. */
void ExtremeText(ObjectID variable, const UnivariateBlock& b, bool maximum, SInt16 digits, StringPtr text) {
  // minMax holds the minimum and then the maximum, packed at the width of the column's type. The
  // maximum therefore starts at byte 1 for a category, 2 for a short, 4 for a long and 8 for a
  // double.
  const UInt32 type = GetVariableDataType(variable);
  const UInt8* field = b.minMax;
  if (type == kTextType) {
    // For a text column the extremes are 16-bit level numbers starting at 1, so the cell shows the
    // level's name and a number below 1 means there is none.
    SInt16 level;
    std::memcpy(&level, field + (maximum ? 2 : 0), sizeof level);
    if (level < 1 || level == kMissingInt) {
      Missing(text);
      return;
    }
    ReturnLevelName(variable, 1, level, text);
    return;
  }
  Finger f;
  ClearFinger(&f);
  FingerMimic(&f, variable);
  // Set after FingerMimic, so that the caller's digits stand whatever the column supplied.
  f.digits = digits;
  switch (type) {
    case kShortType: std::memcpy(f.value, field + (maximum ? 2 : 0), 2); break;
    case kLongType:
    case kDateType:
    case kSingleType: std::memcpy(f.value, field + (maximum ? 4 : 0), 4); break;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kLongDateType: std::memcpy(f.value, field + (maximum ? 8 : 0), 8); break;
    case kEnumType: f.value[kLevelByte] = field[maximum ? 1 : 0]; break;
    default:
      Missing(text);
      return;
  }
  MString(text, &f, digits, GetVariableWidth(variable));
  DisposeFinger(&f);
}

void StatisticText(ObjectID variable, SInt32 row, UInt32 format, SInt16 digits, StringPtr text) {
  Handle h = GetVariablesUnivariates(variable);
  // A column without a summary, or with a block too short to hold one, shows missing rather than
  // reading past the handle's end.
  if (h == nullptr || GetHandleSize(h) < Size(sizeof(UnivariateStats))) {
    Missing(text);
    return;
  }
  UnivariateStats stats;
  // Copied out because the handle is not locked: the calls below may move memory, and a pointer
  // into the block would then go stale.
  std::memcpy(&stats, *h, sizeof stats);
  const UnivariateBlock& b = stats.included;
  if (format == kAppearanceNominal && IsMomentStatisticRow(row)) {
    Missing(text);
    return;
  }
  double value = 0;
  switch (row) {
    case kAttrCountRow: DecimalText(b.count, text); return;
    case kAttrMissingRow: DecimalText(b.missingCount, text); return;
    case kAttrMinimumRow: ExtremeText(variable, b, false, digits, text); return;
    case kAttrMaximumRow: ExtremeText(variable, b, true, digits, text); return;
    case kAttrMeanRow: value = b.mean; break;
    case kAttrStdDevRow: value = b.standardDeviation; break;
    case kAttrStdErrorRow: value = b.standardError; break;
    case kAttrVarianceRow: value = b.variance; break;
    case kAttrCoeffVarRow: value = b.coefficientOfVariation; break;
    case kAttrRangeRow: value = b.range; break;
    case kAttrSumRow: value = b.sum; break;
    case kAttrSumSquaresRow: value = b.sumOfSquares; break;
    default: Missing(text); return;
  }
  // These statistics are formatted as extended numbers whatever the column's type, so the mean of
  // the shorts 1 and 2 can show as 1.5. The minimum and maximum keep the column's own type
  // instead.
  Finger f;
  ClearFinger(&f);
  f.type = kExtendedType;
  f.digits = digits;
  f.owner = variable;
  SetValueOf<double>(&f, value);
  MString(text, &f, digits, GetVariableWidth(variable));
}

}  // namespace

bool IsAttributePopUpRow(SInt32 row) { return row >= kAttrTypeRow && row <= kAttrDigitsRow; }

// The first test relies on the row numbers from the mean to the coefficient of variation being
// contiguous; a row inserted between them becomes a moment too.
bool IsMomentStatisticRow(SInt32 row) {
  return (row >= kAttrMeanRow && row <= kAttrCoeffVarRow) || row == kAttrSumRow || row == kAttrSumSquaresRow;
}

UInt32 TypeMenuItemToType(SInt16 item) {
  for (const TypeItem& t : kTypeItems) {
    if (t.item == item) return t.type;
  }
  return kNoneType;
}

SInt16 TypeToTypeMenuItem(UInt32 type) {
  for (const TypeItem& t : kTypeItems) {
    if (t.type == type) return t.item;
  }
  // No menu item is numbered 0, so 0 stands for a type the menu does not list.
  return 0;
}

// The text is emptied first, so variable 0 or a row outside the attribute rows leaves an empty
// string, not the missing-value text.
extern "C" void FormatColumnHeaderItem(ObjectID variable, SInt32 row, StringPtr text) {
  text[0] = 0;
  if (variable == 0 || row < kAttrTypeRow || row > kAttrSumSquaresRow) return;
  VariableAttributes a{};
  qimGetVariableAttributes(variable, &a);
  const SInt16 digits = KeepsOwnDigits(a.dataType) ? SInt16(a.digits) : SInt16(NewColumnDigits());
  if (row > kAttrDigitsRow) {
    if (a.appearance == kAppearanceNotAnalysed) {
      Missing(text);
      return;
    }
    StatisticText(variable, row, a.appearance, digits, text);
    return;
  }
  switch (row) {
    case kAttrTypeRow:
      // The type code itself is the index into the string list, so the list has to follow the
      // order of the codes.
      GetIndString(text, kTypeNames, SInt16(a.dataType));
      if (text[0] == 0) Missing(text);
      return;
    case kAttrCalcStateRow: MenuItemText(kCalcStateMenu, SInt16(GetVariablesCalcState(variable) + 1), text); return;
    case kAttrFormatRow: MenuItemText(kFormatMenu, SInt16(a.appearance + 1), text); return;
    case kAttrFlavorRow: FlavorText(variable, a.dataType, a.flavor, a.digits, text); return;
    // Only the digits row gets here, the range tests above having dealt with the rest.
    default:
      if (KeepsOwnDigits(a.dataType)) {
        DecimalText(a.digits, text);
      } else {
        Missing(text);
      }
      return;
  }
}

// A menuID of 0 means the row has no menu for this column. The item is not set on every path, so
// the caller must initialise it.
void GetAttributeMenu(ObjectID variable, SInt32 row, SInt16* menuID, SInt16* item) {
  *menuID = 0;
  VariableAttributes a{};
  qimGetVariableAttributes(variable, &a);
  const UInt32 state = GetVariablesCalcState(variable);
  // The menu is shared by all columns, so an item disabled for the previous column would stay
  // disabled unless all are enabled first.
  auto enableAll = [](SInt16 id) -> MenuHandle {
    MenuHandle m = GetMenu(id);
    if (m != nullptr) {
      for (SInt16 i = 1; i <= CountMItems(m); ++i) EnableItem(m, i);
    }
    return m;
  };
  switch (row) {
    case kAttrTypeRow:
      *menuID = kTypeMenu;
      if (a.dataType != kNullType) *item = TypeToTypeMenuItem(a.dataType);
      return;
    case kAttrCalcStateRow: {
      *menuID = kCalcStateMenu;
      MenuHandle m = enableAll(kCalcStateMenu);
      /* A column cannot be made analysis-computed from the menu. */
      if (m != nullptr && state <= kCalcOnChange) DisableItem(m, 4);
      *item = SInt16(state + 1);
      return;
    }
    case kAttrFormatRow: {
      *menuID = kFormatMenu;
      MenuHandle m = enableAll(kFormatMenu);
      UInt32 format = a.appearance;
      // CheckVariable refuses a continuous format for these types, so a stored one is shown as
      // nominal. Only the local copy changes, not the column.
      if (a.dataType == kEnumType || a.dataType == kTextType) {
        if (m != nullptr) DisableItem(m, 1);
        if (format == kAppearanceContinuous) format = kAppearanceNominal;
      }
      *item = SInt16(format + 1);
      return;
    }
    case kAttrFlavorRow:
      *item = SInt16(a.flavor + 1);
      if (FloatingFlavors(a.dataType)) {
        *menuID = kNumberFlavorMenu;
      } else if (a.dataType == kDateType || a.dataType == kLongDateType) {
        *menuID = kDateFlavorMenu;
      } else if (a.dataType == kCurrencyType) {
        BuildCurrencyMenu(SInt16(a.digits));
        *menuID = kCurrencyFlavorMenu;
      }
      return;
    case kAttrDigitsRow:
      // Digits 0 is item 1, and ApplyToVariable subtracts the 1 again.
      if (KeepsOwnDigits(a.dataType)) {
        *menuID = kDigitsMenu;
        *item = SInt16(a.digits + 1);
      }
      return;
    default: return;
  }
}

// Records each row's present value. ApplyAttributeChoices takes any nonzero item as chosen, even
// an unchanged one: a present formula state left in place reopens the formula's window.
void FillAttributeMenuChoices(ObjectID variable, AttributeChoices* choices) {
  for (SInt32 i = 0; i < 5; ++i) {
    SInt16 menu = 0, item = 0;
    GetAttributeMenu(variable, kAttrTypeRow + i, &menu, &item);
    choices->rows[i].menu = UInt16(menu);
    // The flavour row sets an item even when it has no menu, so the item is cleared here to keep
    // that row from counting as chosen.
    choices->rows[i].item = UInt16(menu == 0 ? 0 : item);
  }
}
