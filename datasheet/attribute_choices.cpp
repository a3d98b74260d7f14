/*
** Checking, confirming and applying a choice made in an attribute row's
** pop-up (or in the New Variables dialog) to one column or to every
** selected whole column, in one window transaction named "Change
** Attributes".
**
** All or nothing: every column is checked before any is changed, and when
** applying fails part way through several columns the whole transaction is
** undone and forgotten, as it is for one column, so a refusal never leaves
** some columns changed and others not.
*/
#include <cstring>

#include "analysis.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "datasheet_attributes.h"
#include "datasheet_editing.h"
#include "datasheet_naming.h"
#include "expressions.h"
#include "finger.h"
#include "layer_hooks.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kStopAlert = 600, kCautionAlert = 608;
constexpr SInt16 kSheetComplaints = 1002, kCompactComplaints = 1011, kNameComplaints = 1007;
constexpr SInt16 kFileErrors = 202, kTransactionNames = 1006, kColumnNames = 1014;
constexpr SInt16 kFormulaColumnItem = 7;
constexpr SInt16 kChangeAttributesItem = 7;
constexpr SInt16 kLockedItem = 11, kDataToFormulaItem = 16, kFormulaToDataItem = 17, kCompactMemberItem = 27,
                 kAnalysisToDataItem = 28, kAnalysisDependsItem = 29, kAnalysisToFormulaItem = 30,
                 kFormulaDrivenItem = 31, kTypeAnalysisItem = 32, kDriverDependentsItem = 33,
                 kMixedCalcChangesItem = 43, kNominalFormatItem = 44, kTypeLosesDataItem = 45,
                 kColumnLosesDataItem = 46;
constexpr SInt16 kVariablesDependItem = 27, kCategoryFailedItem = 11, kUnexpectedItem = 22;
constexpr SInt16 memFullErrItem = 7;
constexpr OMStatus kNotOffered = 3;
constexpr UInt8 kLockMark = 1;

enum CalcChange { kAllowed, kDataToFormula, kAnalysisToFormula, kFormulaToData, kAnalysisToData, kRefused };

const AttributeChoice& ChoiceFor(const AttributeChoices& c, SInt32 row) { return c.rows[row - kAttrTypeRow]; }
bool Chosen(const AttributeChoices& c, SInt32 row) { return ChoiceFor(c, row).item != 0; }
bool FormulaState(UInt32 state) { return state == kCalcOnRequest || state == kCalcOnChange; }

/* The alert shows its text as ^0; a column's name goes into the text
   itself first, since the alert replaces its placeholders only once. */
void ShowText(SInt16 list, SInt16 item, ConstStr255Param parameter) {
  Str255 text;
  GetIndString(text, list, item);
  const unsigned char empty[1] = {0};
  if (parameter != nullptr) ParamTextInPlace(text, parameter, nullptr, nullptr, nullptr);
  ParamText(text, parameter != nullptr ? parameter : empty, empty, empty);
}

OMStatus Refuse(OMStatus code, SInt16 list, SInt16 item) {
  ShowText(list, item, nullptr);
  (void)nbhooks::StopAlert(kStopAlert);
  return code;
}

bool Ask(SInt16 item, ConstStr255Param name) {
  ShowText(kSheetComplaints, item, name);
  return nbhooks::CautionAlert(kCautionAlert) == 1;
}

bool Locked(ObjectID dataSet) {
  DSWordMessage m{};
  m.header.target = dataSet;
  m.header.code = kDSIsMarked;
  return OMSendMessage(&m.header) == kOMDone && m.word == kLockMark;
}

struct Dependents {
  UInt8 analysis = 0, variables = 0, compact = 0;
};

Dependents DependentsOf(ObjectID variable) {
  Dependents d;
  if (GetVariableDependentKinds(variable, &d.analysis, &d.variables, &d.compact) != noErr) d = Dependents{};
  return d;
}

OMStatus TypeRefusal(OMStatus code) {
  switch (code) {
    case kAttrAnalysisDepends: return Refuse(code, kSheetComplaints, kTypeAnalysisItem);
    case kAttrCompactMember: return Refuse(code, kSheetComplaints, kCompactMemberItem);
    case kAttrLocked: return Refuse(code, kSheetComplaints, kLockedItem);
    case kAttrFormulaDriven: return Refuse(code, kSheetComplaints, kFormulaDrivenItem);
    default: return Refuse(code, kFileErrors, kUnexpectedItem);
  }
}

