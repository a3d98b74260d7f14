/*
** The graph options dialog ('DCmd' 20100, message 1507): legend, display
** title and exchanged axes, the size of the plot area in a chosen unit,
** the frame kind, the number format of the graph's values and whether axis
** ranges include the reference lines.
**
** The run holds one transaction open: Apply stores the pending values in
** the graph inside it, OK ends it and makes it the document's undo step,
** Cancel undoes it, so Apply followed by Cancel leaves the graph as it was.
** A run that changed nothing leaves no undo step. The steps are separate
** from the dialog's handler so the transaction rules hold whoever drives
** them; one dialog runs at a time (it is modal), so the handler finds its
** run in a file variable (the dialog's user data is 32 bits).
**
** Also here: what every settings dialog of graphs, legends and axes shares
** (the transaction's begin and end, pop-up numbers, the Apply button).
*/
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis_display.h"
#include "cmdo_dialogs.h"
#include "graph/graph_internal.h"
#include "innards.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "view_text.h"

namespace nbgraph {

namespace {
constexpr SInt16 kTransactionNames = 1116;
constexpr SInt16 kSettingsTransactionName = 7;
}  // namespace

// The id is set to zero before anything else, and DialogFinishTransaction takes zero to mean that
// there is nothing to end.
OMStatus DialogBeginTransaction(ObjectID* transaction) {
  *transaction = 0;
  Str255 name;
  GetIndString(name, kTransactionNames, kSettingsTransactionName);
  return OMBeginTransaction(name, transaction);
}

// There are three ways out. An unchanged run ends and disposes its transaction, a confirmed one
// hands it to the document, and a cancelled or failed one is ended, undone and disposed.
OMStatus DialogFinishTransaction(ObjectID* transaction, ObjectID object, bool changed, bool ok) {
  // The caller's variable is cleared at once, so finishing the same run twice does nothing the
  // second time.
  ObjectID t = *transaction;
  *transaction = 0;
  if (t == 0) return kOMDone;
  /* Values changed and changed back store nothing: no empty undo step. */
  TransactionFlagMessage empty{};
  empty.header.target = t;
  empty.header.code = kTranNothingToUndo;
  // The transaction is asked only when the caller reports a change. If it does not answer, the
  // caller's word stands.
  if (changed && OMSendMessage(&empty.header) == kOMDone && empty.value != 0) changed = false;
  if (!changed) {
    OMEndTransaction(t);
    OMDisposeObject(&t);
    return kOMDone;
  }
  OMStatus status = kOMDone;
  if (ok) {
    status = OMEndTransaction(t);
    if (status == kOMDone) status = SetDocumentsTransaction(OMGetObjectDocument(object), t);
    // On success the transaction is not disposed, because the document now refers to it. If ending
    // it or handing it over failed, control goes on to the undo below, so a failed OK does not
    // leave half a change behind.
    if (status == kOMDone) return kOMDone;
  } else {
    OMEndTransaction(t);
  }
  // Undoing yields a transaction for redoing. A cancelled run offers no redo, so that one is
  // disposed as well.
  ObjectID redo = 0;
  const OMStatus undone = OMUndoTransaction(t, &redo);
  if (redo != 0) OMDisposeObject(&redo);
  OMDisposeObject(&t);
  // An error from the OK path takes precedence over the result of the undo.
  return status != kOMDone ? status : undone;
}

// The value is read from the text of the chosen item, not from its position, so an item whose text
// starts with 3 gives 3 wherever it stands. A missing menu, no choice or a text without a leading
// number gives the fallback.
SInt32 PopUpNumber(ObjectID dialog, SInt16 item, SInt32 otherwise) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  const SInt16 current = DlgGetPopUp(state, item);
  if (state == nullptr || current < 1 || item < 1 || item > (*state)->itemCount) return otherwise;
  MenuHandle menu = (*state)->items[size_t(item - 1)].menu;
  if (menu == nullptr || current > CountMItems(menu)) return otherwise;
  Str255 text;
  GetMenuItemText(menu, current, text);
  // The menu text is a Pascal string, with its length in the first byte. The copy adds the
  // terminating zero that strtol needs.
  const std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
  char* end = nullptr;
  const long n = std::strtol(s.c_str(), &end, 10);
  return end == s.c_str() ? otherwise : SInt32(n);
}

