/*
** The analysis framework's exported interface: the representation every
** analysis object keeps in its data handle (AnalysisRep), the data of a
** result object (AnalysisResultData), the records an analysis, a result and
** a display are created with, the statuses the framework reports, one
** argument record per message code of the analysis and result protocol, and
** the functions plug-ins and the program call.
**
** Records here live only in memory and have native field sizes, except
** RoleDescription and RoleKeyEntry, which are exchanged with plug-ins and
** browsers as byte blocks and keep their packed sizes (38 and 4 bytes).
** The stored blocks of analyses and results are written field by field by
** their readers and writers, never by copying these structs.
*/
#ifndef NB_INCLUDE_ANALYSIS_H
#define NB_INCLUDE_ANALYSIS_H

#include <cstddef>

#include "data_access.h"
#include "finger.h"
#include "matrix.h"
#include "om.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "string_store.h"
#include "variable_usage.h"

typedef SInt16 AnalysisStatus;
typedef UInt8 CalculationState;

/* ---- Statuses ---- */

/* Codes 400-499 take their texts from STR# 7700 (item code - 399); codes
   500-599 belong to the plug-in, which answers their texts with 1031. */
constexpr AnalysisStatus kAnalysisComputed = 0;
constexpr AnalysisStatus kAnalysisNoResults = 400;
constexpr AnalysisStatus kAnalysisStopped = kAccessStopped;
constexpr AnalysisStatus kAnalysisNoMemory = kAccessNoMemory;
constexpr AnalysisStatus kAnalysisTooFewRows = kAccessTooFewRows;
constexpr AnalysisStatus kAnalysisNotInitialised = 406;
constexpr AnalysisStatus kAnalysisSplitNotNominal = 410;
constexpr AnalysisStatus kAnalysisSplitCannotPrep = 413;
constexpr AnalysisStatus kAnalysisTooManyCells = 414;
constexpr AnalysisStatus kAnalysisNoCellHasRows = 415;
constexpr AnalysisStatus kAnalysisReadinessFailed = 416;
constexpr AnalysisStatus kAnalysisToReestablish = 418;
constexpr AnalysisStatus kAnalysisNoOutputAdded = 419;
constexpr AnalysisStatus kAnalysisCannotCreate = 420;
constexpr AnalysisStatus kAnalysisNoOutputRequested = 422;
constexpr AnalysisStatus kAnalysisPostponed = 423;
constexpr AnalysisStatus kAnalysisZeroVariance = 435;
constexpr AnalysisStatus kAnalysisNoteRowCountsDiffer = 436;
constexpr AnalysisStatus kAnalysisNoteInclusionsDiffer = 437;
constexpr AnalysisStatus kAnalysisHasNoOptions = 439;
constexpr AnalysisStatus kAnalysisFirstFrameworkStatus = 400;
constexpr AnalysisStatus kAnalysisLastFrameworkStatus = 499;
constexpr AnalysisStatus kAnalysisFirstPluginStatus = 500;
constexpr AnalysisStatus kAnalysisLastPluginStatus = 599;

/* Answers of the sends and helpers besides the statuses above. */
constexpr OMStatus kAnalysisNotAnswered = 3;   /* also: result or display not made */
constexpr OMStatus kAnalysisCancelled = 5;     /* the user cancelled a dialog or request */
constexpr OMStatus kAnalysisBadVersion = 7;    /* wrong version of a stored block */
constexpr OMStatus kAnalysisUserStopped = 8;   /* the user stopped a calculation */
constexpr OMStatus kAnalysisBadRep = nilHandleErr;     /* the representation handle is not valid */

/* String lists of the framework. */
enum : SInt16 {
  kAnalysisRoleNamesList = 1105,
  kAnalysisRoleKeysList = 1106,
  kAnalysisTransactionNamesList = 1116,
  kAnalysisStatusTextList = 7700,
  kAnalysisNotesList = 7701,
  kAnalysisOutputKindNamesList = 7706,
  kAnalysisRoleUseNamesList = 7707,
  kAnalysisRefusalTextList = 7710,
};