/* The checks of one variable for the rows with a choice; 0 allows. */
OMStatus CheckVariable(ObjectID dataSet, ObjectID variable, const AttributeChoices& c) {
  const bool locked = Locked(dataSet);
  const bool driven = IsFormulaDrivenVariable(variable) != 0;
  const bool member = ReturnVariablesCompact(variable) != 0;
  const Dependents d = DependentsOf(variable);
  if (Chosen(c, kAttrTypeRow)) {
    const UInt32 type = TypeMenuItemToType(SInt16(ChoiceFor(c, kAttrTypeRow).item));
    OMStatus code = 0;
    if (locked) {
      code = kAttrLocked;
    } else if (driven) {
      code = kAttrFormulaDriven;
    } else if (d.analysis != 0 && (type == kEnumType || type == kTextType)) {
      code = kAttrAnalysisDepends;
    } else if (member) {
      code = kAttrCompactMember;
    }
    if (code != 0) return TypeRefusal(code);
  }
  if (Chosen(c, kAttrCalcStateRow)) {
    if (locked) return Refuse(kAttrLocked, kSheetComplaints, kLockedItem);
    if (member) return Refuse(kAttrCompactMember, kSheetComplaints, kCompactMemberItem);
    if (driven && (d.analysis != 0 || d.variables != 0))
      return Refuse(kAttrDriverHasDependents, kSheetComplaints, kDriverDependentsItem);
  }
  if (Chosen(c, kAttrFormatRow)) {
    const UInt32 format = ChoiceFor(c, kAttrFormatRow).item - 1u;
    const UInt32 type = GetVariableDataType(variable);
    if (locked) return Refuse(kAttrLocked, kSheetComplaints, kLockedItem);
    if (driven) return Refuse(kAttrFormulaDriven, kSheetComplaints, kFormulaDrivenItem);
    if (d.analysis != 0) return Refuse(kAttrAnalysisDepends, kSheetComplaints, kAnalysisDependsItem);
    if (member) return Refuse(kAttrCompactMember, kSheetComplaints, kCompactMemberItem);
    if (d.variables != 0 && format == kAppearanceNotAnalysed)
      return Refuse(kAttrVariablesDepend, kCompactComplaints, kVariablesDependItem);
    if ((type == kEnumType || type == kTextType) && format == kAppearanceContinuous)
      return Refuse(kAttrNominalNeedsFormat, kSheetComplaints, kNominalFormatItem);
  }
  return 0;
}

CalcChange CalcChangeKind(ObjectID variable, UInt32 newState) {
  const UInt32 present = GetVariablesCalcState(variable);
  if (newState == kCalcFromSource) return kAllowed;
  if (FormulaState(newState)) {
    if (present == kCalcPlain) return ItsAnInputColumn(variable) ? kAllowed : kDataToFormula;
    if (FormulaState(present)) return kAllowed;
    if (present == kCalcFromSource) return kAnalysisToFormula;
  }
  if (newState == kCalcPlain) {
    if (present == kCalcPlain) return kAllowed;
    if (FormulaState(present)) return kFormulaToData;
    if (present == kCalcFromSource) return kAnalysisToData;
  }
  return kRefused;
}

SInt16 QuestionOf(CalcChange kind) {
  switch (kind) {
    case kDataToFormula: return kDataToFormulaItem;
    case kAnalysisToFormula: return kAnalysisToFormulaItem;
    case kFormulaToData: return kFormulaToDataItem;
    case kAnalysisToData: return kAnalysisToDataItem;
    default: return 0;
  }
}

/* The confirmation of a calculation-state change for all the variables:
   one common kind asks its question, different kinds ask the mixed one. */
OMStatus ConfirmCalcState(const ObjectID* variables, SInt32 count, const AttributeChoices& c) {
  if (!Chosen(c, kAttrCalcStateRow)) return 0;
  const UInt32 newState = ChoiceFor(c, kAttrCalcStateRow).item - 1u;
  CalcChange common = kAllowed;
  bool mixed = false;
  for (SInt32 i = 0; i < count; ++i) {
    const CalcChange kind = CalcChangeKind(variables[i], newState);
    if (kind == kRefused) return kNotOffered;
    if (kind == kAllowed) continue;
    if (common != kAllowed && common != kind) mixed = true;
    common = kind;
  }
  if (common == kAllowed) return 0;
  Str255 name;
  name[0] = 0;
  if (count == 1) GetVariableName(variables[0], name);
  const SInt16 item = mixed ? kMixedCalcChangesItem : QuestionOf(common);
  return Ask(item, count == 1 ? name : nullptr) ? 0 : kAttrCancelled;
}