void EnableApply(ObjectID dialog, SInt16 item, bool enable) {
  if (enable) SetCmdoItemEnabled(dialog, item);
  else SetCmdoItemDisabled(dialog, item);
}

SInt16 RunSettingsDialog(SInt16 dcmd, CmdoHandlerProc handler, std::initializer_list<SInt16> endings,
                         void (*atOK)(ObjectID dialog)) {
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  // The first ending listed is OK and the second is Cancel, so their order in the call matters.
  const SInt16 ok = endings.size() > 0 ? *endings.begin() : 1;
  const SInt16 cancel = endings.size() > 1 ? *(endings.begin() + 1) : 2;
  auto ends = [&](SInt16 item) {
    for (SInt16 e : endings)
      if (e == item) return true;
    return false;
  };
  OMStatus status = GetNewCmdoDialog(dialog, dcmd, handler, 0);
  SInt16 ending = 0;
  while (status == kOMDone && !ends(ending)) {
    status = DoModalCmdoDialog(dialog, &ending);
    // An ending outside the list counts as Cancel. With both OK and Cancel listed, as
    // GraphOptionsDialog does, the loop therefore ends after one pass.
    if (!ends(ending)) ending = cancel;
  }
  // The callback runs while the dialog still exists, so that it can read the fields one last time
  // before they are disposed.
  if (status == kOMDone && ending == ok && atOK != nullptr && OMValidObjectID(dialog)) atOK(dialog);
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
  // Zero reports a dialog that could not be made or run. GraphOptionsDialog treats it like Cancel,
  // since it is not OK.
  return status == kOMDone ? ending : 0;
}

void ShowLength(ObjectID dialog, SInt16 item, SInt32 drawingUnits, SInt16 unit) {
  GenSetUserEnteredDouble(dialog, item, GraphLengthInUnit(drawingUnits, unit), 0, unit == kDrawingUnitsItem ? 0 : 2, 1);
}

SInt16 ReadLength(ObjectID dialog, SInt16 item, SInt16 unit, SInt16 otherwise) {
  double value = 0;
  if (!GetUserEnteredDouble(dialog, item, &value)) return otherwise;
  const SInt32 units = GraphLengthFromUnit(value, unit);
  // A negative result covers both a negative length and one too large to hold, and either keeps
  // the previous value. What remains is at most 32767, so the cast loses nothing.
  return units < 0 ? otherwise : SInt16(units);
}

}  // namespace nbgraph