/* Items of the notes list 7701. */
enum : SInt16 {
  kNoteBuildingCells = 2,
  kNoteCovariance = 7,
  kNoteCorrelation = 8,
  kNoteRequestingDisplays = 10,
  kNoteResultFinishing = 11,
  kNoteUpdatingOutputs = 12,
  kNotePreparingOptions = 13,
  kNoteAssigningVariables = 14,
  kNoteCreatingAnalysis = 15,
  kNoteCalculating = 16,
  kNoteResultComputing = 17,
};

/* Usage roles the framework itself knows. */
enum : SInt16 {
  kRoleContinuous = 1,
  kRoleNominal = 2,
  kRoleSplit = 8,
  kRoleRemove = -1,
  kRoleRemoveDisposed = -2,
  kRoleBoth = -3,
};

/* Acceptance codes of one entry (kept in the entry's tag). */
enum : UInt32 {
  kVarAccepted = 0,
  kVarWrongAppearance = 1,
  kVarRefusedByPlugin = 2,
  kVarToClone = 3,
  kVarAlreadyUsed = 4,
  kVarOwnOutput = 5,
  kVarCompactLevelsDiffer = 6,
  kVarNotInUsage = 7,
  kVarNone = 8,
  kVarOtherDocumentOutput = 9,
  kVarClumpWithoutCompact = 10,
  kVarCompactClumpInUse = 11,
};

/* Acceptance of a whole list. */
enum : UInt32 { kAcceptAll = 0, kAcceptSome = 1, kAcceptNone = 2 };

/* Change kinds of 1021 and 1058, update kinds of 1059. The framework sends
   0, 2, 3, 4 and 6; a display's build fills its new outputs with 1; 5 and 7
   come through message 1013 from other senders (a view display's number
   format, a refresh that first drops the outputs' notes). */
enum : UInt32 {
  kUpdateCosmetic = 0,
  kUpdateBuild = 1,
  kUpdateNewVariables = 2,
  kUpdateNewParameters = 3,
  kUpdateAfterCalculation = 4,
  kUpdateNumberFormat = 5,
  kUpdateResynchronise = 6,
  kUpdateRefresh = 7,
};

/* Queued task parameters (message 14). */
enum : UInt32 { kAnalysisTaskCalculate = 1011, kAnalysisTaskLeaveUnshown = 1023 };

/* Output identifiers of the base output kinds; 101 and 201 are special. */
enum : SInt16 { kOutputOrdinary = 1, kOutputSpecialFirst = 101, kOutputSpecialSecond = 201 };

/* Stored block versions. */
enum : UInt32 {
  kAnalysisBlockVersion = 0x00010002,
  kAnalysisBlockOldVersion = 0x00010001,
  kDisplayRequestBlockVersion = 0x00010001,
  kResultBlockVersion = 0x00010001,
  kCellDescBlockVersion = 0x00010001,
  kMatrixBlockVersion = 0x00010001,
  kNDimArrayBlockVersion = 0x00010002,
  kNDimArrayBlockOldVersion = 0x00010001,
  kSubsetInfoBlockVersion = 0x00010001,
};

/* ---- Messages ---- */

