/*
** TCorrCov, the correlation and covariance analysis: which of its seven
** outputs the user wants, casewise or pairwise deletion, the confidence
** level of the limits, the options dialog, and the data set that receives
** the correlation matrix as columns. The shared protocol (creation,
** readiness, catalogue, statuses) goes through the plug-ins' skeleton; the
** stored settings, the variable check, the outputs of 7050 and the change
** kinds are this class's own.
**
** The columns' data set lives exactly as long as the matrix-as-columns
** switch is on: the dialog and a clone make it, turning the switch off or
** disposing the analysis disposes it, and its rows follow the number of
** test variables.
*/
#include <cmath>
#include <cstring>

#include "data_access.h"
#include "data_set.h"
#include "hints.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/corrcov/corrcov.h"
#include "string_store.h"

namespace corrcov {

namespace {

using namespace nbplugin;

constexpr ClassID kGeneratedDataSetClass = kTAGDataSetClass;
constexpr SInt16 kDataSetNameItem = 8;
constexpr double kDefaultLevel = 95.0;
constexpr AnalysisStatus kNoTestVariable = 426, kOneTestVariable = 425;
constexpr SInt16 kListDataSetColumns = kADCalculatedVariables;
/* Bytes of the stored settings after the version. */
constexpr UInt32 kStoredZeroBytes = 16;

/* Dialog items. */
enum : SInt16 {
  kItemCorrelations = 4,
  kItemCovariances = 5,
  kItemPartials = 6,
  kItemCasewise = 8,
  kItemPairwise = 9,
  kItemShowDeterminant = 11,
  kItemTests = 12,
  kItemLimits = 13,
  kItemLevel = 14,
  kItemColumns = 15,
};
constexpr SInt16 kLevelHintItem = 2;

// The pointer is read through the handle, so it holds only while the block stays where it is; code
// below calls this again after making or disposing a data set.
CorrCovSettings* SettingsOf(Handle h) { return reinterpret_cast<CorrCovSettings*>(*h); }

/* Whether display type t is on under the settings. */
bool TypeOn(const CorrCovSettings& s, SInt16 displayType) {
  switch (displayType) {
    case kCorrelationMatrix: return s.s[kShowCorrelations];
    case kCovarianceMatrix: return s.s[kShowCovariances];
    case kPartialMatrix: return s.s[kShowPartials];
    case kPairCountMatrix: return s.s[kPairwise];
    // One table shows both tests and limits, so either switch turns it on and it goes off only
    // when both are off.
    case kPairTable: return s.s[kShowTests] || s.s[kShowLimits];
    case kDeterminantTable: return s.s[kShowDeterminant];
    case kColumnsType: return s.s[kMatrixAsColumns];
    default: return false;
  }
}

/* ---- CorrCovSettings ---- */

Handle NewSettings() {
  // Clearing gives casewise deletion, no data set and every output off but the correlation matrix
  // set below. Null means there was no memory.
  Handle h = NiceNewHandleClear(sizeof(CorrCovSettings));
  if (h != nullptr) {
    SettingsOf(h)->s[kShowCorrelations] = 1;
    SettingsOf(h)->level = kDefaultLevel;
  }
  return h;
}

// Compares field by field, since padding in the record could differ between two equal settings.
// The data set id counts too, so making or disposing the columns' data set is a change in itself.
Boolean SettingsDiffer(Handle a, Handle b) {
  const CorrCovSettings x = *SettingsOf(a), y = *SettingsOf(b);
  /* A NaN level compares unequal, so it counts as a change. */
  return std::memcmp(x.s, y.s, sizeof x.s) != 0 || x.dataSet != y.dataSet || !(x.level == y.level);
}

// A correlation needs a pair: no test variable gives 426, one gives 425, and two or more give 0,
// which is ready.
AnalysisStatus Readiness(Handle rep) {
  const SInt16 n = CountUsage(RepOf(rep)->usage, kRoleContinuous);
  return n == 0 ? kNoTestVariable : n == 1 ? kOneTestVariable : AnalysisStatus(0);
}

/* ---- The columns' data set ---- */

OMStatus MakeColumnsDataSet(ObjectID analysis, ObjectID* dataSet) {
  Str255 name;
  GetIndString(name, kTitles, kDataSetNameItem);
  *dataSet = 0;
  // The data set goes into the document of the analysis passed in, so a clone must pass the new
  // object's id and not the original's.
  const OMStatus status = CreateNewDataSet(OMGetObjectDocument(analysis), kGeneratedDataSetClass, name, dataSet);
  if (status != kOMDone) return status;
  MarkDataSet(*dataSet);
  return kOMDone;
}

// Does nothing for id 0 or an object that is gone, so callers need not check first. The count is
// set only when it differs: with 5 rows already there, asking for 5 leaves the data set untouched.
void SetColumnsRows(ObjectID dataSet, SInt32 rows) {
  if (dataSet == 0 || !OMObjectIsReallyHere(dataSet)) return;
  SInt32 firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
  GetDataSetBounds(dataSet, &firstRow, &firstColumn, &lastRow, &lastColumn);
  if (lastRow != rows) SetDataSetRowCount(dataSet, rows);
}

/* ---- Options dialog ---- */

struct DialogContext {
  // The dialog edits this copy and leaves the rep's own settings alone, which lets
  // FollowColumnsSwitch compare old with new after OK.
  Handle copy;
};

void DialogOpening(ObjectID dialog, void* context) {
  const CorrCovSettings s = *SettingsOf(static_cast<DialogContext*>(context)->copy);
  DlgSetCheckBox(dialog, kItemCorrelations, s.s[kShowCorrelations]);
  DlgSetCheckBox(dialog, kItemCovariances, s.s[kShowCovariances]);
  DlgSetCheckBox(dialog, kItemTests, s.s[kShowTests]);
  DlgSetCheckBox(dialog, kItemLimits, s.s[kShowLimits]);
  // Partial correlations and the determinant go only with casewise deletion, a rule DialogClosing
  // enforces as well, so under pairwise both boxes open unchecked.
  if (!s.s[kPairwise]) {
    DlgSetCheckBox(dialog, kItemPartials, s.s[kShowPartials]);
    DlgSetCheckBox(dialog, kItemShowDeterminant, s.s[kShowDeterminant]);
    DlgSetRadioButton(dialog, kItemCasewise);
  } else {
    DlgSetCheckBox(dialog, kItemPartials, 0);
    DlgSetCheckBox(dialog, kItemShowDeterminant, 0);
    DlgSetRadioButton(dialog, kItemPairwise);
  }
  SetUserEnteredDouble(dialog, kItemLevel, s.level);
  DlgSelectEditText(dialog, kItemLevel);
  DlgSetCheckBox(dialog, kItemColumns, s.s[kMatrixAsColumns]);
}

// Only the limits use the level, so a hit in its field turns them on; a box that is already
// checked is left alone.
void DialogItemHit(ObjectID dialog, SInt16 item, void*) {
  if (item == kItemLevel && !DlgGetCheckBox(GetCmdoDialogStateHdl(dialog), kItemLimits))
    DlgSetCheckBox(dialog, kItemLimits, 1);
}

UInt8 DialogValidate(ObjectID dialog, SInt16 item, void*) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  // The level is judged only when its own field is the item, the limits are on and the text was
  // changed; anything else passes.
  if (item != kItemLevel || !DlgGetCheckBox(state, kItemLimits) || !GetUserChangedText(state, kItemLevel)) return 1;
  double level = 0;
  // Both ends are excluded. The limits take the normal quantile at level / 200 + 0.5, which is
  // 0.975 for 95 but 1 for 100, where no finite quantile exists.
  if (GetUserEnteredDouble(dialog, kItemLevel, &level) && level > 0 && level < 100) return 1;
  DisplayNonBalloonHintFromRes(kErrorTexts, kLevelHintItem, 'STR#', kErrorHint, 0);
  return 0;
}

void DialogClosing(ObjectID dialog, SInt16 item, void* context) {
  // Only item 1, the OK button, writes to the copy; closing in another way leaves it as it was.
  if (item != 1) return;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  CorrCovSettings& s = *SettingsOf(static_cast<DialogContext*>(context)->copy);
  s.s[kShowCorrelations] = DlgGetCheckBox(state, kItemCorrelations) ? 1 : 0;
  s.s[kShowCovariances] = DlgGetCheckBox(state, kItemCovariances) ? 1 : 0;
  // The deletion mode must be read before the two lines below, which force partials and
  // determinant to 0 when it is pairwise.
  s.s[kPairwise] = DlgGetRadioButton(state, kItemPairwise) ? 1 : 0;
  s.s[kShowPartials] = !s.s[kPairwise] && DlgGetCheckBox(state, kItemPartials) ? 1 : 0;
  s.s[kShowDeterminant] = !s.s[kPairwise] && DlgGetCheckBox(state, kItemShowDeterminant) ? 1 : 0;
  s.s[kShowTests] = DlgGetCheckBox(state, kItemTests) ? 1 : 0;
  s.s[kShowLimits] = DlgGetCheckBox(state, kItemLimits) ? 1 : 0;
  /* An untouched field leaves the level as it was. */
  double level = s.level;
  if (GetUserModifiedDouble(dialog, kItemLevel, &level))
    s.level = level;
  else if (s.s[kShowLimits])
    s.level = kDefaultLevel;
  s.s[kMatrixAsColumns] = DlgGetCheckBox(state, kItemColumns) ? 1 : 0;
}

/* After OK: the columns' data set follows the switch. */
void FollowColumnsSwitch(Handle rep, Handle copy) {
  const CorrCovSettings old = *SettingsOf(RepOf(rep)->parameters);
  CorrCovSettings& now = *SettingsOf(copy);
  // The test for 0 keeps a data set that the copy already names from being replaced and left
  // without an owner.
  if (!old.s[kMatrixAsColumns] && now.s[kMatrixAsColumns] && now.dataSet == 0) {
    ObjectID dataSet = 0;
    if (MakeColumnsDataSet(RepOf(rep)->analysis, &dataSet) == kOMDone) {
      // Reached through the handle again and not through now, because making the data set may have
      // moved the block.
      SettingsOf(copy)->dataSet = dataSet;
      // The matrix has one row for each test variable, so 4 variables give 4 rows; with none yet,
      // the row count is left for NewVariables to set.
      const SInt16 p = CountUsage(RepOf(rep)->usage, kRoleContinuous);
      if (p > 0) SetDataSetRowCount(dataSet, p);
    }
  } else if (old.s[kMatrixAsColumns] && !now.s[kMatrixAsColumns] && now.dataSet != 0) {
    ObjectID dataSet = now.dataSet;
    if (OMObjectIsReallyHere(dataSet)) OMDisposeObject(&dataSet);
    // The id is cleared even when the object was already gone, so that nothing later follows a
    // dead id.
    SettingsOf(copy)->dataSet = 0;
  }
}

Boolean OptionsDialog(Handle rep, Handle copy) {
  DialogContext context{copy};
  const DialogRoutines routines{DialogOpening, DialogItemHit, DialogClosing, DialogValidate, &context};
  Boolean accepted = false;
  // A failed or cancelled dialog returns before the columns' data set is touched. It is made or
  // disposed only for accepted settings, and its id travels in the copy.
  if (RunOptionsDialog(kDialogID, routines, &accepted) != kOMDone || !accepted) return false;
  FollowColumnsSwitch(rep, copy);
  return true;
}

/* ---- Change kinds ---- */

template <class Each>
void ForEachResult(Handle rep, Each each) {
  // The entries are reached through the rep's handle afresh on each turn, since the callback may
  // move memory. For the same reason a callback must take what it needs from its entry before it
  // calls anything that allocates.
  const SInt16 count = RepOf(rep)->resultCount;
  for (SInt16 i = 0; i < count; ++i) each(AnalysisRepResults(RepOf(rep))[i]);
}

OMStatus NewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage usage = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const SInt16 before = CountUsage(RepOf(rep)->usage, kRoleContinuous);
  // The rep still holds the old usage here, so the coming count is worked out from the offered
  // usage and the replace flag.
  const SInt16 after = GetNewUsageCount(RepOf(rep)->usage, usage, replace, kRoleContinuous);
  // Only the number of test variables matters: going from 3 to 4 updates the outputs, while
  // swapping 3 for 3 others does not and ends the work here.
  m.updateOutputs = before != after ? 1 : 0;
  const CorrCovSettings s = *SettingsOf(RepOf(rep)->parameters);
  if (before == after || !s.s[kMatrixAsColumns]) return kOMDone;
  bool short_ = false;
  ForEachResult(rep, [&](const AnalysisResultEntry& e) {
    // The columns output has one column for each test variable. One display that cannot be brought
    // to the new count is enough to have the columns type added again below, once for all
    // displays.
    if (e.display != 0 && !SyncADItems(e.display, kColumnsType, UInt16(after), kListDataSetColumns))
      short_ = true;
  });
  if (short_) {
    Handle add = NiceNewHandleClear(2);
    if (add != nullptr) {
      *reinterpret_cast<SInt16*>(*add) = kColumnsType;
      // The two-byte handle holds a single type and passes to the message, so it is not disposed
      // here. Without memory for it nothing is added, and the row count below is still set.
      m.addCount = 1;
      m.addTypes = add;
    }
  }
  SetColumnsRows(s.dataSet, after);
  return kOMDone;
}