OMStatus ConfirmTypeChange(const ObjectID* variables, SInt32 count, const AttributeChoices& c) {
  if (!Chosen(c, kAttrTypeRow)) return 0;
  const UInt32 type = TypeMenuItemToType(SInt16(ChoiceFor(c, kAttrTypeRow).item));
  if (type == kNoneType) return 0;
  bool loses = false;
  for (SInt32 i = 0; i < count && !loses; ++i) {
    /* A column without values (the grey new column among them) has
       nothing to lose. */
    if (ItsAnInputColumn(variables[i]) || GetVariableRowCount(variables[i]) <= 0) continue;
    const UInt32 present = GetVariableDataType(variables[i]);
    /* Texts become a category made of the column's own texts (ApplyType),
       each row its level, or the change is refused outright when they are
       too many: no value is ever lost. */
    if (present == kTextType && type == kEnumType) continue;
    loses = present != type && TypeChangeMayLoseData(present, type) != 0;
  }
  if (!loses) return 0;
  if (count == 1) {
    Str255 name;
    GetVariableName(variables[0], name);
    return Ask(kColumnLosesDataItem, name) ? 0 : kAttrTypeChangeRefused;
  }
  return Ask(kTypeLosesDataItem, nullptr) ? 0 : kAttrTypeChangeRefused;
}

/* A column an analysis fills cannot stop being filled in place: a new
   column takes its place (a copy of its values as data, or an empty
   column for a formula to fill) and the analysis's own column goes, so the
   analysis no longer writes into what the user now owns. */
OMStatus ReplaceAnalysisColumn(ObjectID dataSet, ObjectID* column, UInt32 newState) {
  const ObjectID variable = *column;
  ObjectID made = 0;
  OSErr status;
  if (newState == kCalcPlain) {
    status = DuplicateVariableInDataSet(dataSet, variable, &made);
  } else {
    status = NewVariableLike(variable, GetVariableRowCount(variable), 0, &made);
    if (status == noErr) {
      Str255 oldName, name;
      GetVariableName(variable, oldName);
      GetIndString(name, kColumnNames, kFormulaColumnItem);
      ParamTextInPlace(name, oldName, nullptr, nullptr, nullptr);
      SetVariableName(made, name);
      status = MakeVarNameUnique(dataSet, made, kFalse);
    }
  }
  if (status == noErr && made == 0) status = memFullErr;
  if (status == noErr) SetVariableWidth(made, GetVariableWidth(variable));
  if (status == noErr) status = ReplaceDataSetVariable(dataSet, variable, made);
  if (status != noErr) {
    if (made != 0) OMDisposeObject(&made);
    return status;
  }
  ObjectID doomed = variable;
  OMDisposeObject(&doomed);
  *column = made;
  SetVariablesCalcState(made, newState);
  if (newState == kCalcPlain) return kOMDone;
  const ObjectID formula = OMNewObject(kTGenericExpressionClass, OMGetObjectDocument(made));
  if (formula == 0) return memFullErr;
  SetVariablesDataSource(made, formula);
  return ExpressionOpenWindow(formula, made, dataSet, 1);
}

/* The column may be replaced by another (an analysis's column); *column
   then names the one that took its place. */
OMStatus ApplyCalcState(ObjectID dataSet, ObjectID* column, UInt32 newState) {
  const ObjectID variable = *column;
  const UInt32 present = GetVariablesCalcState(variable);
  const ObjectID source = GetVariablesDataSource(variable);
  if (newState == present) {
    /* Choosing the present state opens the column's editor: its formula,
       or the options of the analysis that fills it. */
    if (FormulaState(present) && source != 0) return ExpressionOpenWindow(source, variable, dataSet, 0);
    if (present == kCalcFromSource) {
      const ObjectID analysis = GetVariablesAnalysis(variable);
      if (analysis != 0) (void)DoAnalysisParametersDialog(analysis, 1, 1, 1);
    }
    return kOMDone;
  }
  if (present == kCalcFromSource) return ReplaceAnalysisColumn(dataSet, column, newState);
  if (FormulaState(newState)) {
    if (present == kCalcPlain) {
      const ObjectID formula = OMNewObject(kTGenericExpressionClass, OMGetObjectDocument(variable));
      if (formula == 0) return memFullErr;
      SetVariablesDataSource(variable, formula);
      SetVariablesCalcState(variable, newState);
      return ExpressionOpenWindow(formula, variable, dataSet, 1);
    }
    if (present == kCalcOnRequest && source != 0) {
      const OMStatus status = ExpressionEvaluate(source, variable, 0);
      if (status != kOMDone) return status;
    }
    if (present == kCalcFromSource) return kNotOffered;
    SetVariablesCalcState(variable, newState);
    return kOMDone;
  }
  if (newState == kCalcPlain && FormulaState(present)) {
    SetVariablesDataSource(variable, 0);
    if (source != 0) {
      ObjectID doomed = source;
      OMDisposeObject(&doomed);
    }
    SetVariablesCalcState(variable, kCalcPlain);
    return kOMDone;
  }
  return kNotOffered;
}

