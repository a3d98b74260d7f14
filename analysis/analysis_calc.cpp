/*
** Calculation (message 1011): readiness, an access method over the usage,
** the subset cells of the split variables with one result per non-empty
** cell, each result's computation, and the statuses, notes and output
** updates that follow. Also tossing results and rebuilding the per-cell
** results when the split variables change.
**
** Invariant: the analysis status is final before any result hears of it;
** results past a stop (and all results when the analysis cannot compute)
** carry the analysis status so that every output shows its text. The
** access method lives only for the length of one calculation.
*/
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "analysis_sets.h"
#include "analysis.h"
#include "analysis/analysis_internal.h"
#include "busy_signals.h"
#include "data_column.h"
#include "om_changes.h"
#include "pascal_strings.h"
#include "view_services.h"
#include "platform/memory/memory.h"
#include "variables.h"

using nbanalysis::Rep;

namespace {

/* One result per cell is kept in an i16 count, so cells stop below it. */
constexpr SInt32 kMaxSubsetCells = 32767;
// Number of the item list inside a display that the notes and the removal of volatile items walk
// through; items in a display's other lists do not hear of them.
constexpr UInt16 kViewDisplayList = 3;

// A result and its display while BuildCells sorts the old results into cells. A pair of zeros
// marks a cell that still needs a new result.
struct ResultPair {
  ObjectID result;
  ObjectID display;
};

// The walk's reference value is the message code itself, not a pointer. The item's answer is
// dropped and kOMDone returned, so an item that does not know the message does not show up as a
// failure of the walk.
OMStatus SendToViewDisplay(const ADItem* item, uintptr_t code) {
  OMSendSimpleMsg(item->object, SInt32(code));
  return kOMDone;
}

// The reference value is the address of a length-prefixed string in the caller's frame, so it is
// good only while the walk runs.
OMStatus NoteViewDisplay(const ADItem* item, uintptr_t text) {
  AddNoteToDisplayObject(item->object, reinterpret_cast<const unsigned char*>(text), 1);
  return kOMDone;
}

// The count and the entry are read again on each pass because the procedure sends messages, which
// may change the list or move the representation.
void ForEachViewDisplay(Handle rep, ADItemProc proc, uintptr_t refCon) {
  for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
    ObjectID display = nbanalysis::Result(rep, i).display;
    if (display != 0) DoForEachADItem(display, kViewDisplayList, proc, refCon);
  }
}

// The id comes in by value, so the caller's own slot keeps its number. Both callers therefore zero
// the list entry before they call this.
void DisposeResult(ObjectID result) {
  if (result != 0 && OMObjectIsReallyHere(result)) OMDisposeObject(&result);
}

// The pointer leads into a relocatable block and goes stale once that block moves, so it is asked
// for again at each use instead of being kept.
CellDescHead* Head(CellDesc cell) { return reinterpret_cast<CellDescHead*>(*cell); }

CellDescEntry* CellEntries(CellDesc cell) {
  return reinterpret_cast<CellDescEntry*>(*cell + sizeof(CellDescHead));
}

// Trusts the stored count only as far as the block's size bears it out: a head that says 5 in a
// block with room for 3 entries gives 3, and a negative count gives 0. Loops over the entries so
// stay inside the block.
SInt16 CellEntryCount(CellDesc cell) {
  Size room = (GetHandleSize(cell) - static_cast<Size>(sizeof(CellDescHead))) /
              static_cast<Size>(sizeof(CellDescEntry));
  SInt16 n = Head(cell)->count;
  if (n < 0) return 0;
  return static_cast<Size>(n) > room ? SInt16(room) : n;
}

/* A result's cell made while variables were accepted takes the non-empty
   number and the level values this calculation's access method reads. */