enum : SInt32 {
  kAnalysisDescribeVariable = 21,
  kAnalysisRoleDescriptions = 1000,
  kAnalysisCheckVariables = 1001,
  kAnalysisAcceptVariables = 1002,
  kAnalysisReadiness = 1003,
  kAnalysisGetUsage = 1004,
  kAnalysisRejectedVariables = 1005,
  kAnalysisGetParameters = 1006,
  kAnalysisOptionsDialog = 1007,
  kAnalysisSetParameters = 1008,
  /* A code of the protocol that carries nothing: the base class and the
     analyses refuse it without passing it on. */
  kAnalysisReservedQuery = 1009,
  kAnalysisSpecialOutput = 1010,
  kAnalysisCalculate = 1011,
  kAnalysisTossResults = 1012,
  kAnalysisUpdateAllOutputs = 1013,
  kAnalysisOutputsOfRequest = 1014,
  kAnalysisRequestDisplays = 1015,
  kAnalysisUnrequestDisplays = 1016,
  kAnalysisRequestedDisplays = 1017,
  kAnalysisRequestCount = 1018,
  kAnalysisRequestCountOfType = 1019,
  kAnalysisReestablish = 1020,
  kAnalysisChangeKind = 1021,
  kAnalysisFreeChangeData = 1022,
  kAnalysisLeaveUnshown = 1023,
  kAnalysisDataSource = 1024,
  kAnalysisGetSet = 1025,
  kAnalysisSetSet = 1026,
  kAnalysisGetSubsetInfo = 1027,
  kAnalysisGetInfo = 1028,
  kAnalysisColumnDataSet = 1029,
  kAnalysisPreCalculationNote = 1030,
  kAnalysisStatusText = 1031,
  kAnalysisNumberFormat = 1032,
  kAnalysisForEachViewDisplay = 1033,
  kAnalysisGetCalculationState = 1303,
  kAnalysisSetCalculationState = 1304,
  kAnalysisRoleSummary = 1753,
  /* class messages: the output catalogue (analysis_browser.h) ... */
  kAnalysisHasOutputGroup = 1350,
  kAnalysisHeadingCount = 1351,
  kAnalysisHeading = 1352,
  kAnalysisEntryCount = 1353,
  kAnalysisEntry = 1354,
  kAnalysisOutputHelp = 1358,
  /* ... and the output kinds */
  kAnalysisCreateInView = 1355,
  kAnalysisOutputKindCount = 1356,
  kAnalysisOutputKind = 1357,
  /* result messages; 1063 to 1068 carry nothing and are refused */
  kResultReservedFirst = 1063,
  kResultReservedLast = 1068,
  kResultSetAnalysis = 1050,
  kResultGetAnalysis = 1051,
  kResultSetCell = 1052,
  kResultGetCell = 1053,
  kResultSetStatus = 1054,
  kResultGetStatus = 1055,
  kResultToss = 1056,
  kResultCompute = 1057,
  kResultResynchronise = 1058,
  kResultUpdateOutputs = 1059,
  kResultCurveRequest = 1060,
  kResultCurveRelease = 1061,
  kResultValue = 1062,
  /* display messages a result forwards */
  kDisplayBuild = 1928,
  kDisplayRemove = 1929,
  /* analysis set and views */
  kAnalysisSetRemoveAnalysis = 1306,
  kDisplayRemoveVolatile = 1403,
};

/* 21: describe a variable's use. */
struct DescribeVariableUseMessage {
  OMMessage header;
  ObjectID variable;
  StringStore store;
  UInt8 flags;                /* in and out: 1 used, 2 used as nominal, or-ed in */
  UInt32 unused;
  UInt32 stringIndex;         /* out: the role's name in the store */
  UInt32 extra;               /* out: 0 */
};

/* One role of an analysis, as message 1000 lists them: 38 bytes, 2-byte
   packed, so plug-ins and browsers exchange the same block. */
#pragma pack(push, 2)
struct RoleDescription {
  unsigned char name[32];     /* Str31 */
  SInt16 role;
  UInt8 keyLetter;            /* first character of the role's item of STR# 1106; 0 below role 1 */
  UInt8 shown;
  UInt8 kind;
};
#pragma pack(pop)
static_assert(sizeof(RoleDescription) == 38, "RoleDescription is exchanged as 38 bytes");

/* One entry of the role summary of message 1753: 4 bytes. */
struct RoleKeyEntry {
  SInt16 role;
  UInt8 keyLetter;
  UInt8 spare;
};
static_assert(sizeof(RoleKeyEntry) == 4, "RoleKeyEntry is exchanged as 4 bytes");

