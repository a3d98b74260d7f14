/*
** Variables: named, typed arrays of up to four dimensions (class TVariable),
** the message records of their protocol (codes 900 to 934) and the plain
** functions through which the rest of the program reads and writes them.
**
** Message records hold native sizes, as every record of the object manager
** does (om_messages.h); only the stored forms have fixed byte layouts.
*/
#ifndef NB_INCLUDE_VARIABLES_H
#define NB_INCLUDE_VARIABLES_H

#include "finger.h"
#include "om.h"
#include "string_store.h"

enum : SInt16 { kMaxVariableDimensions = 4 };

/* Statuses of the variable protocol. */
constexpr OMStatus kVarBadIndexCount = 100;
constexpr OMStatus kVarNoElement = 101;
constexpr OMStatus kVarTextDoesNotParse = 102;

/* Appearance codes: what analyses make of a variable. 3 is also the neutral
   answer for "no variable" and a usage entry's default. */
enum : UInt32 {
  kAppearanceContinuous = 0,
  kAppearanceNominal = 1,
  kAppearanceNotAnalysed = 2,
  kAppearanceNone = 3,
};

/* Where the values come from. */
enum : UInt32 {
  kCalcPlain = 0,
  kCalcOnRequest = 1,
  kCalcOnChange = 2,
  kCalcFromSource = 3,
};

enum : UInt32 { kColumnMajor = 0, kRowMajor = 1 };

/* The variable protocol's codes. */
enum : SInt32 {
  kVarGetShape = 900,
  kVarSetShape = 901,
  kVarGetValue = 902,
  kVarSetValue = 903,
  kVarGetCalcState = 907,
  kVarSetCalcState = 908,
  kVarGetDataSource = 909,
  kVarSetDataSource = 910,
  kVarGetAttributes = 911,
  kVarSetAttributes = 912,
  kVarGetData = 913,
  kVarGetCompact = 914,
  kVarPrep = 916,
  kVarUnprep = 917,
  kVarSetCompact = 918,
  kVarReplaceData = 919,
  kVarHasData = 920,
  kVarGetShapeByAddress = 921,
  kVarSetShapeByAddress = 922,
  kVarGetValueAt = 923,
  kVarSetValueAt = 924,
  kVarGetStorageOrder = 925,
  kVarSetStorageOrder = 926,
  kVarValueAsText = 928,
  kVarValueFromText = 929,
  kVarGetPrepCount = 930,
  kVarGetIncidentals = 931,
  kVarSetIncidentals = 932,
  kVarBeginBulkChange = 933,
  kVarEndBulkChange = 934,
  /* Codes of the protocol that carry nothing: every variable refuses them. */
  kVarReservedFirst = 904,
  kVarReservedSecond = 905,
  kVarReservedThird = 906,
  kVarReservedFourth = 927,
  /* The multi-variable's orientation and the record variable's fields. */
  kMultiGetOrientation = 1375,
  kMultiSetOrientation = 1376,
  kRecordSetFields = 1377,
  kRecordGetFields = 1378,
  /* The row variable's source row, and its letting go of borrowed data. */
  kRowSetSourceRow = 2475,
  kRowGetSourceRow = 2476,
  kRowDisownData = 2477,
};

/* The instance data of a variable, one handle per variable. Subclasses
   that keep the base storage begin their own record with this one. */
struct VariableRecord {
  UInt32 name; /* index in the class's names store; 0 = no name */
  ObjectID object;
  UInt32 dataType;
  SInt8 flavor;
  UInt32 appearance;
  UInt32 storageOrder;
  ObjectID category;
  UInt16 digits;
  ObjectID compact;
  SInt16 dimensionCount;
  SInt32 upper[kMaxVariableDimensions];
  SInt32 lower[kMaxVariableDimensions];
  Handle data;
  StringStore textStore;
  SInt16 prepCount;
  UInt32 calcState;
  UInt8 recordValues;
  ObjectID dataSource;
  ObjectID spareReference;
};

struct VariableAttributes {
  UInt32 dataType;
  UInt8 flavor;
  UInt32 appearance;
  UInt16 digits;
  ObjectID category;
};

struct VariableIncidentals {
  UInt8 flavor;
  UInt32 appearance;
  UInt32 storageOrder;
  UInt32 calcState;
  ObjectID category;
  UInt16 digits;
  ObjectID compact;
  ObjectID dataSource;
};

/* The initialisation argument of create (OMNewObjectWithInitialization). */
struct VariableCreateInfo {
  Str255 name;
  UInt32 dataType;
  UInt8 flavor;
  UInt32 appearance;
  UInt32 storageOrder;
  ObjectID category;
  UInt16 digits;
  SInt16 dimensionCount;
  const SInt32* upper;
  const SInt32* lower;
  UInt32 calcState;
  ObjectID dataSource;
};