OMStatus ApplyType(ObjectID variable, UInt32 type) {
  VariableAttributes a{};
  qimGetVariableAttributes(variable, &a);
  if (type == kNoneType || (type == a.dataType && type != kEnumType)) return kOMDone;
  const UInt32 before = a.dataType;
  a.flavor = UInt8(GetDefaultFlavor(type));
  if (type == kEnumType) {
    if (!ItsAnInputColumn(variable) && before != kEnumType &&
        (before == kTextType || GetVariableRowCount(variable) > 0)) {
      ObjectID category = 0;
      const OSErr made = MakeCategoryFromLevels(variable, 0, &category);
      if (made != noErr) return TypeRefusal(made);
      a.category = category;
    } else {
      /* An empty column (the grey new one too) takes a category the user
         chooses or makes; one of another document is copied into this
         one. Without a choice nothing changes. */
      const ObjectID document = OMGetObjectDocument(variable);
      ObjectID category = ChooseCategory(document, variable, a.category);
      if (category == 0) return kOMDone;
      if (OMGetObjectDocument(category) != document) {
        category = OMCloneObject(category, document);
        if (category == 0) return memFullErr;
      }
      a.category = category;
    }
  } else {
    a.category = 0;
  }
  a.dataType = type;
  if (type == kEnumType || type == kTextType) a.appearance = kAppearanceNominal;
  return qimSetVariableAttributes(variable, &a);
}

/* In the order decimals, flavour, format, calculation state, type; the
   first failure ends. */
OMStatus ApplyToVariable(ObjectID dataSet, ObjectID* column, const AttributeChoices& c) {
  ObjectID& variable = *column;
  VariableAttributes a{};
  qimGetVariableAttributes(variable, &a);
  bool changed = false;
  const UInt32 type = a.dataType;
  const bool ownDigits = type == kExtendedType || type == kCurrencyType || type == kSingleType || type == kDoubleType;
  if (Chosen(c, kAttrDigitsRow) && ownDigits) {
    const UInt16 digits = UInt16(ChoiceFor(c, kAttrDigitsRow).item - 1);
    if (digits != a.digits && digits <= 9) {
      a.digits = digits;
      changed = true;
    }
  }
  if (Chosen(c, kAttrFlavorRow) && UInt8(ChoiceFor(c, kAttrFlavorRow).item - 1) != a.flavor) {
    a.flavor = UInt8(ChoiceFor(c, kAttrFlavorRow).item - 1);
    changed = true;
  }
  if (Chosen(c, kAttrFormatRow) && ChoiceFor(c, kAttrFormatRow).item - 1u != a.appearance) {
    a.appearance = ChoiceFor(c, kAttrFormatRow).item - 1u;
    changed = true;
  }
  if (changed) {
    const OSErr status = qimSetVariableAttributes(variable, &a);
    if (status != noErr) return status;
  }
  if (Chosen(c, kAttrCalcStateRow)) {
    const OMStatus status = ApplyCalcState(dataSet, column, ChoiceFor(c, kAttrCalcStateRow).item - 1u);
    if (status == memFullErr) (void)Refuse(status, kNameComplaints, memFullErrItem);
    if (status != kOMDone) return status;
  }
  if (Chosen(c, kAttrTypeRow)) return ApplyType(variable, TypeMenuItemToType(SInt16(ChoiceFor(c, kAttrTypeRow).item)));
  return kOMDone;
}

/* The selection's column variables (compacts as their members) when it
   holds whole columns including this variable's; none otherwise. */