/* 1000: role descriptions. */
struct RoleDescriptionsMessage {
  OMMessage header;
  SInt16 count;               /* out */
  Handle descriptions;        /* out: RoleDescription entries */
};

/* 1001: check variables. */
struct CheckVariablesMessage {
  OMMessage header;
  VarUsage usage;
  VarUsage accepted;          /* out */
  UInt32 acceptance;          /* out */
  UInt8 copied;               /* out: accepted is a copy the sender disposes */
};

/* 1002: accept variables. */
enum : UInt32 { kAcceptReplace = 2 };
enum : UInt32 { kAcceptModeWhole = 0, kAcceptModeEntries = 1 };
struct AcceptVariablesMessage {
  OMMessage header;
  UInt32 replace;             /* kAcceptReplace replaces the usage */
  VarUsage usage;
  UInt32 mode;
};

/* 1003: readiness. */
struct ReadinessMessage {
  OMMessage header;
  AnalysisStatus status;      /* out: 0 ready */
};

/* 1004: the usage. */
struct AnalysisUsageMessage {
  OMMessage header;
  VarUsage usage;             /* out */
};

/* 1005: rejected variables. */
struct RejectedVariablesMessage {
  OMMessage header;
  VarUsage checked;
  VarUsage rejected;          /* out: what goes to a clone */
};

/* 1006: the parameters; 1008: set the parameters (same layout, in). */
struct AnalysisParametersMessage {
  OMMessage header;
  Handle parameters;
};

/* 1007: options dialog. */
struct OptionsDialogMessage {
  OMMessage header;
  Handle parameters;          /* the copy the dialog works on */
  UInt8 changed;              /* out */
};

/* 1010: special output. */
struct SpecialOutputMessage {
  OMMessage header;
  SInt16 outputID;
  SInt16 count;
  Handle outputIDs;
  UInt8 special;              /* out */
};

/* 1013: update all outputs. */
struct UpdateAllOutputsMessage {
  OMMessage header;
  UInt32 kind;
  uintptr_t argument;
};

/* 1014: the display types a request for outputs adds. */
struct OutputsOfRequestMessage {
  OMMessage header;
  SInt16 outputID;
  SInt16 count;
  Handle outputItems;         /* u32 output item identifiers */
  SInt16 displayCount;        /* out */
  Handle displayTypes;        /* out: i16 each */
};

/* 1015 request displays, 1016 unrequest displays. */
struct RequestDisplaysMessage {
  OMMessage header;
  ObjectID view;
  SInt16 count;
  Handle displayTypes;        /* i16 each */
  UInt8 added;                /* out */
};

/* 1017: requested display types. */
struct RequestedDisplaysMessage {
  OMMessage header;
  SInt16 count;               /* out */
  Handle displayTypes;        /* out: i16 each, ascending; the caller disposes */
};

/* 1018: change the request count of a display type. */
struct RequestCountMessage {
  OMMessage header;
  SInt16 displayType;
  UInt8 add;
  UInt8 viewFlag;
};

/* 1019: request count of a display type. */
struct RequestCountOfTypeMessage {
  OMMessage header;
  SInt16 displayType;
  SInt32 count;               /* out */
};

/* The argument of 1021 kinds 2 and 3. */
struct ChangeKindArgument {
  Handle value;               /* the new usage or the new parameters */
  UInt8 replace;
};

/* 1021: change kind, sent before a change is applied. */
struct ChangeKindMessage {
  OMMessage header;
  UInt32 kind;
  ChangeKindArgument* argument;   /* 0 for kind 6 */
  Ptr changeData;             /* out: freed by 1022 */
  Handle rep;                 /* out: the AnalysisRep handle */
  UInt8 updateOutputs;        /* out */
  UInt8 recalculate;          /* out */
  SInt16 addCount;            /* out */
  Handle addTypes;            /* out: the sender disposes */
  SInt16 dropCount;           /* out */
  Handle dropTypes;           /* out: the sender disposes */
};

/* 1022: free change data. */
struct FreeChangeDataMessage {
  OMMessage header;
  UInt32 kind;
  Ptr changeData;
};