void RefreshCellFromAccess(CellDesc cell, AccessMethod am, SInt32 nonEmpty) {
  // A result without a cell, or with a block too short for the head, is left as it is.
  if (cell == nullptr || GetHandleSize(cell) < static_cast<Size>(sizeof(CellDescHead))) return;
  Head(cell)->nonEmpty = UInt32(nonEmpty);
  for (SInt16 i = 0; i < CellEntryCount(cell); ++i) {
    /* A cell made before this access method existed has no access index. */
    CellEntries(cell)[i].accessIndex = FindAccessVarIndex(am, CellEntries(cell)[i].variable);
    // The entry is copied out because the calls below can allocate memory and move the cell's
    // block; the results are written back through a fresh CellEntries.
    CellDescEntry e = CellEntries(cell)[i];
    Finger value;
    ClearFinger(&value);
    ReturnNominalValue(am, e.accessIndex, e.level, &value);
    // A text value that is not owned points at characters held elsewhere. The cell outlives the
    // access method, which is trashed at the end of the calculation, so it gets its own copy.
    if ((value.type == kTextType || value.type == kCompileMeType) && !value.owns) {
      StringPtr text = nullptr;
      // The value field is raw storage that holds a pointer for these types, so the pointer's
      // bytes are copied out and back in rather than read through a cast.
      std::memcpy(&text, value.value, sizeof text);
      if (text != nullptr) {
        Ptr own = NewPtrFromPString(text);
        std::memcpy(value.value, &own, sizeof own);
        // When the copy fails the pointer is null and owns stays 0, so disposing of the value
        // later does not free something that was not allocated.
        value.owns = own != nullptr ? 1 : 0;
      }
    }
    // The old value may own text of its own and has to be released before the new one overwrites
    // it.
    DisposeFinger(&CellEntries(cell)[i].value);
    CellEntries(cell)[i].value = value;
  }
}

/* Puts the table into the representation's result list. */
OMStatus StoreResults(Handle rep, const std::vector<ResultPair>& table) {
  SInt32 n = SInt32(table.size());
  if (nbanalysis::SetResultRoom(rep, n) != noErr) return kAnalysisNoMemory;
  // Taken after SetResultRoom, since making room may move the block. The loop below makes no
  // calls, so the pointer holds for its length.
  AnalysisResultEntry* entries = AnalysisRepResults(Rep(rep));
  for (SInt32 i = 0; i < n; ++i) entries[i] = AnalysisResultEntry{table[i].result, table[i].display};
  // An empty list still gets a blank first entry, which relies on SetResultRoom(rep, 0) leaving
  // room for one.
  if (n == 0) entries[0] = AnalysisResultEntry{0, 0};
  // The narrowing fits because BuildCells turns away 32767 cells or more before it makes the
  // table.
  Rep(rep)->resultCount = SInt16(n);
  return kOMDone;
}

// Gives one freshly made result the display types the analysis already has requests for, so that
// it shows the same outputs as its neighbours. A failed build is not reported, and the result
// stays in the list.
void RequestDisplaysOfNewResult(Handle rep, ObjectID result) {
  SInt16 count = 0;
  Handle types = nullptr;
  if (nbanalysis::RequestedDisplays(rep, &count, &types) != kOMDone || count == 0) return;
  DisplayBuildMessage b{};
  b.header.target = result;
  b.header.code = kDisplayBuild;
  b.rep = rep;
  b.view = ReturnCompanionView(Rep(rep)->analysisSet);
  b.count = count;
  b.displayTypes = types;
  OMSendMessage(&b.header);
  // The type list from RequestedDisplays belongs to this function. The message only borrows it, so
  // it can go once the send has returned.
  DisposeHandle(types);
}

/* The subset cells during a calculation: one result per non-empty cell,
   keeping the results whose cells are still there. */
