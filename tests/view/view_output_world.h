/*
** Results tables and graphs in a view without an analysis behind them, for
** the view's printing and export tests and benchmark: an output class that
** maps a table's body to a variable of numbers (as an analysis display
** answers 1939 and 1940), and a plot class that answers a graph's axis
** questions (two real axes over fixed ranges, with titles, no legend
** entries). For the tests of plots and tables in a view, an output class
** that answers the variables listed by role and number, over the item
** lists of an analysis display. Nothing here needs the test framework, so
** the benchmark shares it.
*/
#ifndef NB_TESTS_VIEW_VIEW_OUTPUT_WORLD_H
#define NB_TESTS_VIEW_VIEW_OUTPUT_WORLD_H

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "display_objects.h"
#include "finger.h"
#include "fuzz/fuzz_objects.h"
#include "graphs.h"
#include "innards.h"
#include "om_classes.h"
#include "platform/intl/intl_resources.h"
#include "platform/memory/memory.h"
#include "results_table.h"
#include "support/test_classes.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_set.h"
#include "view_shapes.h"

namespace viewout {

/* The body variable each output shows. */
inline std::map<ObjectID, ObjectID>& Bodies() {
  static std::map<ObjectID, ObjectID> bodies;
  return bodies;
}

/* The body when the list asks for it (or for everything). */
inline bool WantsBody(const VarSpecMapMessage& m) {
  if (m.count == 0 || m.specs == nullptr) return true;
  const auto* pairs = reinterpret_cast<const VarSpec*>(*m.specs);
  for (SInt16 i = 0; i < m.count; ++i)
    if (pairs[i].role == kVarSpecTableBody && pairs[i].ordinal == 1) return true;
  return false;
}

inline OMStatus Output(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kDisplayMapVarSpecToIDs: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      const bool body = WantsBody(a) && Bodies().count(m->target) != 0;
      a.answer = NewHandle(body ? Size(sizeof(ObjectID)) : 0);
      if (a.answer == nullptr) return memFullErr;
      if (body) *reinterpret_cast<ObjectID*>(*a.answer) = Bodies()[m->target];
      return kOMDone;
    }
    case kDisplayMapVarSpecToUsage: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      const bool body = WantsBody(a) && Bodies().count(m->target) != 0;
      a.answer = NewVarUsage(body ? 1 : 0);
      if (body) {
        const VarUsageEntry e{Bodies()[m->target], 1, kUsageOwnAppearance, 0};
        SetUsageEntry(a.answer, 1, &e);
      }
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

/* A plot over two real axes, x from 0 to 10 and y from -5 to 5. */
inline OMStatus Plot(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return nbtest::CreateTestViewItem(m);
    case kInnardAttachToDisplay:
    case kInnardGetBlock: return kOMDone;
    case kAnalysisDataSource: OMArgs<DataSourceMessage>(m).count = 0; return kOMDone;
    case kPlotAxisKinds: {
      UInt32* kinds = OMArgs<PlotAxisKindsMessage>(m).kinds;
      kinds[0] = kinds[1] = 6;
      kinds[2] = kinds[3] = 0;
      return kOMDone;
    }
    case kPlotAxisBounds: {
      PlotAxisBounds* b = OMArgs<PlotAxisBoundsMessage>(m).bounds;
      const float ranges[2][2] = {{0, 10}, {-5, 5}};
      for (int d = 0; d < 2; ++d) {
        b[d].lower = std::min(b[d].lower, ranges[d][0]);
        b[d].upper = std::max(b[d].upper, ranges[d][1]);
      }
      return kOMDone;
    }
    case kPlotWantsEqualAxes: OMArgs<ItemByteMessage>(m).value = 0; return kOMDone;
    case kPlotAxisTitle: {
      auto& a = OMArgs<PlotAxisTitleMessage>(m);
      const char* title = a.dimension == 0 ? "Height" : "Weight";
      a.title[0] = UInt8(std::strlen(title));
      std::memcpy(a.title + 1, title, a.title[0]);
      return kOMDone;
    }
    case kPlotLegendEntryCount: OMArgs<PlotEntryCountMessage>(m).count = 0; return kOMDone;
    case kItemHasText: OMArgs<ItemByteMessage>(m).value = 0; return kOMDone;
    case kItemExportText: return kOMDone;   /* a plot of no values writes nothing */
    default: return OMInheritMessage(m);
  }
}