/* 1024: data source of an object for a class. */
struct DataSourceMessage {
  OMMessage header;
  ClassID sourceClass;
  SInt16 count;               /* out */
  ObjectID source;            /* out: when count is 1 */
  Handle sources;             /* out: when count is more */
};

/* 1025 get (out), 1026 set (in) the analysis set. */
struct AnalysisSetMessage {
  OMMessage header;
  ObjectID analysisSet;
};

/* 1027: subset information. */
struct AnalysisSubsetMessage {
  OMMessage header;
  SubsetInfoHandle subsetInfo;    /* out */
};

/* 1028: parameters, usage and subset information. */
struct AnalysisInfoMessage {
  OMMessage header;
  Handle parameters;          /* out */
  VarUsage usage;             /* out */
  SubsetInfoHandle subsetInfo;    /* out */
};

/* 1029: the data set of a column the analysis made (a calculated column
   of one of its displays); the framework's class answers 0. */
struct ColumnDataSetMessage {
  OMMessage header;
  ObjectID column;
  ObjectID dataSet;           /* out: 0 when the analysis names none */
};

/* 1031: status text. */
struct StatusTextMessage {
  OMMessage header;
  AnalysisStatus status;
  UInt32 extra;               /* out: 0 */
  unsigned char text[256];    /* out: Str255 */
};

/* A display's number-format item reference. */
struct DisplayItemRef {
  ObjectID object;
  SInt16 type;
  SInt16 number;
};

/* 1032: number format of a table; forwarded to the result showing it. */
struct NumberFormatMessage {
  OMMessage header;
  UInt32 kind;                /* 5 */
  void* format;
  Handle rep;                 /* filled by the analysis */
  AnalysisStatus status;      /* filled by the result */
  ObjectID display;
  DisplayItemRef item;
};

/* 1033: a callback for every view display of the analysis. */
typedef OMStatus (*AnalysisViewDisplayProc)(ObjectID display, ObjectID displayObject, uintptr_t refCon);
struct ForEachViewDisplayMessage {
  OMMessage header;
  AnalysisViewDisplayProc proc;
  uintptr_t refCon;
};

/* 1303: calculation state (out); 1304: set it. */
struct CalculationStateMessage {
  OMMessage header;
  CalculationState state;
  UInt8 spare;
};

/* 1753: role summary. */
struct RoleSummaryMessage {
  OMMessage header;
  UInt32 unused;
  SInt16 count;               /* out */
  Handle entries;             /* out: RoleKeyEntry each */
  UInt8 answered;             /* out */
};

/* 1355 (class message): create an analysis in a view. */
struct CreateAnalysisInViewMessage {
  OMMessage header;
  SInt16 outputID;
  ClassID analysisClass;
  ObjectID analysisSet;
  VarUsage usage;             /* the holding area's variables; may be 0 */
  SInt16 count;
  Handle outputIDs;
  UInt8 askOptions;
  UInt8 endedEarly;           /* out */
  UInt8 cancelled;            /* out */
  UInt8 stopped;              /* out */
};

/* 1356 (class message): number of output kinds. */
struct OutputKindCountMessage {
  OMMessage header;
  SInt16 unused;
  SInt16 count;               /* out */
};

/* 1357 (class message): one output kind. */
struct OutputKindMessage {
  OMMessage header;
  SInt16 unused;
  SInt16 kind;
  UInt32 outputID;            /* out */
  unsigned char name[256];    /* out: Str255 */
};

/* 1050/1051: set/get a result's analysis. */
struct ResultAnalysisMessage {
  OMMessage header;
  ObjectID analysis;
};

/* 1052/1053: set/get a result's cell. */
struct ResultCellMessage {
  OMMessage header;
  CellDesc cell;
};

/* 1054/1055: set/get a result's status. */
struct ResultStatusMessage {
  OMMessage header;
  AnalysisStatus status;
};