/* 900, 901. */
struct VariableShapeMessage {
  OMMessage header;
  SInt16 dimensionCount;
  SInt32 upper[kMaxVariableDimensions];
  SInt32 lower[kMaxVariableDimensions];
};

/* 921, 922: the bounds by address; 921's point into the variable's record
   and stay valid until its shape is next set. */
struct VariableShapeAddressMessage {
  OMMessage header;
  SInt16 dimensionCount;
  const SInt32* upper;
  const SInt32* lower;
};

/* 902, 903: indexes inline. */
struct VariableValueMessage {
  OMMessage header;
  Finger* value;
  SInt16 indexCount;
  SInt32 indexes[kMaxVariableDimensions];
};

/* 923, 924: indexes by address. */
struct VariableValueAtMessage {
  OMMessage header;
  Finger* value;
  SInt16 indexCount;
  const SInt32* indexes;
};

/* 907-910, 914, 918, 920, 925, 926, 930, 933: one word in or out. */
struct VariableWordMessage {
  OMMessage header;
  UInt32 word;
};

/* 911, 912. */
struct VariableAttributesMessage {
  OMMessage header;
  VariableAttributes attributes;
};

/* 913, 919. */
struct VariableDataMessage {
  OMMessage header;
  Handle data;
  StringStore textStore;
  UInt8 copy;
};

/* 928, 929. */
struct VariableTextMessage {
  OMMessage header;
  SInt16 indexCount;
  const SInt32* indexes;
  StringPtr text;
  UInt8 accept;
};

/* 931, 932. */
struct VariableIncidentalsMessage {
  OMMessage header;
  VariableIncidentals* incidentals;
};

/* The stored form's constants. */
enum : UInt32 {
  kVariableBlockTag = 0x56617220, /* 'Var ' */
  kVariableBlockVersion = 0x00010004,
  kVariableBlockSize = 90,
  kVariableDataHeaderSize = 28,
};

/* The change records of variables and columns. */
enum : SInt32 {
  kVarIncidentalChangeSet = 2275,
  kVarIncidentalChangeGet = 2276,
  kValueChangeSet = 2300,
  kValueChangeGet = 2301,
  kColumnChangeInserted = 2325,
  kColumnChangeCleared = 2326,
  kColumnChangeCut = 2327,
  kColumnChangeFilled = 2328,
};
enum : UInt32 {
  kColumnChangeInsertKind = 'Isrt',
  kColumnChangeClearKind = 'Extr',
  kColumnChangeCutKind = 'CutV',
  kColumnChangeFillKind = 'Fill',
};

/* 2300 (in) and 2301 (out: pointers into the change's record). */
struct ValueChangeMessage {
  OMMessage header;
  SInt16 indexCount;
  const SInt32* indexes;
  const Finger* value;
};

/* 2325-2328: 'Isrt' {rows inserted, row after which}; the others {variable
   selection, variable holding the old values or the cut rows}. */
struct ColumnChangeMessage {
  OMMessage header;
  UInt32 first;
  UInt32 second;
};

