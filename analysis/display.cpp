/*
** TAnalysisDisplay (class 51, 'ANLD'): the base class of every display a
** result owns. It keeps the three item lists (result variables, calculated
** variables, view displays), answers the item messages through the list
** functions, disposes its outputs with itself, drops the outputs others
** disposed, removes view displays a view gives up, and routes questions to
** its result and analysis. Building and filling outputs (1928, 1059) and
** mapping role-and-ordinal lists to variables (1939, 1940) are the
** subclass's.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis/analysis_classes.h"
#include "analysis_display.h"
#include "analysis/display_internal.h"
#include "result_variables.h"
#include "analysis/display_stored.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"

using namespace nbdisplay;

namespace {

/* ---- Creation and disposal ---- */

void Initialise(Handle h, ObjectID self, const DisplayCreationRecord* record) {
  // Clears the base part alone; bytes a larger subclass block holds beyond it keep their contents.
  std::memset(*h, 0, size_t(AnalysisDisplayDataSize(0)));
  Data(h)->display = self;
  if (record != nullptr) {
    Data(h)->result = record->result;
    Data(h)->analysis = record->analysis;
  }
}

// The new block is fully zeroed and then given its own identifier. Without a creation record the
// result and analysis stay 0, which the rest of the class reads as having none.
OMStatus Create(OMCreateMessage& m) {
  Handle h = NewHandleClear(AnalysisDisplayDataSize(0));
  if (h == nullptr) return memFullErr;
  Initialise(h, m.header.target, reinterpret_cast<const DisplayCreationRecord*>(m.initArg));
  m.data = h;
  return kOMDone;
}

// A subclass has already made the handle, so this grows it when it is too small for the base part
// and then fills that part in. Growing comes first because Initialise clears the full base size.
// No creation record is used here, so result and analysis start at 0.
OMStatus InitialiseSubclassData(OMCreateMessage& m) {
  if (m.data == nullptr || !ValidHandle(m.data)) return kOMNotHandled;
  if (GetHandleSize(m.data) < AnalysisDisplayDataSize(0)) {
    SetHandleSize(m.data, AnalysisDisplayDataSize(0));
    if (MemError() != noErr) return memFullErr;
  }
  Initialise(m.data, m.header.target, nullptr);
  return kOMDone;
}

/* The document goes: its calculated variables leave the data sets of
   other documents, which would otherwise keep a column of it. */
void DisposeForDocument(Handle h) {
  // The list itself stays as it is; the columns are just taken out of their data sets. The count
  // is read again on each pass, and the handle is checked again after each removal, since that
  // call runs code outside this function.
  for (SInt32 i = 1; i <= Count(h, kADCalculatedVariables); ++i) {
    ObjectID variable = ItemAt(h, kADCalculatedVariables, i).object;
    if (variable == 0 || !OMObjectIsReallyHere(variable)) continue;
    ObjectID dataSet = DataSetOfVariable(variable);
    if (dataSet != 0) DSRemoveOneVariable(dataSet, variable, 1);
    if (!Valid(h)) return;
  }
}