/* 1057: compute. */
struct ResultComputeMessage {
  OMMessage header;
  Handle rep;
  AnalysisStatus status;      /* out */
};

/* 1058: resynchronise. */
struct ResultResynchroniseMessage {
  OMMessage header;
  UInt32 kind;
  uintptr_t argument;
  Handle rep;
};

/* 1059: update outputs. */
struct UpdateOutputsMessage {
  OMMessage header;
  UInt32 kind;
  uintptr_t argument;
  Handle rep;
  AnalysisStatus status;      /* filled by the result */
};

/* 1061: curve release. */
struct CurveReleaseMessage {
  OMMessage header;
  UInt32 first;
  UInt32 second;
  Ptr block;
};

/* 1062: value of a result. */
struct ResultValueMessage {
  OMMessage header;
  SInt16 first;
  SInt16 second;
  Finger value;               /* out */
};

/* 1928 build, 1929 remove displays, forwarded by a result to its display. */
struct DisplayBuildMessage {
  OMMessage header;
  UInt16 flags;
  Handle rep;
  AnalysisStatus status;      /* filled by the result */
  ObjectID view;
  SInt16 count;
  Handle displayTypes;
  UInt8 added;                /* out */
};

/* 22: resolve stored identifiers. */
struct ResolveIdentifiersMessage {
  OMMessage header;
  UInt8 readFlag;
};

/* ---- Records ---- */

/* The initialisation argument of an analysis's create message. */
struct AnalysisInitRecord {
  ObjectID analysisSet;
  CalculationState calculationState;
};

/* The initialisation argument of a result object. */
struct ResultCreationRecord {
  CellDesc cell;              /* 0 for the only result of an unsplit analysis */
  ObjectID analysis;
  ClassID resultClass;
  ClassID displayClass;
  UInt16 resultDataSize;
  ObjectID display;           /* out: the display the result made */
};

/* The initialisation argument with which a result creates its display. */
struct DisplayCreationRecord {
  ClassID displayClass;
  ObjectID result;
  ObjectID analysis;
};

/* The outputs views and clients have asked for. */
struct DisplayRequestBlock {
  SInt16 displayTypeCount;    /* types are numbered 1 to this */
  SInt32 calculationTotal;
  SInt32 viewTotal;
  Handle requestCounts;       /* SInt32 per display type */
};

struct AnalysisResultEntry {
  ObjectID result;
  ObjectID display;
};

/* The data handle of an analysis object: this fixed part, then
   max(1, resultCount) AnalysisResultEntry records (AnalysisRepResults). */
struct AnalysisRep {
  ObjectID analysis;
  ObjectID analysisSet;
  AnalysisStatus status;
  CalculationState calculationState;
  UInt8 countRowsPerCell;
  UInt8 resultsPerCell;
  UInt8 byLevelAccess;
  Handle parameters;
  VarUsage usage;
  AccessMethod accessMethod;
  SubsetInfoHandle subsetInfo;
  Handle lentResults;
  UInt16 resultDataSize;
  DisplayRequestBlock requests;
  SInt16 resultCount;
};
static_assert(sizeof(AnalysisRep) % alignof(AnalysisResultEntry) == 0, "entries follow the fixed part");

/* Bytes of a representation with room for n results (at least one). */
inline Size AnalysisRepSize(SInt32 results) {
  return static_cast<Size>(sizeof(AnalysisRep)) +
         static_cast<Size>(results < 1 ? 1 : results) * static_cast<Size>(sizeof(AnalysisResultEntry));
}
inline AnalysisResultEntry* AnalysisRepResults(AnalysisRep* rep) {
  return reinterpret_cast<AnalysisResultEntry*>(reinterpret_cast<char*>(rep) + sizeof(AnalysisRep));
}

/* The data handle of a result object. */
struct AnalysisResultData {
  ObjectID result;
  CellDesc cell;              /* owned; 0 for the only result of an unsplit analysis */
  ObjectID analysis;
  AnalysisStatus status;
  Handle results;             /* owned: the plug-in's computed values */
  Handle privateData;         /* owned: resultDataSize bytes, zero-filled at creation */
  ObjectID display;           /* owned */
};