/* The display types of `list` that `on` turns on and `requested` has not
   (adding), or that are requested and `on` turns off (dropping). */
Handle TypeList(const CorrCovSettings& s, const DisplayRequestBlock& requests, bool adding, SInt16* count) {
  *count = 0;
  // Room for all seven types at two bytes each; NewSettingsReaction cuts the handle down to the
  // count.
  Handle h = NiceNewHandleClear(kDisplayTypes * 2);
  if (h == nullptr) return nullptr;
  for (SInt16 t = kCorrelationMatrix; t <= kDisplayTypes; ++t) {
    const bool requested = DisplayIsRequested(&requests, t);
    // With covariances just switched on and not yet requested, type 2 enters the adding list;
    // switched off while still requested, it enters the dropping list. A type whose switch and
    // request agree enters neither.
    if (adding ? (TypeOn(s, t) && !requested) : (!TypeOn(s, t) && requested))
      reinterpret_cast<SInt16*>(*h)[(*count)++] = t;
  }
  return h;
}

OMStatus NewSettingsReaction(Handle rep, ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.recalculate = 1;
  m.updateOutputs = 0;
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  if (next == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  // Both settings are copied out before TypeList allocates, so moved blocks cannot spoil the
  // comparisons below.
  const CorrCovSettings old = *SettingsOf(RepOf(rep)->parameters), now = *SettingsOf(next);
  SInt16 addCount = 0, dropCount = 0;
  Handle add = TypeList(now, RepOf(rep)->requests, true, &addCount);
  Handle drop = TypeList(now, RepOf(rep)->requests, false, &dropCount);
  // If either list is missing, both are given up, so displays are never added without the matching
  // drops or the other way round.
  if (add == nullptr || drop == nullptr) {
    DisposeAndClear(&add);
    DisposeAndClear(&drop);
    addCount = dropCount = 0;
  }
  // An empty list becomes a null handle, and the other is cut to its length, so 2 types leave 4
  // bytes.
  for (auto [h, n] : {std::pair<Handle*, SInt16>{&add, addCount}, {&drop, dropCount}}) {
    if (*h == nullptr) continue;
    if (n == 0)
      DisposeAndClear(h);
    else
      SetHandleSize(*h, Size(n) * 2);
  }
  // The lists are stored before the early returns below, so a new deletion mode or level still
  // delivers its added and dropped types.
  m.addCount = addCount;
  m.addTypes = add;
  m.dropCount = dropCount;
  m.dropTypes = drop;
  // Casewise and pairwise draw on different rows, so no matrix computed under one mode can serve
  // the other and all results are tossed.
  if (old.s[kPairwise] != now.s[kPairwise]) {
    TossAllResults(rep);
    return kOMDone;
  }
  OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
  // The limits stay on but the level moved, say from 95 to 99. Each result is told of the new
  // parameters, and the status goes back to no results so that the limits are computed again. The
  // comparison is written so that a NaN level counts as moved.
  if (old.s[kShowLimits] && now.s[kShowLimits] && !(old.level == now.level)) {
    m.updateOutputs = 1;
    RepOf(rep)->status = kAnalysisNoResults;
    ForEachResult(rep, [&](const AnalysisResultEntry& e) {
      if (e.result != 0) SyncResultForNewPars(e.result, rep, kUpdateNewParameters);
    });
    return kOMDone;
  }
  // The pair table stays requested while either tests or limits is on, so its contents can change
  // without its type being added or dropped.
  if (DisplayIsRequested(&RepOf(rep)->requests, kPairTable))
    m.updateOutputs = old.s[kShowTests] != now.s[kShowTests] || old.s[kShowLimits] != now.s[kShowLimits] ? 1 : 0;
  // Switching something on may need matrices not yet computed; switching off needs none. Tests and
  // limits are checked by name because, when one is on already, adding the other puts no new type
  // in the list and addCount stays 0.
  if (addCount > 0 || (!old.s[kShowTests] && now.s[kShowTests]) || (!old.s[kShowLimits] && now.s[kShowLimits]))
    RepOf(rep)->status = kAnalysisNoResults;
  return kOMDone;
}

// Empties the columns in each display and takes the data set down to no rows, but keeps the data
// set itself, since the switch is still on.
OMStatus TossReaction(Handle rep, ChangeKindMessage&) {
  const CorrCovSettings s = *SettingsOf(RepOf(rep)->parameters);
  if (s.s[kMatrixAsColumns]) {
    ForEachResult(rep, [&](const AnalysisResultEntry& e) {
      if (e.display != 0) SyncADItems(e.display, kColumnsType, 0, kListDataSetColumns);
    });
  }
  SetColumnsRows(s.dataSet, 0);
  return kOMDone;
}

/* ---- Catalogue ---- */

const CatalogueEntry kOutputs[] = {{0, kOutputID, kNotes, 1, 1}};
const CatalogueKind kCatalogue[] = {{kOutputOrdinary, 0, nullptr, 1, kOutputs}};
const OutputDescription kDescriptions[] = {{kOutputOrdinary, kOutputID, kOutputHelp, 2}};

// The private size gives one byte to each kChanged flag, 0 to 6. The settings writer and reader
// are null because Flatten and Unflatten store the settings themselves, and the initial status is
// what Readiness answers for an empty usage.
const AnalysisClassDesc kDesc = {
    .analysisCode = kAnalysisCode,
    .resultCode = kResultCode,
    .displayCode = kDisplayCode,
    .nameID = kNameID,
    .privateSize = kPrivateFlags,
    .countRowsPerCell = 0,
    .resultsPerCell = 1,
    .displayTypeCount = kDisplayTypes,
    .initialStatus = kNoTestVariable,
    .rolesAlike = 0,
    .itemDescriptionList = kItemDescriptions,
    .newSettings = NewSettings,
    .writeSettings = nullptr,
    .readSettings = nullptr,
    .settingsDiffer = SettingsDiffer,
    .settingsVersions = {kSettingsVersion, 0},
    .readiness = Readiness,
    .optionsDialog = OptionsDialog,
    .changes = {.newVariables = NewVariables, .newSettings = NewSettingsReaction, .toss = TossReaction},
    .outputs = nullptr,
    .outputCount = 0,
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(CorrCovOutcome),
    .compute = nullptr,
    .freeResults = nullptr,
    .writeResults = nullptr,
    .readResults = nullptr,
    .resync = nullptr,
    .viewClass = nullptr,
    .setUpVariables = nullptr,
    .variableCallback = nullptr,
    .viewDisplayCallback = nullptr,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

/* ---- Messages ---- */

OMStatus Flatten(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  // The parent's part is written first; Unflatten reads in the same order.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  if (RepOf(rep)->parameters == nullptr) return kAnalysisNotAnswered;
  const CorrCovSettings s = *SettingsOf(RepOf(rep)->parameters);
  UInt32 stored = 0;
  // A live id means nothing in a document, so it is turned into a stored one before the block is
  // written. Without a valid data set, 0 is stored.
  if (s.dataSet != 0 && OMValidObjectID(s.dataSet)) FlattenObjectId(m.stream, m.header.target, s.dataSet, &stored);
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context);
    // The fields and their order must match Unflatten: version 4 bytes, switches 8, stored id 4,
    // level 8 and zeros 16, or 40 in all. A change here needs the same change there.
    w.U32(kSettingsVersion);
    w.Bytes(s.s, sizeof s.s);
    w.U32(stored);
    w.F64(s.level);
    const UInt8 zeros[kStoredZeroBytes] = {};
    w.Bytes(zeros, sizeof zeros);
  });
}