/* A table or graph showing several items of the list goes once. */
void DisposeViewDisplays(Handle h) {
  // Works in two passes: the items are read, their owners noted and the list emptied, and then the
  // owners are disposed. A notice of an owner's disposal therefore finds no item left here to
  // remove. With three items in one graph the analysis's count drops three times, but the graph is
  // disposed once.
  std::vector<ObjectID> owners;
  ObjectID analysis = Data(h)->analysis;
  SInt32 n = Count(h, kADViewDisplays);
  // n fixes the length at the start, while the second Count test stops the loop if the list has
  // become shorter meanwhile. Valid comes before it because Count reads the handle.
  for (SInt32 i = 1; i <= n && Valid(h) && i <= Count(h, kADViewDisplays); ++i) {
    ADItem item = ItemAt(h, kADViewDisplays, i);
    if (analysis != 0 && OMObjectIsReallyHere(analysis)) DecrementAnalysisDisplayCount(analysis, item.type, 1);
    if (item.object != 0 && OMObjectIsReallyHere(item.object)) {
      ObjectID owner = GetDisplayObjectInnardBelongsto(item.object);
      if (owner != 0 && std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
    }
    std::memset(ItemPtr(h, kADViewDisplays, i), 0, sizeof(ADItem));
  }
  if (!Valid(h)) return;
  // View displays are the last list, so the index of their first item equals the number of items
  // to keep. With counts 2, 3 and 4, first is 5 and total is 9, and the handle is cut to the size
  // for five items.
  SInt32 first = First(h, kADViewDisplays);
  SInt32 total = Total(h);
  // The count goes to 0 before the handle shrinks, so the counts do not name items that no longer
  // fit, which Valid would reject.
  Data(h)->counts[kADViewDisplays - 1] = 0;
  SetHandleSize(h, AnalysisDisplayDataSize(first));
  if (first == 0 && total > 0) std::memset(AnalysisDisplayItems(Data(h)), 0, sizeof(ADItem));
  // Disposing one owner may take another with it, so each is looked up again just before its turn.
  for (ObjectID o : owners)
    if (OMObjectIsReallyHere(o)) GetRidOfDisplayObject(&o);
}

/* The items of lists 2 and 1 go one by one with their objects; the uses
   they hold are not released (everything they use goes too). */
void DisposeList(Handle h, SInt32 list) {
  // Position 1 is taken on each pass because the later items move up. The item leaves the list
  // before its object is disposed, so a notice about that object finds nothing here.
  while (Valid(h) && Count(h, list) > 0) {
    ADItem item = ItemAt(h, list, 1);
    (void)TakeOut(h, list, 1);
    ObjectID analysis = Data(h)->analysis;
    // Calculated variables are counted by the analysis and result variables are not. The last
    // argument is 0 here, where the view displays pass 1.
    if (list == kADCalculatedVariables && analysis != 0 && OMObjectIsReallyHere(analysis))
      DecrementAnalysisDisplayCount(analysis, item.type, 0);
    if (item.object == 0 || !OMObjectIsReallyHere(item.object)) continue;
    ObjectID object = item.object;
    // A calculated variable that is a column has to leave its data set as it is disposed, or the
    // data set would keep a reference to it. Result variables take the plain path.
    ObjectID dataSet = list == kADCalculatedVariables ? DataSetOfVariable(object) : 0;
    if (dataSet != 0) RemoveAndDisposeVariable(dataSet, &object);
    else OMDisposeObject(&object);
  }
}

// In other modes than these two just the handle is freed. A handle that fails Valid is also freed,
// but its lists are not walked.
OMStatus Dispose(OMDisposeMessage& m) {
  Handle h = m.header.data;
  if (h != nullptr && Valid(h)) {
    if (m.mode == kDisplayDisposeDocument) DisposeForDocument(h);
    else if (m.mode == kDisplayDisposeOrdinary) {
      // Users go before what they use: view displays first, then calculated variables, then the
      // result variables that supply their values.
      if (Count(h, kADViewDisplays) > 0) DisposeViewDisplays(h);
      DisposeList(h, kADCalculatedVariables);
      DisposeList(h, kADResultVariables);
    }
  }
  if (h != nullptr) DisposeHandle(h);
  // Clears the object's data so that a later message does not reach the freed handle.
  OMSetObjectData(m.header.target, nullptr);
  return kOMDone;
}

/* ---- Notices and requests ---- */

OMStatus ChangeNotice(OMChangeNoticeMessage& m) {
  Handle h = m.header.data;
  Handle e = m.enquirer;
  if (!Valid(h) || e == nullptr || !IsAChangeEnquirer(e)) return kOMDone;
  // The loop stops at the smaller of the stated count and the notes that fit in the handle: a
  // count of 10 with room for 4 reads 4.
  Size room = (GetHandleSize(e) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  UInt32 count = reinterpret_cast<UInt32*>(*e)[1];
  // The disposed objects are gathered before any item is removed, because the notes are read
  // through a raw pointer into a handle that may move once other calls run.
  std::vector<ObjectID> gone;
  for (UInt32 i = 0; i < count && Size(i) < room; ++i) {
    const ChangeNote* note = reinterpret_cast<const ChangeNote*>(*e + kChangeEnquirerHeaderSize) + i;
    if (note->kind == kChangeDisposed) gone.push_back(note->object);
  }
  for (ObjectID object : gone) {
    UInt16 type = 0, number = 0, list = 0;
    if (ADIdentifyItem(h, kADAllLists, object, &type, &number, &list) != kOMDone) continue;
    // Result variables are left in their list here. The removal below passes 0 for dispose, since
    // the object is already going.
    if (list != kADCalculatedVariables && list != kADViewDisplays) continue;
    const ADItem pattern{object, 0, 0, 0};
    ADRemoveItems(h, SInt16(list), &pattern, kADMatchObject, 0);
  }
  return kOMDone;
}

// The outputs are cleared first, so an unhandled question leaves no old values behind. A known
// class answers a count of 1 even when the stored identifier is 0.
OMStatus DataSource(DataSourceMessage& m) {
  m.count = 0;
  m.source = 0;
  m.sources = nullptr;
  Handle h = m.header.data;
  if (!Valid(h)) return kOMNotHandled;
  switch (m.sourceClass) {
    case kTAnalysisClass: m.source = Data(h)->analysis; break;
    case kTAnalysisResultClass: m.source = Data(h)->result; break;
    case kTAnalysisDisplayClass: m.source = m.header.target; break;
    default: return kOMNotHandled;
  }
  m.count = 1;
  return kOMDone;
}

OMStatus RemoveDisplayTypes(DisplayBuildMessage& m) {
  m.added = 0;
  Handle h = m.header.data;
  if (!Valid(h)) return kOMNotHandled;
  Handle types = m.displayTypes;
  if (types == nullptr || m.count < 1) return kOMDone;
  // The list holds two-byte types, so a count of 5 in a 6-byte handle is cut to 3.
  SInt32 n = std::min<SInt32>(m.count, SInt32(GetHandleSize(types) / 2));
  for (SInt32 i = 0; i < n; ++i) {
    SInt16 type = reinterpret_cast<SInt16*>(*types)[i];
    const ADItem pattern{0, type, kADAnyValue, 0};
    // The second removal is tried just when the first removes nothing, so a type found among the
    // view displays leaves the calculated variables alone. Here m.added reports that something was
    // removed.
    if (ADRemoveItems(h, kADViewDisplays, &pattern, kADMatchTypeNumber, 1) == kOMDone ||
        ADRemoveItems(h, kADCalculatedVariables, &pattern, kADMatchTypeNumber, 1) == kOMDone)
      m.added = 1;
    if (!Valid(h)) break;
  }
  return kOMDone;
}

/* A table's number format reaches the variable that holds its body. */
OMStatus ApplyNumberFormat(NumberFormatMessage& m) {
  if (m.kind != 5) return kOMNotHandled;
  if (!OMIsMemberOf(m.item.object, kTSpreadSheetClass)) return kOMDone;
  Handle specs = NewHandle(sizeof(VarSpec));
  if (specs == nullptr) return memFullErr;
  *reinterpret_cast<VarSpec*>(*specs) = {kVarSpecTableBody, 1};
  UInt16 count = 0;
  Handle ids = nullptr;
  // The question goes to this display as a whole, because a subclass knows which variable holds
  // the body. A count of 0 becomes not handled, and both handles are released on success and
  // failure alike.
  OMStatus status = MapVarSpecToVarIDs(m.header.target, 1, specs, &m.item, &count, &ids);
  if (status == kOMDone) {
    if (count == 0) status = kOMNotHandled;
    else UpdateAGVarAttributes(reinterpret_cast<ObjectID*>(*ids)[0], static_cast<const NumberInfo*>(m.format));
  }
  DisposeHandle(specs);
  if (ids != nullptr) DisposeHandle(ids);
  return status;
}

// Passes the message on unchanged; a display without the wanted result or analysis answers not
// handled.
OMStatus Forward(OMMessage* m, Boolean toAnalysis) {
  if (!Valid(m->data)) return kOMNotHandled;
  ObjectID target = toAnalysis ? Data(m->data)->analysis : Data(m->data)->result;
  return target == 0 ? kOMNotHandled : OMForwardMessage(m, target);
}

OMStatus Describe(ItemDescriptionMessage& m) {
  GetADItemDescription(m.header.data, 'ANLY', 0, 0, &m);
  return kOMDone;
}

/* ---- The item messages ---- */

OMStatus Result(DisplayResultMessage& m, Boolean set) {
  Handle h = m.header.data;
  if (!set) {
    m.result = Data(h)->result;
    return kOMDone;
  }
  // The change is announced before it is made, and a refusal leaves the old result in place. The
  // handle is read again afterwards.
  OMStatus status = OMImChanging(m.header.target, kChangeEdit);
  if (status == kOMDone) Data(h)->result = m.result;
  return status;
}

OMStatus UseCount(ADUseCountMessage& m, Boolean set) {
  Handle h = m.header.data;
  SInt32 at = Find(h, m.list, 1, m.pattern, m.mode);
  if (at == 0) return kOMNotHandled;
  if (!set) {
    m.useCount = ItemAt(h, m.list, at).useCount;
    return kOMDone;
  }
  OMStatus status = OMImChanging(m.header.target, kChangeEdit);
  // A negative count is stored as 0, so -2 becomes 0.
  if (status == kOMDone) ItemPtr(h, m.list, at)->useCount = m.useCount < 0 ? 0 : m.useCount;
  return status;
}

OMStatus ChangeUseCounts(ADUseCountsMessage& m, Boolean raise) {
  Handle h = m.header.data;
  if (!Valid(h)) return kOMDone;
  if (m.count < 1 || m.patterns == nullptr) return kOMDone;
  OMStatus status = OMImChanging(m.header.target, kChangeEdit);
  if (status != kOMDone) return status;
  // The patterns are copied because the caller's pointer may lead into this display's own list,
  // which releasing a use can shorten or move.
  std::vector<ADItem> patterns(m.patterns, m.patterns + m.count);
  if (raise) {
    ADIncrUseCounts(h, m.list, SInt32(patterns.size()), patterns.data(), m.mode);
    return kOMDone;
  }
  // Releases go by object alone and ignore the mode. A failure does not stop the rest; the first
  // one is what the caller gets back.
  OMStatus first = kOMDone;
  for (const ADItem& p : patterns) {
    OMStatus s = ReleaseUse(h, m.list, p.object);
    if (first == kOMDone && s != kOMDone) first = s;
  }
  return first;
}

OMStatus ItemMessage(OMMessage* m) {
  Handle h = m->data;
  Boolean valid = Valid(h);
  // The two use-count messages pass through with a damaged handle because ChangeUseCounts answers
  // done for it; the others answer not handled here, so their cases can read the handle directly.
  if (!valid && m->code != kADIncrementUseCounts && m->code != kADReleaseUses) return kOMNotHandled;
  switch (m->code) {
    case kDisplaySetResult: return Result(OMArgs<DisplayResultMessage>(m), true);
    case kDisplayGetResult: return Result(OMArgs<DisplayResultMessage>(m), false);
    case kADGetItemList: {
      auto& a = OMArgs<ADItemListMessage>(m);
      ADGetItemList(h, a.list, &a.items, &a.count);
      return kOMDone;
    }
    case kADInsertItems: {
      auto& a = OMArgs<ADInsertMessage>(m);
      if (a.count < 1 || a.items == nullptr) return kOMNotHandled;
      // Copied for the same reason as the use-count patterns: inserting resizes the handle the
      // items might lie in.
      std::vector<ADItem> items(a.items, a.items + a.count);
      return ADInsertItems(h, a.list, a.count, items.data());
    }
    case kADDisposeItems:
    case kADRemoveItems: {
      auto& a = OMArgs<ADRemoveMessage>(m);
      return ADRemoveItems(h, a.list, &a.pattern, a.mode, m->code == kADDisposeItems ? 1 : 0);
    }
    case kADSetUseCount: return UseCount(OMArgs<ADUseCountMessage>(m), true);
    case kADGetUseCount: return UseCount(OMArgs<ADUseCountMessage>(m), false);
    case kADReturnItemID: {
      auto& a = OMArgs<ADItemIDMessage>(m);
      a.object = ADGetItemID(h, a.list, UInt16(a.type), UInt16(a.number), nullptr, 0);
      return kOMDone;
    }
    case kADIdentifyItem: {
      auto& a = OMArgs<ADIdentifyMessage>(m);
      return ADIdentifyItem(h, a.list, a.object, &a.type, &a.number, &a.foundList);
    }
    case kADCountItems: {
      auto& a = OMArgs<ADCountMessage>(m);
      a.count = ADCountItems(h, a.list, a.type);
      return kOMDone;
    }
    case kADForEachItem: {
      auto& a = OMArgs<ADForEachMessage>(m);
      return ADDoForEachItem(h, a.list, a.proc, a.refCon);
    }
    case kADIncrementUseCounts: return ChangeUseCounts(OMArgs<ADUseCountsMessage>(m), true);
    case kADReleaseUses: return ChangeUseCounts(OMArgs<ADUseCountsMessage>(m), false);
    case kADSyncItems: {
      auto& a = OMArgs<ADSyncMessage>(m);
      return ADSyncItems(h, a.list, a.type, a.n, &a.exact);
    }
    default: return kOMNotHandled;
  }
}

}  // namespace

// Codes answered with not handled stop here and are not passed to the parent class, as the default
// case does. Building and mapping are among them, so a subclass has to answer those before it
// inherits.
extern "C" OMStatus TAnalysisDisplay(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(m));
    case kOMInitializeData: return InitialiseSubclassData(OMArgs<OMCreateMessage>(m));
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(OMArgs<OMDisposeMessage>(m));
    case kOMFlatten: return FlattenDisplayBlock(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenDisplayBlock(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return ResolveDisplayBlock(OMArgs<ResolveIdentifiersMessage>(m));
    case kOMValidate: OMArgs<OMValidateMessage>(m).valid = 1; return kOMDone;
    case kOMSetName:
    case kOMClassNotice: return kOMNotHandled;
    case kOMChangeNotice: return ChangeNotice(OMArgs<OMChangeNoticeMessage>(m));
    case kAnalysisDataSource: return DataSource(OMArgs<DataSourceMessage>(m));
    case kAnalysisStatusText: return Forward(m, true);
    case kAnalysisNumberFormat:
      // ApplyNumberFormat does not check the handle itself, so the check is made here.
      return Valid(m->data) ? ApplyNumberFormat(OMArgs<NumberFormatMessage>(m)) : kOMNotHandled;
    case kResultUpdateOutputs: return kOMNotHandled;
    case kResultCurveRequest:
    case kResultCurveRelease: return Forward(m, false);
    case kDisplayDescribeItem: return Describe(OMArgs<ItemDescriptionMessage>(m));
    case kDisplayBuild: return kOMNotHandled;
    case kDisplayRemove: return RemoveDisplayTypes(OMArgs<DisplayBuildMessage>(m));
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage:
    case kDisplayGraphQuery: return kOMNotHandled;
    case kDisplaySetResult:
    case kDisplayGetResult:
    case kADGetItemList:
    case kADInsertItems:
    case kADDisposeItems:
    case kADRemoveItems:
    case kADSetUseCount:
    case kADGetUseCount:
    case kADReturnItemID:
    case kADIdentifyItem:
    case kADCountItems:
    case kADForEachItem:
    case kADIncrementUseCounts:
    case kADReleaseUses:
    case kADSyncItems: return ItemMessage(m);
    default: return OMInheritMessage(m);
  }
}