/* Callbacks of the stored N-dimensional cell arrays. */
typedef OSErr (*NDimCellWriter)(NDimArray* array, void* cell, ObjectID stream);
typedef OSErr (*NDimCellReader)(NDimArray* array, void* cell, ObjectID stream);
typedef OSErr (*NDimCellResolver)(NDimArray* array, void* cell);

/* The shell's services the framework uses, installed by the shell while the
   library loads (the shell lies above this layer). Uninstalled, notes and
   hints are not shown and window transactions answer 0. */
struct AnalysisShellHooks {
  void (*setNote)(SInt16 list, SInt16 item);      /* item < 1: the idle note */
  void (*errorHint)(SInt32 length, const unsigned char* text);
  void (*alertHint)(SInt32 length, const unsigned char* text);
  SInt16 (*beginWindowTransaction)(ObjectID windowObject, ConstStr255Param name);
  SInt16 (*endWindowTransaction)(ObjectID windowObject);
  void (*forgetWindowUndo)(ObjectID windowObject);
  /* A progress indicator without a stop button: shown with a title and a
     maximum, moved to a value, removed. Uninstalled, nothing is shown. */
  void* (*showIndicator)(ConstStr255Param title, SInt32 maximum);
  void (*indicatorValue)(void* indicator, SInt32 value);
  void (*removeIndicator)(void* indicator);
};

/* The floating variable browser lives in the interface layer, which puts
   this in place when the library loads: an analysis made with variables
   points the browser at its view. */
typedef OMStatus (*AnalysisBrowserProc)(ObjectID view);

struct FRecord;