OMStatus Unflatten(UnflattenMessage& m) {
  // The parent must read first, as the rep checked below is the one it leaves in the message.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  FailContext context;
  CorrCovSettings s{};
  UInt32 stored = 0;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    r.Version({kSettingsVersion});
    r.Bytes(s.s, sizeof s.s);
    // The switches are stored as bytes but mean only off or on, so a 2 makes the whole read fail.
    for (UInt8 b : s.s) r.Require(b <= 1);
    stored = r.U32();
    s.level = r.F64();
    UInt8 zeros[kStoredZeroBytes];
    r.Bytes(zeros, sizeof zeros);
  });
  // The new handle is made only after a complete read, and the rep is not touched until it exists,
  // so a failure never leaves half-read settings behind.
  Handle settings = status == kOMDone ? NiceNewHandleClear(sizeof(CorrCovSettings)) : nullptr;
  if (status == kOMDone && settings == nullptr) status = memFullErr;
  if (status != kOMDone) return DropUnmadeAnalysis(m, status);
  s.dataSet = stored == 0 ? 0 : UnflattenObjectId(m.stream, &stored);
  *SettingsOf(settings) = s;
  // Settings the rep already holds are disposed first; overwriting the field alone would leak
  // them.
  DisposeAndClear(&RepOf(rep)->parameters);
  RepOf(rep)->parameters = settings;
  return kOMDone;
}