/* An object's stored form, as message 7 writes it into a memory stream;
   empty when the object cannot be stored. */
inline std::vector<UInt8> StoredBytes(ObjectID object) {
  ObjectID stream = nbfuzz::NewMemoryStream();
  FlattenMessage f{};
  f.header.target = object;
  f.header.code = kOMFlatten;
  f.stream = stream;
  SInt32 length = 0;
  std::vector<UInt8> bytes;
  if (OMSendMessage(&f.header) == kOMDone && ReturnStreamLength(stream, &length) == kOMDone && length > 0) {
    bytes.resize(size_t(length));
    nbfuzz::Rewind(stream);
    if (DataStreamRead(stream, bytes.data(), UInt32(bytes.size())) != kOMDone) bytes.clear();
  }
  OMDisposeObject(&stream);
  return bytes;
}

/* ---- An output of listed variables ---- */

/* A variable the output shows in a role (an item type) with a number. */
struct Entry {
  SInt16 type;
  SInt16 number;
  ObjectID variable;
};

inline std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

/* The entries a request names, in its order; all of them for an empty one. */
inline std::vector<Entry> Chosen(const VarSpecMapMessage& m) {
  if (m.count == 0 || m.specs == nullptr) return Entries();
  std::vector<Entry> out;
  const auto* pairs = reinterpret_cast<const VarSpec*>(*m.specs);
  for (SInt16 i = 0; i < m.count; ++i)
    for (const Entry& e : Entries())
      if (e.type == pairs[i].role && e.number == pairs[i].ordinal) out.push_back(e);
  return out;
}

/* The analysis display behind plots and tables: the variables of its
   entries, each in the role of its item type, and a display's item lists
   as its data, so that view displays can be made for it and enter its
   list of view displays. It stores nothing of its own. */