extern "C" {

/* ---- Representation and creation ---- */
OMStatus InitAnalysisRep(Handle rep, ObjectID analysis, ClassID resultClass, ClassID displayClass,
                         UInt16 resultDataSize, UInt8 countRowsPerCell, UInt8 resultsPerCell,
                         SInt16 displayTypeCount, const AnalysisInitRecord* init);
void TossAnalysisRep(Handle rep);
Boolean SetUpCurrentAnalysis(Handle rep, UInt8* wasUnlocked);
void SetAnalysisStatus(ObjectID analysis, AnalysisStatus status);
void UpdateDisplayRequests(Handle rep, SInt16 displayType, UInt8 add, UInt8 viewFlag);
OMStatus IncrementAnalysisDisplayCount(ObjectID analysis, SInt16 displayType, UInt8 viewFlag);
OMStatus DecrementAnalysisDisplayCount(ObjectID analysis, SInt16 displayType, UInt8 viewFlag);
OMStatus GetRequestedDisplayList(ObjectID analysis, SInt16* count, Handle* displayTypes);

/* ---- Analysis class ---- */
VarUsage GetAnalysisVariables(ObjectID analysis);
Handle ReturnAnalysisParameters(ObjectID analysis);
SubsetInfoHandle GetSubsetInfo(ObjectID analysis);
OMStatus GetAnalysisInfo(ObjectID analysis, Handle* parameters, VarUsage* usage, SubsetInfoHandle* subsetInfo);
ObjectID GetAnalysisSet(ObjectID analysis);
ObjectID GetAnalysisView(ObjectID analysis);
ObjectID GetObjectsAnalysis(ObjectID object);
ObjectID GetVariablesAnalysis(ObjectID variable);
CalculationState GetCalculationState(ObjectID object);
void SetCalculationState(ObjectID object, CalculationState state, UInt8 spare);
OMStatus AdjustParsForSpecialOutput(ObjectID analysis, SInt16 outputID, SInt16 count, Handle outputIDs,
                                    UInt8* special);

/* ---- Variable assignment and checks ---- */
UInt32 VarOKForAnalysis(const VarUsageEntry* entry, VarUsage current, ObjectID analysis, ObjectID document);
UInt32 DoFinalVarChecks(VarUsage checked, VarUsage current);
OMStatus AnalysisSyncVarDependencies(Handle rep, VarUsage newUsage, UInt8 replace);
OMStatus UseTheseVariables(ObjectID analysis, VarUsage usage, UInt8 allToClone, VarUsage* rejected,
                           UInt32* acceptance);
OMStatus UseTheseVarsAndClone(ObjectID analysis, VarUsage usage, UInt8 allToClone, UInt8 calculateAnyway);
OMStatus UseTheseAnalysisParameters(ObjectID analysis, Handle parameters, UInt8 inTransaction, UInt8 announce,
                                    UInt8 recalculate);
OMStatus DoAnalysisParametersDialog(ObjectID analysis, UInt8 inTransaction, UInt8 announce, UInt8 recalculate);

/* ---- Calculation and status ---- */
OMStatus CalculateAnalysis(ObjectID analysis);
void TossAllResults(Handle rep);
void SetAnalysisNote(SInt16 list, SInt16 item);
void GetNKAErrorString(AnalysisStatus status, StringPtr text);
OMStatus GetAnalysisErrorString(ObjectID analysis, AnalysisStatus status, StringPtr text);
/* The process-wide computation switch (on at start-up). */
void SetAnalysisComputationSwitch(UInt8 on);
UInt8 GetAnalysisComputationSwitch(void);

/* ---- Analysis result ---- */
Boolean SetUpCurrentResult(Handle data, UInt8* wasUnlocked);
OMStatus TossAnalysisResult(ObjectID result);
OMStatus SyncResultForNewVars(ObjectID result, Handle rep, uintptr_t argument);
OMStatus SyncResultForNewPars(ObjectID result, Handle rep, uintptr_t argument);
OMStatus UpdateOutputs(ObjectID result, UInt32 kind, uintptr_t argument, Handle rep);
CellDesc GetAnalysisResultCell(ObjectID result);
OMStatus GetResultValue(ObjectID result, UInt16 first, UInt16 second, Finger* value);

/* ---- Stored analyses and results ---- */
UInt8 AnalysisResultsShouldFlatten(SInt32 mode);
OMStatus FlattenFRecord(ObjectID stream, const FRecord* record, UInt8 withFormat);
OMStatus UnflattenFRecordGivenType(ObjectID stream, FRecord* record, SInt32 format);
OMStatus UnflattenFRecord(ObjectID stream, FRecord* record);
OMStatus FlattenMatrix(ObjectID stream, MatrixHandle matrix, UInt8 withFormat);
OMStatus UnflattenMatrixGivenType(ObjectID stream, MatrixHandle* matrix, SInt32 format);
OMStatus UnflattenMatrix(ObjectID stream, MatrixHandle* matrix);
OMStatus FlattenNDimArray(ObjectID stream, NDimArray* array, NDimCellWriter writer);
OMStatus UnflattenNDimArray(ObjectID stream, NDimArray* array, SInt16 cellSize, NDimCellReader reader);
OMStatus NDimArrayResolveReferences(NDimArray* array, SInt16 cellSize, NDimCellResolver resolver);
OMStatus FlattenSubsetInfo(ObjectID owner, ObjectID stream, SubsetInfoHandle info);
OMStatus UnflattenSubsetInfo(ObjectID stream, SubsetInfoHandle* info);
OMStatus SubsetInfoResolveReferences(SubsetInfoHandle info);

/* The record is copied; nullptr removes what was installed. The previous
   record is copied to previous when it is not nil. */
void InstallAnalysisBrowserHook(AnalysisBrowserProc configure);
void InstallAnalysisShellHooks(const AnalysisShellHooks* hooks, AnalysisShellHooks* previous);
}

/* ---- Result messages forwarded to the display ---- */

/* The item-list operations of a display (1931, 1938), which a result passes
   to its display unchanged. */
enum : SInt32 {
  kDisplayItemListFirst = 1931,
  kDisplayItemListSecond = 1938,
};

#endif