SInt32 SelectedVariables(ObjectID dataSet, ObjectID variable, Handle* ids) {
  *ids = nullptr;
  const ObjectID selection = GetDataSetSelection(dataSet);
  if (selection == 0 || !SelectionHasWholeColumns(selection)) return 0;
  SelectionTestMessage test{};
  test.header.target = selection;
  test.header.code = kSelectionTestItem;
  test.value = variable;
  if (OMSendMessage(&test.header) != kOMDone || test.result == 0) return 0;
  DSelVariablesMessage m{};
  m.header.target = selection;
  m.header.code = kDSelVariables;
  m.expandCompacts = 1;
  if (OMSendMessage(&m.header) != kOMDone || m.ids == nullptr) return 0;
  if (m.count <= 0) {
    DisposeHandle(m.ids);
    return 0;
  }
  *ids = m.ids;
  return m.count;
}

OMStatus ApplyToSeveral(ObjectID dataSet, Handle ids, SInt32 count, const AttributeChoices& c) {
  HLock(ids);
  const ObjectID* variables = reinterpret_cast<const ObjectID*>(*ids);
  OMStatus status = kOMDone;
  for (SInt32 i = 0; i < count && status == kOMDone; ++i) {
    if (const OMStatus refusal = CheckVariable(dataSet, variables[i], c)) status = refusal;
  }
  if (status == kOMDone) status = ConfirmCalcState(variables, count, c);
  if (status == kOMDone) status = ConfirmTypeChange(variables, count, c);
  for (SInt32 i = 0; i < count && status == kOMDone; ++i) {
    ObjectID v = variables[i];
    status = ApplyToVariable(dataSet, &v, c);
  }
  if (status == kOMDone) {
    const ObjectID selection = GetDataSetSelection(dataSet);
    SInt32 ranges = 0;
    Handle areas = nullptr;
    if (selection != 0 && SelectionGetRanges(selection, &ranges, &areas) == kOMDone && areas != nullptr) {
      for (SInt32 i = 0; i < ranges && status == kOMDone; ++i) {
        const CellRange range = reinterpret_cast<const CellRange*>(*areas)[i];
        status = InvalidateRowsAndColumns(dataSet, &range, false);
        const CellRange attributes{kAttrTypeRow, range.left, kAttrSumSquaresRow, range.right};
        if (status == kOMDone) status = InvalidateRowsAndColumns(dataSet, &attributes, false);
      }
    }
  }
  HUnlock(ids);
  return status;
}

}  // namespace

OMStatus ApplyAttributeChoices(ObjectID dataSet, ObjectID variable, const AttributeChoices& choices,
                               bool toSelection) {
  bool undoable = true;
  if (Chosen(choices, kAttrCalcStateRow)) {
    const UInt32 newState = ChoiceFor(choices, kAttrCalcStateRow).item - 1u;
    const UInt32 present = GetVariablesCalcState(variable);
    /* An analysis's column replaced by another does not come back through
       the window's undo, so the change offers none rather than an Undo
       that leaves the copy in place. */
    undoable = !FormulaState(newState) && !FormulaState(present) && (present != kCalcFromSource || newState == present);
  }
  Str255 name;
  GetIndString(name, kTransactionNames, kChangeAttributesItem);
  const SInt16 begun = undoable ? BeginWindowTransaction(dataSet, name) : BeginNonUndoableWindowTransaction(dataSet);
  if (begun != 0) return begun;
  Handle ids = nullptr;
  const SInt32 count = toSelection ? SelectedVariables(dataSet, variable, &ids) : 0;
  OMStatus status;
  if (count > 0) {
    status = ApplyToSeveral(dataSet, ids, count, choices);
    DisposeHandle(ids);
  } else {
    status = CheckVariable(dataSet, variable, choices);
    if (status == kOMDone) status = ConfirmCalcState(&variable, 1, choices);
    /* One column's values are lost as easily as several columns'; the
       question comes for it too. */
    if (status == kOMDone) status = ConfirmTypeChange(&variable, 1, choices);
    if (status == kOMDone) status = ApplyToVariable(dataSet, &variable, choices);
    if (status == kOMDone) {
      const SInt32 column = GetColumnIndexFromId(dataSet, variable);
      const CellRange whole{0, column, 0, column};
      if (column != 0) status = InvalidateRowsAndColumns(dataSet, &whole, false);
      /* The attribute rows show the change at once, the Type row first. */
      const CellRange attributes{kAttrTypeRow, column, kAttrSumSquaresRow, column};
      if (column != 0 && status == kOMDone) status = InvalidateRowsAndColumns(dataSet, &attributes, false);
    }
  }
  if (status != kOMDone) {
    UndoWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
    return status;
  }
  (void)EndWindowTransaction(dataSet);
  if (!undoable) ForgetWindowUndo(dataSet);
  return kOMDone;
}