namespace {

using namespace nbgraph;

constexpr SInt16 kOK = 1, kCancel = 2, kApply = 3;
constexpr SInt16 kLegendBox = 4, kTitleBox = 5, kExchangedBox = 6;
constexpr SInt16 kHeightText = 7, kHeightUnit = 8, kWidthText = 9, kWidthUnit = 10;
constexpr SInt16 kFrameKindPopUp = 11, kDecimalsPopUp = 14, kOptionBox = 15, kRefLinesBox = 16;
constexpr double kDrawingUnitsPerInch = 96.0;
constexpr double kCentimetresPerInch = 2.54;
constexpr double kPicasPerInch = 8.0;
/* Moving a graph that would reach above or left of the page keeps this
   margin. */
constexpr SInt16 kPageMargin = 5;

GraphOptionValues ValuesOfGraph(ObjectID graph) {
  GraphOptionValues v{};
  Handle data = OMGetObjectData(graph);
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return v;
  const Rect b = g->display.composite.item.bounds;
  v.axesExchanged = g->axesExchanged;
  v.titleShown = g->display.titleShown;
  v.legendShown = g->legendShown;
  v.width = SInt16(b.right - b.left);
  v.height = SInt16(b.bottom - b.top);
  v.frameKind = g->frameKind;
  v.decimals = SInt16(g->display.numberInfo.format);
  v.numberOption = g->display.numberInfo.spare;
  v.referenceLines = g->rangeIncludesRefLines;
  return v;
}

// Both GraphOptionsTake and GraphApplyOptions rely on this comparison. A field added to
// GraphOptionValues must be added here too, or a change to it alone goes unnoticed.
bool SameValues(const GraphOptionValues& a, const GraphOptionValues& b) {
  return a.axesExchanged == b.axesExchanged && a.titleShown == b.titleShown && a.legendShown == b.legendShown &&
         a.width == b.width && a.height == b.height && a.frameKind == b.frameKind && a.decimals == b.decimals &&
         a.numberOption == b.numberOption && a.referenceLines == b.referenceLines;
}

/* The number format goes to each plot's analysis, which formats what the
   graph shows; the plots then take it again themselves, since a plot that
   writes its own labels (a pie's bins) reads the graph's format as it
   rebuilds. */
void RouteNumberFormat(ObjectID graph, const NumberInfo& info) {
  Handle plots = PlotsOf(OMGetObjectData(graph));
  for (UInt32 i = 0; i < ListCount(plots); ++i) {
    DisplaySourceMessage block{};
    block.header.target = ListAt(plots, i);
    block.header.code = kInnardGetBlock;
    // A plot that does not answer with its block is passed over, and the others still get the
    // format.
    if (OMSendMessage(&block.header) == kOMDone) SendDisplayNumberInfoToAnalysis(block.header.target, &block.source, &info);
  }
  IdListSendCode(plots, kDisplayObjectSync);
  if (plots != nullptr) DisposeHandle(plots);
}

/* A graph whose extent reaches above or left of the page moves back in. */
void KeepOnPage(ObjectID graph) {
  // The extent is computed afresh because a new size or layout may have moved the parts that reach
  // beyond the plot area.
  ViewItemRecomputeExtent(graph);
  const Rect extent = ViewItemGetRect(graph, kItemGetExtent2);
  if (extent.top >= 0 && extent.left >= 0) return;
  ItemMapping map{};
  map.kind = 0;
  map.source = extent;
  map.destination = extent;
  // The shift brings the edge to the margin: a top of -12 gives 5 + 12 = 17 and a new top of 5. An
  // edge already at 0 or more is not moved, even if it lies inside the margin.
  const SInt16 dv = extent.top < 0 ? SInt16(kPageMargin - extent.top) : SInt16(0);
  const SInt16 dh = extent.left < 0 ? SInt16(kPageMargin - extent.left) : SInt16(0);
  OffsetRect(&map.destination, dh, dv);
  ItemMappingMessage m{};
  m.header.target = graph;
  m.header.code = kItemMapByUser;
  m.mapping = map;
  OMSendMessage(&m.header);
  ViewItemRecomputeExtent(graph);
}

}  // namespace