extern "C" {

/* The width of one stored element of a data type; 0 for types that keep
   no elements. */
SInt16 VariableElementWidth(UInt32 dataType);
/* Reverses the bytes of each of `count` elements in place, for widths 2, 4
   and 8; other widths are left as they are. */
void SwapElementBytes(void* data, SInt32 width, SInt32 count);

/* The access interface: each sends one message and answers its result, or
   the stated default when the send fails. */
SInt32 GetVariableRowCount(ObjectID variable);
SInt32 MaximumRowCount(SInt32 count, Handle variables);
OSErr SetVariableRowCount(ObjectID variable, SInt32 count);
OSErr GetVariableShapeByAddress(ObjectID variable, SInt16* dimensionCount, const SInt32** upper, const SInt32** lower);
void GetVariableAttributeFields(ObjectID variable, UInt32* dataType, UInt8* flavor, UInt32* appearance,
                                UInt16* digits, ObjectID* category);
void SetVariableAttributeFields(ObjectID variable, UInt32 dataType, UInt8 flavor, UInt32 appearance, UInt16 digits,
                                ObjectID category);
void qimGetVariableAttributes(ObjectID variable, VariableAttributes* attributes);
OSErr qimSetVariableAttributes(ObjectID variable, const VariableAttributes* attributes);
UInt32 GetVariableAppearance(ObjectID variable);
UInt32 GetVariableDataType(ObjectID variable);
ObjectID GetVariableCategory(ObjectID variable);
UInt32 GetVariablesCalcState(ObjectID variable);
void SetVariablesCalcState(ObjectID variable, UInt32 state);
ObjectID GetVariablesDataSource(ObjectID variable);
/* The data set the variable is a column of (1791); 0 when none. */
ObjectID ReturnVariablesDataSet(ObjectID variable);
void SetVariablesDataSource(ObjectID variable, ObjectID source);
Boolean DoesVariableHaveData(ObjectID variable);
Handle ReturnVariablesDataHandle(ObjectID variable);
OSErr GiveDataToVariable(ObjectID variable, Handle* data);
Boolean PrepVariableForAccess(ObjectID variable);
OSErr UnprepVariableForAccess(ObjectID variable);
void PrepABunchOfVariables(SInt32 count, Handle variables);
void UnprepABunchOfVariables(SInt32 count, Handle variables);
ObjectID ReturnVariablesCompact(ObjectID variable);
OSErr SetVariablesCompact(ObjectID variable, ObjectID compact);
OSErr MakeVariableColumnMajor(ObjectID variable);
OSErr MakeVariableRowMajor(ObjectID variable);
/* The number of depths of a compact; 0 when it answers none. */
SInt16 GetCompactsDepth(ObjectID compact);
OSErr BeginVariableBulkChange(ObjectID variable, UInt32 extra);
OSErr EndVariableBulkChange(ObjectID variable);
/* Whether an analysis (class 49), a data or inclusion variable (25, 27) or
   a compact (28) depends on the variable. */
OSErr GetVariableDependentKinds(ObjectID variable, UInt8* analysis, UInt8* dataVariable, UInt8* compact);
void GetVariableName(ObjectID variable, StringPtr name);
OSErr SetVariableName(ObjectID variable, ConstStr255Param name);

/* 923 and 903 with explicit indexes, as the typed values send them. */
OSErr SendVariableGetValue(ObjectID variable, Finger* f, SInt16 indexCount, const UInt32* indices);
OSErr SendVariableSetValue(ObjectID variable, const Finger* f, SInt16 indexCount, const UInt32 indices[4]);
/* 928 and 929 with one index. */
OSErr GetValueAsText(ObjectID variable, SInt32 row, StringPtr destination);
OSErr SetValueFromText(ObjectID variable, SInt32 row, ConstStr255Param text, UInt8 accept);
/* The name a level has when its category names none. */
void MakeDefaultLevelName(SInt16 level, StringPtr destination);

Boolean ItsAVariable(ObjectID object);
Boolean ItsADataVariable(ObjectID object);
Boolean ItsAnInclusionVariable(ObjectID object);
Boolean ItsAnInputColumn(ObjectID object);
Boolean ItsAVariableChange(ObjectID object);
/* The dimension count and the upper bounds of a 900 reply into another
   message of the same layout; the lower bounds are left alone. */
void CopyDimsAndBounds(const VariableShapeMessage* source, VariableShapeMessage* destination);
/* A variable whose data source is an expression. */
Boolean VariableHasFormula(ObjectID object);
/* A variable whose values its data source supplies (calc state 3). */
Boolean IsFormulaDrivenVariable(ObjectID object);
Boolean AnyVariableHasFormula(SInt32 count, Handle variables);
Boolean AnyFormulaDrivenVariable(SInt32 count, Handle variables);
/* 1792: whether the column follows a formula. */
Boolean VariableFollowsFormula(ObjectID variable);
/* 1104 to a column's data source: it evaluates itself into the variable
   over the rows of a data selection (0 = every row). */
OMStatus EvaluateVariableSource(ObjectID source, ObjectID variable, ObjectID selection);
/* Variable lists ordered for the browsers: by appearance code, or by the
   role of each variable's first entry in a usage list (no role last), then
   by name. */
OSErr SortVariablesByAppearance(SInt32 count, Handle variables);
OSErr SortVariablesByUsage(SInt32 count, Handle variables, Handle usage);

/* The numbers of a range of a data type made usable as axis ends. */
void ConvertEndpointSingularities(UInt32 dataType, double* low, double* high);

/* Change records. */
OMStatus SetValueChange(ObjectID change, SInt16 indexCount, const SInt32* indexes, const Finger* value);
OMStatus SetIncidentalChange(ObjectID change, const VariableIncidentals* incidentals);
OMStatus GetVariableIncidentals(ObjectID variable, VariableIncidentals* incidentals);
OMStatus SetVariableIncidentals(ObjectID variable, const VariableIncidentals* incidentals);
}

#endif