OMStatus Resolve(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone || !ValidRep(m->data) || RepOf(m->data)->parameters == nullptr) return status;
  // Until now the field holds the id as UnflattenObjectId gave it. It is resolved in a local and
  // written back through the handle, since resolving may move the block.
  ObjectID dataSet = SettingsOf(RepOf(m->data)->parameters)->dataSet;
  if (dataSet == 0) return status;
  status = SimpleResolutionWErr(&dataSet);
  SettingsOf(RepOf(m->data)->parameters)->dataSet = dataSet;
  return status;
}

OMStatus Clone(OMCloneMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.newData == nullptr) return status;
  Handle copy = m.newData;
  Handle settings = RepOf(copy)->parameters;
  if (settings == nullptr) return kOMDone;
  // The copied settings still name the original's data set. Clearing the id before anything can
  // fail keeps the clone from ever disposing a data set it does not own.
  SettingsOf(settings)->dataSet = 0;
  if (!SettingsOf(settings)->s[kMatrixAsColumns]) return kOMDone;
  ObjectID dataSet = 0;
  status = MakeColumnsDataSet(m.newObject, &dataSet);
  if (status != kOMDone) {
    // Without its data set the clone is given up whole: its rep is tossed and freed, and newData
    // is cleared so that nobody uses the dead handle.
    TossAnalysisRep(copy);
    DisposeAndClear(&copy);
    m.newData = nullptr;
    return status;
  }
  SettingsOf(RepOf(copy)->parameters)->dataSet = dataSet;
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  if (ValidRep(m->data) && RepOf(m->data)->parameters != nullptr) {
    // The data set goes before the parent's disposal, while the settings that name it can still be
    // read.
    ObjectID dataSet = SettingsOf(RepOf(m->data)->parameters)->dataSet;
    if (dataSet != 0 && OMObjectIsReallyHere(dataSet)) OMDisposeObject(&dataSet);
    SettingsOf(RepOf(m->data)->parameters)->dataSet = 0;
  }
  return OMInheritMessage(m);
}