extern "C" {

// At 96 drawing units to the inch, 48 units give 0.5 inch or 1.27 centimetres. A unit number not
// listed returns the drawing units unchanged.
double GraphLengthInUnit(SInt32 drawingUnits, SInt16 unit) {
  switch (unit) {
    case 1: return drawingUnits / kDrawingUnitsPerInch;
    case 2: return drawingUnits * kCentimetresPerInch / kDrawingUnitsPerInch;
    case 3: return drawingUnits * kPicasPerInch / kDrawingUnitsPerInch;
    default: return drawingUnits;
  }
}

SInt32 GraphLengthFromUnit(double value, SInt16 unit) {
  const double perUnit = GraphLengthInUnit(1, unit);
  // Adding a half before the cast rounds positive lengths to the nearest unit: 1.5 inches gives
  // 144.5, which is cut to 144. The range test must come before the cast, as converting a value
  // that does not fit is undefined.
  const double units = value / perUnit + 0.5;
  if (!std::isfinite(units) || units < -32768.0 || units > 32767.0) return -1;
  return SInt32(units);
}

OMStatus GraphOptionsBegin(GraphOptionsState* s, ObjectID graph) {
  *s = GraphOptionsState{};
  s->graph = graph;
  GraphRecord* g = GraphRecordOf(OMGetObjectData(graph));
  // This return comes before a transaction is opened, with the state already reset, so the caller
  // can still pass it to GraphOptionsFinish.
  if (g == nullptr) return nilHandleErr;
  s->legendChosen = g->legendChosen;
  s->legendAtStart = g->legendShown;
  s->values = ValuesOfGraph(graph);
  s->widthUnit = s->heightUnit = kDrawingUnitsItem;
  return DialogBeginTransaction(&s->transaction);
}

void GraphOptionsTake(GraphOptionsState* s, const GraphOptionValues* v) {
  if (SameValues(s->values, *v)) return;
  s->values = *v;
  // The two flags live differently: pending falls again once an Apply is accepted, while touched
  // stays set and later tells GraphOptionsFinish that the run may have an undo step.
  s->pending = s->touched = 1;
}

OMStatus GraphApplyOptions(GraphOptionsState* s) {
  const ObjectID graph = s->graph;
  const GraphOptionValues v = s->values;
  const GraphOptionValues now = ValuesOfGraph(graph);
  bool refreshTitle = false;
  GraphOptionValues same = v;
  // The legend is left out of this comparison because it is switched by its own message at the
  // end, and ShowLegend announces that change itself.
  same.legendShown = now.legendShown;
  /* A refused announcement stores nothing; the values stay pending. */
  const bool differ = !SameValues(same, now);
  const OMStatus announced = differ ? OMImChanging(graph, kChangeSavedOnly) : kOMDone;
  if (differ && announced == kOMDone) {
    ViewItemInvalidate(graph);
    Handle data = OMGetObjectData(graph);
    GraphRecord* g = GraphRecordOf(data);
    if (v.frameKind != now.frameKind) GraphSetFrameKind(data, graph, v.frameKind);
    if (v.referenceLines != now.referenceLines && (g = GraphRecordOf(data)) != nullptr) {
      g->rangeIncludesRefLines = v.referenceLines;
      // The exchange is stored along with the reference lines, so a single relayout serves both.
      // The test further down then finds the axes already as wanted and does not lay them out
      // again.
      g->axesExchanged = v.axesExchanged;
      Handle plots = PlotsOf(data);
      IdListSendCode(plots, kPlotRefLinesChanged);
      if (plots != nullptr) DisposeHandle(plots);
      GraphRelayout(data, graph);
      OMSendSimpleMsg(graph, kGraphAxesChanged);
    }
    if ((g = GraphRecordOf(data)) != nullptr && g->axesExchanged != v.axesExchanged) {
      g->axesExchanged = v.axesExchanged;
      GraphLayoutAxes(data, graph);
      OMSendSimpleMsg(graph, kGraphAxesChanged);
    }
    if ((g = GraphRecordOf(data)) != nullptr && g->display.titleShown != v.titleShown) {
      g->display.titleShown = v.titleShown;
      // Only switching the title on needs it built, and that waits until the size and position are
      // final.
      refreshTitle = v.titleShown != 0;
    }
    if ((g = GraphRecordOf(data)) != nullptr &&
        (v.decimals != now.decimals || v.numberOption != now.numberOption)) {
      g->display.numberInfo.format = UInt16(v.decimals);
      g->display.numberInfo.spare = v.numberOption;
      RouteNumberFormat(graph, g->display.numberInfo);
    }
    if ((g = GraphRecordOf(data)) != nullptr && (v.width != now.width || v.height != now.height)) {
      const Rect b = g->display.composite.item.bounds;
      const Rect to{b.top, b.left, SInt16(b.top + v.height), SInt16(b.left + v.width)};
      ViewItemSetBounds(graph, &to);
      OMSendSimpleMsg(graph, kGraphAxesChanged);
    }
    KeepOnPage(graph);
    ViewItemInvalidate(graph);
  }
  if (refreshTitle) OMSendSimpleMsg(graph, kDisplayBuildTitle);
  GraphRecord* g = GraphRecordOf(OMGetObjectData(graph));
  if (g != nullptr && (g->legendShown != 0) != (v.legendShown != 0))
    OMSendSimpleMsg(graph, v.legendShown ? kGraphShowLegend : kGraphHideLegend);
  // After a refusal the values stay pending, so Apply remains enabled and OK tries them once more.
  s->pending = announced == kOMDone ? 0 : 1;
  s->applied = 1;
  return announced;
}

OMStatus GraphOptionsFinish(GraphOptionsState* s, Boolean ok) {
  if (!ok) s->cancelled = 1;
  if (ok && s->touched) {
    // Values already stored by Apply are not pending, so OK does not apply them a second time.
    if (s->pending) {
      GraphApplyOptions(s);
      ViewItemInvalidate(s->graph);
    }
    GraphRecord* g = GraphRecordOf(OMGetObjectData(s->graph));
    // The legend counts as chosen only if its state differs from the one at the start, so
    // switching it on and off again leaves the flag alone. This is written before the transaction
    // ends, so undoing the step takes it back too.
    if (g != nullptr && s->legendChosen == 0 && g->legendShown != s->legendAtStart &&
        OMImChanging(s->graph, kChangeSavedOnly) == kOMDone && (g = GraphRecordOf(OMGetObjectData(s->graph))) != nullptr)
      g->legendChosen = 1;
  }
  return DialogFinishTransaction(&s->transaction, s->graph, s->touched != 0, ok);
}

}  // extern "C"