OMStatus BuildCells(ObjectID analysis, Handle rep) {
  nbanalysis::Note(kNoteBuildingCells);
  AccessMethod am = Rep(rep)->accessMethod;
  if (Rep(rep)->subsetInfo == nullptr) {
    // Without split variables there are no cells to sort, and the results already in the list are
    // computed as they stand.
    if (ReturnAccessUsageCount(am, kRoleSplit) == 0) return kOMDone;
    OSErr err = noErr;
    SubsetInfoHandle info = CreateSubsetInfoFromAccessUsage(am, kRoleSplit, &err);
    if (info == nullptr) return err != noErr ? err : kAnalysisNoMemory;
    // With 0 here the old results are matched by their level values below, not by their position
    // in the list.
    reinterpret_cast<SubsetInfo*>(*info)->renumber = 0;
    Rep(rep)->subsetInfo = info;
  }
  SubsetInfoHandle info = Rep(rep)->subsetInfo;
  // Linking has to come before nonEmptyCount is read and before non-empty cell numbers are asked
  // for, as these are taken from the linked subset info.
  OSErr err = LinkSubsetInfoAndAccessMethod(info, am, 1, 1, 1, Rep(rep)->countRowsPerCell);
  if (err != noErr) return err;
  SInt32 nonEmpty = reinterpret_cast<SubsetInfo*>(*info)->nonEmptyCount;
  if (nonEmpty >= kMaxSubsetCells) return kAnalysisTooManyCells;
  std::vector<ResultPair> table(size_t(nonEmpty < 0 ? 0 : nonEmpty), ResultPair{0, 0});
  ClassID resultClass = 0, displayClass = 0;
  nbanalysis::FirstResultClasses(rep, &resultClass, &displayClass);
  SInt32 results = nbanalysis::ResultCount(rep);
  // Set by RebuildCellResults, which makes one result per cell in cell order. Position i then
  // stands for cell i + 1: if cell 2 of 3 has no rows, the first result moves to slot 1, the third
  // to slot 2, and the second is disposed.
  bool ready = reinterpret_cast<SubsetInfo*>(*info)->renumber != 0;
  for (SInt32 i = 0; i < results; ++i) {
    AnalysisResultEntry e = nbanalysis::Result(rep, i);
    // The entry is blanked before the result is kept or disposed, so that the list does not name
    // an object that is going away.
    AnalysisRepResults(Rep(rep))[i] = AnalysisResultEntry{0, 0};
    if (e.result == 0) continue;
    CellDesc cell = GetAnalysisResultCell(e.result);
    SInt32 k = 0;
    if (ready) {
      k = GetNonEmptyCellIndex(i + 1, info);
      if (k >= 1) RefreshCellFromAccess(cell, am, k);
    } else if (cell != nullptr && UpdateCellDescLevels(cell, info)) {
      k = SInt32(Head(cell)->nonEmpty);
    }
    // The first result to claim a cell keeps it. A second claimant, or one whose number falls
    // outside 1 to nonEmpty, is disposed.
    if (k >= 1 && k <= nonEmpty && table[size_t(k - 1)].result == 0)
      table[size_t(k - 1)] = ResultPair{e.result, e.display};
    else
      DisposeResult(e.result);
  }
  // Positions now follow the non-empty cells, so the next calculation must match by levels; a flag
  // left at 1 would pair results with the wrong cells.
  reinterpret_cast<SubsetInfo*>(*info)->renumber = 0;
  OMStatus status = StoreResults(rep, table);
  if (status != kOMDone) return status;
  // The kept results are already stored at this point, so a stop leaves a usable list with blank
  // entries for the cells that have no result yet.
  if (StopComputation()) return kAnalysisStopped;
  for (SInt32 k = 1; k <= nonEmpty; ++k) {
    if (nbanalysis::Result(rep, k - 1).result != 0) continue;
    CellDesc cell = BuildSubsetCellDesc(info, am, k);
    ObjectID display = 0;
    ObjectID result = nbanalysis::NewResult(analysis, cell, resultClass, displayClass, Rep(rep)->resultDataSize,
                                            &display);
    // A result that could not be made leaves its entry blank and its cell description here to be
    // freed. The loop goes on, and the later steps skip blank entries.
    if (result == 0) {
      if (cell != nullptr) DisposeSubsetCellDesc(&cell);
      continue;
    }
    // The entry is written before displays are requested, so code reached by that message finds
    // the new result in the list.
    AnalysisRepResults(Rep(rep))[k - 1] = AnalysisResultEntry{result, display};
    RequestDisplaysOfNewResult(rep, result);
    if (StopComputation()) return kAnalysisStopped;
  }
  return kOMDone;
}

/* Step 5 of the calculation: the readiness and the access method. */
AnalysisStatus Prepare(ObjectID analysis, Handle rep) {
  ReadinessMessage r{};
  r.header.target = analysis;
  r.header.code = kAnalysisReadiness;
  if (OMSendMessage(&r.header) != kOMDone) return kAnalysisReadinessFailed;
  if (r.status != 0) return r.status;
  // Outside state 1 the answer is the same but no access method is made. Calculate looks at the
  // state itself to tell a postponed calculation apart.
  if (Rep(rep)->calculationState != 1) return kAnalysisNoResults;
  if (Rep(rep)->accessMethod != nullptr) TrashAccessMethod(&Rep(rep)->accessMethod);
  AccessMethod am = nullptr;
  OSErr err = CreateAccessMethod(Rep(rep)->usage, Rep(rep)->byLevelAccess, 1, &am);
  if (err != noErr) {
    // A half-built access method is trashed here, and the representation only takes over one that
    // was created without error.
    if (am != nullptr) TrashAccessMethod(&am);
    return err;
  }
  Rep(rep)->accessMethod = am;
  return kAnalysisNoResults;
}