/* 1001: a grouping variable is never a test variable. */
OMStatus CheckVariables(CheckVariablesMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  VarUsage u = m.accepted;
  if (status != kOMDone || u == nullptr || UsageCount(u) < 1) return status;
  // Variables being taken away are accepted as offered; the grouping rule below is for variables
  // being added.
  if (OffersRemoval(u)) {
    m.acceptance = kAcceptAll;
    return kOMDone;
  }
  SInt16 accepted = 0;
  for (SInt16 i = 1; i <= UsageCount(u); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(u, i, &e);
    // Only entries the parent accepted are judged again, so a refusal it has already given keeps
    // its own tag.
    if (e.tag == kVarAccepted && e.role == kRoleNominal) {
      e.tag = kVarWrongAppearance;
      SetUsageEntry(u, i, &e);
    }
    if (e.tag == kVarAccepted) ++accepted;
  }
  // Of 3 offered variables with one grouping variable, 2 stay accepted and the answer is some.
  // Unless none is left, DoFinalVarChecks then decides the final answer against the current usage.
  m.acceptance = accepted == 0 ? kAcceptNone : accepted == UsageCount(u) ? kAcceptAll : kAcceptSome;
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(u, RepOf(m.header.data)->usage);
  return kOMDone;
}

/* 1014: 7050 stands for every display type that is on. */
OMStatus OutputsWanted(OutputsOfRequestMessage& m) {
  // Cleared first, so that every early return answers with no displays.
  m.displayCount = 0;
  m.displayTypes = nullptr;
  if (m.outputID != kOutputOrdinary || m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr)
    return kOMDone;
  bool asked = false;
  // The ids take four bytes each, and the search is bounded by the handle as well as by the count:
  // 12 bytes hold 3 ids, so a count of 5 still looks at only 3.
  const Size ids = GetHandleSize(m.outputItems) / 4;
  for (Size i = 0; i < ids && i < Size(m.count); ++i)
    asked = asked || reinterpret_cast<const UInt32*>(*m.outputItems)[i] == kOutputID;
  if (!asked || !ValidRep(m.header.data)) return kOMDone;
  const CorrCovSettings s = *SettingsOf(RepOf(m.header.data)->parameters);
  Handle types = NiceNewHandleClear(kDisplayTypes * 2);
  if (types == nullptr) return kOMDone;
  SInt16 n = 0;
  for (SInt16 t = kCorrelationMatrix; t <= kDisplayTypes; ++t)
    if (TypeOn(s, t)) reinterpret_cast<SInt16*>(*types)[n++] = t;
  // With correlations and pairwise deletion on, the list is types 1 and 4 and shrinks to 4 bytes.
  // The handle then passes to the message.
  SetHandleSize(types, Size(n) * 2);
  m.displayCount = n;
  m.displayTypes = types;
  return kOMDone;
}