/* ---- The dialog ---- */

namespace {

GraphOptionsState* gRun = nullptr;

void Fill(ObjectID dialog, CmdoDialogState state) {
  GraphOptionsState& s = *gRun;
  SInt16 unit = kDrawingUnitsItem;
  // The view counts its units from 0 and the pop-up from 1. Without a view, the lengths are shown
  // in drawing units.
  if (ViewRecord* view = GetViewPtrFromId(ViewItemGetView(s.graph))) unit = SInt16(view->rulers.unit + 1);
  s.widthUnit = s.heightUnit = unit;
  DlgSetPopUp(dialog, kHeightUnit, unit);
  DlgSetPopUp(dialog, kWidthUnit, unit);
  // Pop-up positions start at 1, so two decimals select the third item and frame kind 0 the first.
  // Reading back differs: the decimals come from the item's text, the frame kind from its position
  // less 1.
  DlgSetPopUp(dialog, kDecimalsPopUp, SInt16(s.values.decimals + 1));
  DlgSetCheckBox(dialog, kOptionBox, s.values.numberOption);
  DlgSetCheckBox(dialog, kExchangedBox, s.values.axesExchanged);
  DlgSetCheckBox(dialog, kTitleBox, s.values.titleShown);
  DlgSetCheckBox(dialog, kLegendBox, s.values.legendShown);
  DlgSetCheckBox(dialog, kRefLinesBox, s.values.referenceLines);
  DlgSetPopUp(dialog, kFrameKindPopUp, SInt16(s.values.frameKind + 1));
  ItemByteMessage noAxes{};
  noAxes.header.target = FirstPlot(OMGetObjectData(s.graph));
  noAxes.header.code = kPlotTakesNoAxes;
  // This is the question CreatePlot asks. A first plot without axes makes the frame kind and the
  // exchange pointless, so both items are disabled.
  if (noAxes.header.target != 0 && OMSendMessage(&noAxes.header) == kOMDone && noAxes.value == 1) {
    SetCmdoItemDisabled(dialog, kFrameKindPopUp);
    SetCmdoItemDisabled(dialog, kExchangedBox);
  }
  const Rect b = ViewItemGetRect(s.graph, kItemGetBounds);
  ShowLength(dialog, kWidthText, b.right - b.left, unit);
  ShowLength(dialog, kHeightText, b.bottom - b.top, unit);
  if (state != nullptr && (*state)->focus > 0) DlgSelectEditText(dialog, (*state)->focus);
  EnableApply(dialog, kApply, false);
}

void ReadItems(ObjectID dialog, CmdoDialogState state, SInt16 hit) {
  GraphOptionsState& s = *gRun;
  if (hit == kWidthUnit || hit == kHeightUnit) {
    const SInt16 field = hit == kWidthUnit ? kWidthText : kHeightText;
    SInt16& unit = hit == kWidthUnit ? s.widthUnit : s.heightUnit;
    const SInt16 chosen = DlgGetPopUp(state, hit);
    // The field is read in the old unit before the new one is stored. One inch then becomes 2.54
    // when centimetres are chosen; read after the switch, the same 1.00 would mean one centimetre,
    // or 38 drawing units.
    const SInt16 length = ReadLength(dialog, field, unit, hit == kWidthUnit ? s.values.width : s.values.height);
    if (chosen > 0) unit = chosen;
    ShowLength(dialog, field, length, unit);
  }
  // Reading starts from the values last taken, so a field that cannot be read or a pop-up without
  // a choice keeps what it had.
  GraphOptionValues v = s.values;
  v.width = ReadLength(dialog, kWidthText, s.widthUnit, v.width);
  v.height = ReadLength(dialog, kHeightText, s.heightUnit, v.height);
  v.decimals = SInt16(PopUpNumber(dialog, kDecimalsPopUp, v.decimals));
  v.numberOption = DlgGetCheckBox(state, kOptionBox);
  v.axesExchanged = DlgGetCheckBox(state, kExchangedBox);
  v.titleShown = DlgGetCheckBox(state, kTitleBox);
  v.legendShown = DlgGetCheckBox(state, kLegendBox);
  v.referenceLines = DlgGetCheckBox(state, kRefLinesBox);
  if (const SInt16 kind = DlgGetPopUp(state, kFrameKindPopUp); kind > 0) v.frameKind = UInt32(kind - 1);
  GraphOptionsTake(&s, &v);
  EnableApply(dialog, kApply, s.pending != 0);
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  // kRefLinesBox is the highest item number in use, so a dialog with fewer items is not read at
  // all. Nor is one for which no run is set.
  if (gRun == nullptr || state == nullptr || (*state)->itemCount < kRefLinesBox)
    return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: Fill(dialog, state); return 1;
    case kCmdoItemHit: ReadItems(dialog, state, SInt16(item)); return 1;
    case kCmdoButtonHit:
      // Apply is dealt with here and answered with 1, so the dialog stays open. Other buttons get
      // 0, and RunSettingsDialog sees them as the ending.
      if (item != kApply) return 0;
      ReadItems(dialog, state, kApply);
      if (gRun->pending) GraphApplyOptions(gRun);
      EnableApply(dialog, kApply, gRun->pending != 0);
      return 1;
    default: return 1;
  }
}

void ReadAtOK(ObjectID dialog) { ReadItems(dialog, GetCmdoDialogStateHdl(dialog), kOK); }

}  // namespace

extern "C" UInt8 GraphOptionsDialog(ObjectID graph, Handle) {
  GraphOptionsState run;
  if (GraphOptionsBegin(&run, graph) != kOMDone) {
    // Finishing is called even after a failed start, so that a transaction that did open is
    // closed.
    GraphOptionsFinish(&run, false);
    return 1;
  }
  GraphOptionsState* outer = gRun;
  // The handler reaches the run only through this pointer, so it must be set before the dialog is
  // built. It is put back before the local run goes out of scope.
  gRun = &run;
  /* The field typed last counts even when no item hit followed it. */
  const SInt16 ending = RunSettingsDialog(kGraphOptionsDCmd, Handler, {kOK, kCancel}, ReadAtOK);
  gRun = outer;
  // Any ending but OK, including the 0 of a dialog that failed, undoes what Apply has stored.
  GraphOptionsFinish(&run, ending == kOK);
  return run.cancelled;
}