// Carries what Calculate needs after the access method is gone: where the marking of results
// starts, and whether the two notes are due.
struct Outcome {
  SInt32 firstMarked;     /* results from here on get the analysis status */
  bool rowCountsDiffer;
  bool inclusionsDiffer;
};

/* Step 6d: each result computes; a stop marks it and all after it. */
AnalysisStatus ComputeResults(Handle rep, Outcome* outcome) {
  SInt32 n = nbanalysis::ResultCount(rep);
  for (SInt32 i = 0; i < n; ++i) {
    ObjectID result = nbanalysis::Result(rep, i).result;
    if (result == 0) continue;
    nbanalysis::Note(kNoteResultComputing);
    // The result's subset must be current before it is told to compute, because the access method
    // is shared by the whole list and would otherwise still stand at the previous cell.
    SetCurrentSubset(result, Rep(rep)->accessMethod, Rep(rep)->subsetInfo);
    ResultComputeMessage c{};
    c.header.target = result;
    c.header.code = kResultCompute;
    c.rep = rep;
    OMStatus answer = OMSendMessage(&c.header);
    if (answer == OMStatus(memFullErr)) {
      /* The module ran out of memory before it could say so itself (the
         dispatch turned its failed allocation into this answer): the result
         shows the shortage rather than whatever it held before. */
      ResultStatusMessage s{};
      s.header.target = result;
      s.header.code = kResultSetStatus;
      s.status = kAnalysisNoMemory;
      OMSendMessage(&s.header);
    }
    // Only a stop ends the loop. A result that failed for another reason, a memory shortage
    // included, is passed over and the next one still computes.
    bool stop = answer == kAnalysisStopped;
    if (!stop && answer == kOMDone) {
      nbanalysis::Note(kNoteResultFinishing);
      ResultResynchroniseMessage s{};
      s.header.target = result;
      s.header.code = kResultResynchronise;
      s.kind = kUpdateAfterCalculation;
      s.rep = rep;
      stop = OMSendMessage(&s.header) == kOMCancelled;
    }
    if (!stop && answer == kOMDone) stop = StopComputation();
    if (stop) {
      // With five results and a stop at index 2, results 2 to 4 get the analysis status while 0
      // and 1 keep what they computed. The two flags stay false.
      outcome->firstMarked = i;
      return kAnalysisStopped;
    }
  }
  AccessMethod am = Rep(rep)->accessMethod;
  // Both questions go to the access method after the last result has used it and before Calculate
  // trashes it.
  outcome->rowCountsDiffer = AccessRowCountsDiffer(am);
  outcome->inclusionsDiffer = ReturnAMExclusionState(am) == kMixedExclusion;
  return kAnalysisComputed;
}

void AddNote(Handle rep, AnalysisStatus status) {
  Str255 text;
  GetNKAErrorString(status, text);
  ForEachViewDisplay(rep, NoteViewDisplay, reinterpret_cast<uintptr_t>(text));
}

}  // namespace