OMStatus Reestablish(OMMessage* m) {
  if (ValidRep(m->data) && RepOf(m->data)->parameters != nullptr) {
    const ObjectID dataSet = SettingsOf(RepOf(m->data)->parameters)->dataSet;
    if (dataSet != 0 && OMObjectIsReallyHere(dataSet)) {
      Str255 name;
      // The name is taken from the string list again, replacing the one the data set came with,
      // before it is told that the application has started.
      GetIndString(name, kTitles, kDataSetNameItem);
      OMSetNameString(dataSet, name);
      OMSendSimpleMsg(dataSet, kOMApplicationStart);
    }
  }
  return OMInheritMessage(m);
}

OMStatus ColumnDataSet(ColumnDataSetMessage& m) {
  if (!ValidRep(m.header.data) || RepOf(m.header.data)->parameters == nullptr) return kAnalysisNotAnswered;
  // While the columns switch is off the id is 0, and that is still a successful answer.
  m.dataSet = SettingsOf(RepOf(m.header.data)->parameters)->dataSet;
  return kOMDone;
}

}  // namespace

// Messages that touch the stored settings, the data set, the variable check or output 7050 are
// taken here; the rest go to the shared skeleton with kDesc. OutputsWanted and ColumnDataSet
// answer alone, while the other handlers call the parent themselves, at the point their order
// needs.
OMStatus AnalysisDispatch(OMMessage* m) {
  switch (m->code) {
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(m));
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return Resolve(m);
    case kAnalysisCheckVariables: return CheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisOutputsOfRequest: return OutputsWanted(OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisReestablish: return Reestablish(m);
    case kAnalysisColumnDataSet: return ColumnDataSet(OMArgs<ColumnDataSetMessage>(m));
    default: return DispatchAnalysis(kDesc, m);
  }
}

}  // namespace corrcov