inline OMStatus EntryOutput(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      auto& a = OMArgs<OMCreateMessage>(m);
      a.data = NewHandleClear(AnalysisDisplayDataSize(0));
      if (a.data == nullptr) return memFullErr;
      reinterpret_cast<AnalysisDisplayData*>(*a.data)->display = m->target;
      return kOMDone;
    }
    case kOMDispose:
      if (m->data != nullptr) DisposeHandle(m->data);
      return kOMDone;
    case kOMFlatten: return kOMDone;
    case kOMUnflatten: {
      auto& a = OMArgs<UnflattenMessage>(m);
      if (a.data == nullptr) a.data = NewHandleClear(AnalysisDisplayDataSize(0));
      if (a.data == nullptr) return memFullErr;
      reinterpret_cast<AnalysisDisplayData*>(*a.data)->display = m->target;
      return kOMDone;
    }
    case kDisplayMapVarSpecToIDs: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      const std::vector<Entry> chosen = Chosen(a);
      a.answer = NewHandle(Size(chosen.size() * sizeof(ObjectID)));
      if (a.answer == nullptr) return memFullErr;
      for (size_t i = 0; i < chosen.size(); ++i) reinterpret_cast<ObjectID*>(*a.answer)[i] = chosen[i].variable;
      return kOMDone;
    }
    case kDisplayMapVarSpecToUsage: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      const std::vector<Entry> chosen = Chosen(a);
      a.answer = NewVarUsage(SInt16(chosen.size()));
      for (size_t i = 0; i < chosen.size(); ++i) {
        const VarUsageEntry e{chosen[i].variable, chosen[i].type, kUsageOwnAppearance, 0};
        SetUsageEntry(a.answer, SInt16(i + 1), &e);
      }
      return kOMDone;
    }
    case kAnalysisDataSource: {
      auto& a = OMArgs<DataSourceMessage>(m);
      a.count = 1;
      a.source = m->target;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

/* Registers the output class under `code` and initialises it, with the
   international resources and data types its variables need; no entries
   are listed yet. */
inline ClassID InstallEntryOutput(OMRegistry* registry, UInt32 code, ConstStr255Param name) {
  PlatformInstallIntlResources();
  InitDataTypeTable();
  Entries().clear();
  const ClassID c = OMAddClass(registry, EntryOutput, kTObjectClass, code, name);
  OMInitializeClass(c);
  return c;
}

class OutputWorld {
 public:
  /* The classes go into the registry; the view's document keeps what is
     made. The program's resource file is open (the data type table is
     built from its international resources). */
  OutputWorld(OMRegistry* registry, ViewRecord* view) : view_(view) {
    PlatformInstallIntlResources();
    InitDataTypeTable();
    static const unsigned char kOutputName[] = "\011TestOutput";
    static const unsigned char kPlotName[] = "\007TestPlot";
    output_ = OMAddClass(registry, Output, kTObjectClass, 'VOut', kOutputName);
    OMInitializeClass(output_);
    plot_ = OMAddClass(registry, Plot, kTViewItemClass, 'VPlt', kPlotName);
    OMInitializeClass(plot_);
    document_ = OMGetObjectDocument(view->viewObject);
  }

  /* A table of rows x columns numbers at `bounds`. */
  ObjectID NewTable(Rect bounds, SInt16 rows, SInt16 columns) {
    ObjectID output = OMNewObject(output_, document_);
    ObjectID body = OMNewObject(kTVariableClass, 0);
    SetVariableAttributeFields(body, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    VariableShapeMessage shape{};
    shape.header.target = body;
    shape.header.code = kVarSetShape;
    shape.dimensionCount = 2;
    shape.upper[0] = rows;
    shape.upper[1] = columns;
    shape.lower[0] = shape.lower[1] = 1;
    OMSendMessage(&shape.header);
    for (SInt16 r = 1; r <= rows; ++r) {
      for (SInt16 c = 1; c <= columns; ++c) {
        Finger f;
        ClearFinger(&f);
        f.type = kDoubleType;
        const double x = r * 10.0 + c + 0.25;
        std::memcpy(f.value, &x, sizeof x);
        const UInt32 index[4] = {UInt32(r), UInt32(c), 0, 0};
        SendVariableSetValue(body, &f, 2, index);
      }
    }
    Bodies()[output] = body;
    ObjectID table = Place(kTTableClass, DisplaySourceRecord{0, output, 1, 1, kGatherCells, 0, 0},
                           kTSpreadSheetClass, bounds);
    /* What a change of its variables does to a grid: map, count, lay out. */
    const ObjectID grid = Innard(table);
    SpreadSheetMapVariables(grid, OMGetObjectData(grid));
    SpreadSheetRecount(OMGetObjectData(grid));
    SpreadSheetLayout(grid, OMGetObjectData(grid), 1);
    return table;
  }

  /* A graph of the plot at `bounds`, its axes laid out. */
  ObjectID NewGraph(Rect bounds) {
    ObjectID graph = Place(kTGraphClass, DisplaySourceRecord{}, plot_, bounds);
    ViewItemSetBounds(Innard(graph), &bounds);
    OMSendSimpleMsg(graph, kDisplayObjectSync);
    return graph;
  }

  static ObjectID Innard(ObjectID display) {
    DisplayObjectIdMessage last{};
    last.header.target = display;
    last.header.code = kDisplayObjectGetInnard;
    OMSendMessage(&last.header);
    return last.object;
  }

 private:
  ObjectID Place(ClassID c, const DisplaySourceRecord& source, ClassID innardClass, Rect bounds) {
    ObjectID display = OMNewObject(c, document_);
    ItemIdsMessage attach{};
    attach.header.target = display;
    attach.header.code = kItemAttach;
    attach.first = view_->viewObject;
    attach.second = view_->pageComposite;
    OMSendMessage(&attach.header);
    ComPartMessage add{};
    add.header.target = view_->pageComposite;
    add.header.code = kComAddItem;
    add.part = display;
    OMSendMessage(&add.header);
    DisplaySourceMessage create{};
    create.header.target = display;
    create.header.code = kDisplayObjectCreateInnard;
    create.source = source;
    create.innardClass = innardClass;
    OMSendMessage(&create.header);
    ViewItemSetBounds(display, &bounds);
    return display;
  }

  ViewRecord* view_;
  ObjectID document_ = 0;
  ClassID output_ = 0, plot_ = 0;
};

}  // namespace viewout

#endif