namespace nbanalysis {

OMStatus Calculate(OMMessage* m) {
  ObjectID analysis = m->target;
  if (!SetUpCurrentAnalysis(m->data, nullptr)) return kAnalysisBadRep;
  // A computed analysis is not computed again; its status has to be reset first, as TossAllResults
  // does.
  if (Rep(m->data)->status == kAnalysisComputed) return kOMDone;
  // The change is announced before anything is touched, so a refusal leaves the analysis as it
  // was.
  if (OMImChanging(analysis, kChangeEdit) != kOMDone) return kOMNotHandled;
  Note(kNoteCalculating);
  SignalStart();
  OMSendSimpleMsg(analysis, kAnalysisPreCalculationNote);
  // The note just sent may have replaced or moved the data, so it is fetched again, and once more
  // after the walk over the view displays.
  Handle rep = OMGetObjectData(analysis);
  ForEachViewDisplay(rep, SendToViewDisplay, kDisplayRemoveVolatile);
  rep = OMGetObjectData(analysis);
  AnalysisStatus status = Prepare(analysis, rep);
  // firstMarked starts at 0, so when the calculation ends before the results compute, the whole
  // list is given the analysis status.
  Outcome outcome{0, false, false};
  if (status == kAnalysisNoResults) {
    // With computation switched off the results and outputs are left untouched, and the access
    // method and busy signal are still cleaned up.
    if (!GetAnalysisComputationSwitch()) {
      if (Rep(rep)->accessMethod != nullptr) TrashAccessMethod(&Rep(rep)->accessMethod);
      Rep(rep)->status = kAnalysisNoResults;
      IdleNote();
      SignalEnd();
      return kOMDone;
    }
    if (Rep(rep)->calculationState == 0)
      status = kAnalysisPostponed;
    else
      status = Rep(rep)->resultsPerCell ? BuildCells(analysis, rep) : kAnalysisComputed;
    if (status == kAnalysisComputed) {
      // Set before the results compute, so one that asks the analysis meanwhile finds it computed.
      // The final status replaces it below.
      Rep(rep)->status = kAnalysisComputed;
      status = ComputeResults(rep, &outcome);
      // Moves the mark past the end of the list, so the loop below gives no result the analysis
      // status.
      if (status == kAnalysisComputed) outcome.firstMarked = nbanalysis::ResultCount(rep);
    }
  }
  Rep(rep)->status = status;
  // From here on the outputs must draw on what the results hold, as the access method is gone
  // before they are updated.
  if (Rep(rep)->accessMethod != nullptr) TrashAccessMethod(&Rep(rep)->accessMethod);
  for (SInt32 i = 0; i < ResultCount(rep); ++i) {
    ObjectID result = Result(rep, i).result;
    if (result == 0) continue;
    if (i >= outcome.firstMarked) {
      ResultStatusMessage s{};
      s.header.target = result;
      s.header.code = kResultSetStatus;
      s.status = status;
      OMSendMessage(&s.header);
    }
    Note(kNoteUpdatingOutputs);
    UpdateOutputs(result, kUpdateAfterCalculation, 0, rep);
  }
  if (status == kAnalysisStopped) {
    nbviews::ViewBeginBusy(ReturnCompanionView(Rep(rep)->analysisSet));
  } else {
    if (outcome.rowCountsDiffer) AddNote(rep, kAnalysisNoteRowCountsDiffer);
    if (outcome.inclusionsDiffer) AddNote(rep, kAnalysisNoteInclusionsDiffer);
  }
  IdleNote();
  SignalEnd();
  // Failures other than a stop still answer kOMDone, because they are recorded in the status and
  // shown by the outputs.
  return status == kAnalysisStopped ? kAnalysisUserStopped : kOMDone;
}

// Makes one result for each cell, empty ones included, since no access method exists yet to tell
// which cells have rows. BuildCells later drops the results of empty cells.
OMStatus RebuildCellResults(ObjectID analysis) {
  Handle rep = OMGetObjectData(analysis);
  if (!SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisBadRep;
  Note(kNoteBuildingCells);
  SignalStart();
  VarUsage usage = Rep(rep)->usage;
  SInt16 splits = CountUsage(usage, kRoleSplit);
  std::vector<ObjectID> prepared;
  AnalysisStatus failure = kAnalysisComputed;
  for (SInt16 n = 1; n <= splits && failure == kAnalysisComputed; ++n) {
    ObjectID v = FindNthUsageID(kRoleSplit, n, usage);
    if (!PrepVariableForAccess(v)) {
      failure = kAnalysisSplitCannotPrep;
      break;
    }
    // A variable is listed once its preparation succeeded and before the nominal test, so one that
    // fails that test is still released at the end.
    prepared.push_back(v);
    if (!IsNominal(v, 0)) failure = kAnalysisSplitNotNominal;
  }
  SubsetInfoHandle info = nullptr;
  // Without split variables a single result with no cell description stands for the whole data.
  SInt32 cells = 1;
  if (failure == kAnalysisComputed && splits > 0) {
    OSErr err = noErr;
    info = CreateSubsetInfoFromUsage(usage, kRoleSplit, &err);
    if (info == nullptr)
      failure = err != noErr ? err : kAnalysisNoMemory;
    else if ((cells = reinterpret_cast<SubsetInfo*>(*info)->cellCount) >= kMaxSubsetCells)
      failure = kAnalysisTooManyCells;
    // Tells the next BuildCells to match results by position. On a failure this info is disposed
    // below and the flag goes with it.
    if (info != nullptr) reinterpret_cast<SubsetInfo*>(*info)->renumber = 1;
  }
  OMStatus answer = kOMDone;
  /* The old results' view displays give back their requests as they go, so
     the types asked for are taken before they are disposed: the new
     results show what the old ones showed. */
  SInt16 requested = 0;
  Handle types = nullptr;
  if (failure == kAnalysisComputed && RequestedDisplays(rep, &requested, &types) != kOMDone) requested = 0;
  if (failure == kAnalysisComputed) {
    if (Rep(rep)->subsetInfo != nullptr) DisposeSubsetInfo(&Rep(rep)->subsetInfo);
    Rep(rep)->subsetInfo = info;
    // The representation owns the info now; clearing the local keeps the clean-up at the end from
    // disposing of it.
    info = nullptr;
    ClassID resultClass = 0, displayClass = 0;
    // Read while the old results are still in the list, because the new ones are made with the
    // same classes.
    FirstResultClasses(rep, &resultClass, &displayClass);
    SInt32 old = ResultCount(rep);
    for (SInt32 i = 0; i < old; ++i) {
      ObjectID r = Result(rep, i).result;
      AnalysisRepResults(Rep(rep))[i] = AnalysisResultEntry{0, 0};
      DisposeResult(r);
    }
    Rep(rep)->resultCount = 0;
    if (SetResultRoom(rep, cells) != noErr) {
      failure = kAnalysisNoMemory;
    } else {
      for (SInt32 i = 1; i <= cells; ++i) {
        CellDesc cell = splits > 0 ? BuildSubsetCellDesc(Rep(rep)->subsetInfo, nullptr, i) : nullptr;
        ObjectID display = 0;
        ObjectID r = NewResult(analysis, cell, resultClass, displayClass, Rep(rep)->resultDataSize, &display);
        if (r == 0 && cell != nullptr) DisposeSubsetCellDesc(&cell);
        AnalysisRepResults(Rep(rep))[i - 1] = AnalysisResultEntry{r, display};
        // The count grows after the entry is written, so messages sent while a result is being
        // made see only finished entries.
        Rep(rep)->resultCount = SInt16(i);
      }
    }
  }
  // Runs on success and failure alike, which keeps the preparations balanced.
  for (ObjectID v : prepared) UnprepVariableForAccess(v);
  if (info != nullptr) DisposeSubsetInfo(&info);
  if (failure != kAnalysisComputed) {
    Rep(rep)->status = failure;
    if (failure == kAnalysisTooManyCells || failure == kAnalysisNoCellHasRows) {
      // Too many cells is found before the old info was replaced, so the old results are still
      // there and must be matched by levels.
      if (Rep(rep)->subsetInfo != nullptr) reinterpret_cast<SubsetInfo*>(*Rep(rep)->subsetInfo)->renumber = 0;
      // Too many cells counts as handled: the variables stay, and the status tells why nothing is
      // computed.
      answer = kOMDone;
    } else {
      answer = kOMNotHandled;
      if (failure == kAnalysisStopped) answer = kOMCancelled;
      if (failure == kAnalysisNoMemory) answer = memFullErr;
    }
  } else if (requested > 0 && types != nullptr) {
    UInt8 added = 0;
    answer = RequestDisplays(analysis, ReturnCompanionView(Rep(rep)->analysisSet), requested, types, 0, 0, &added);
  }
  if (types != nullptr) DisposeHandle(types);
  IdleNote();
  SignalEnd();
  return answer;
}

}  // namespace nbanalysis

extern "C" {

// Goes by message, so a derived analysis class can answer the calculation in its own way.
OMStatus CalculateAnalysis(ObjectID analysis) { return OMSendSimpleMsg(analysis, kAnalysisCalculate); }

// Empties the results but keeps their objects and displays in the list. The status set here is
// what lets Calculate run again.
void TossAllResults(Handle rep) {
  if (!SetUpCurrentAnalysis(rep, nullptr)) return;
  ObjectID analysis = Rep(rep)->analysis;
  OMImChanging(analysis, kChangeEdit);
  Rep(rep)->status = kAnalysisNoResults;
  // Without subset info the next BuildCells makes a new one from the access usage and matches the
  // kept results by their levels.
  if (Rep(rep)->subsetInfo != nullptr) DisposeSubsetInfo(&Rep(rep)->subsetInfo);
  for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
    ObjectID result = nbanalysis::Result(rep, i).result;
    if (result != 0) TossAnalysisResult(result);
  }
}

}  // extern "C"
