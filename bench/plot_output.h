// The analysis display a benchmark's plots read: each item pair asked of it
// maps to the column set for its item type in PlotOutputColumns(). Shared
// by the plot drawing benchmarks, with the making of a plot in a graph.
#ifndef NB_BENCH_PLOT_OUTPUT_H
#define NB_BENCH_PLOT_OUTPUT_H

#include <vector>

#include "analysis_display.h"
#include "graphs.h"
#include "innards.h"
#include "om.h"
#include "platform/memory/memory.h"
#include "variable_usage.h"

namespace nbbench {

struct PlotOutputColumn {
  SInt16 type;
  ObjectID variable;
};

inline std::vector<PlotOutputColumn>& PlotOutputColumns() {
  static std::vector<PlotOutputColumn> columns;
  return columns;
}

/* The display's class dispatcher. */
inline OMStatus PlotOutputDispatch(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      std::vector<PlotOutputColumn> chosen;
      const auto* pairs = a.specs != nullptr ? reinterpret_cast<const VarSpec*>(*a.specs) : nullptr;
      for (const PlotOutputColumn& e : PlotOutputColumns()) {
        bool wanted = a.count == 0;
        for (SInt16 i = 0; i < a.count && pairs != nullptr; ++i)
          wanted = wanted || (pairs[i].role == e.type && pairs[i].ordinal == 1);
        if (wanted) chosen.push_back(e);
      }
      if (m->code == kDisplayMapVarSpecToIDs) {
        a.answer = NewHandle(Size(chosen.size() * sizeof(ObjectID)));
        for (size_t i = 0; i < chosen.size(); ++i) reinterpret_cast<ObjectID*>(*a.answer)[i] = chosen[i].variable;
      } else {
        a.answer = NewVarUsage(SInt16(chosen.size()));
        for (size_t i = 0; i < chosen.size(); ++i) {
          const VarUsageEntry e{chosen[i].variable, chosen[i].type, kUsageOwnAppearance, 0};
          SetUsageEntry(a.answer, SInt16(i + 1), &e);
        }
      }
      return kOMDone;
    }
    default: return kOMNotHandled;
  }
}

/* A plot of `plotClass` made inside `graph` (already on its view's page),
   both given `bounds`, reading `output`, and laid out; answers the plot. */
inline ObjectID MakePlotInGraph(ObjectID graph, ClassID plotClass, ObjectID output, Rect bounds) {
  DisplaySourceMessage create{};
  create.header.target = graph;
  create.header.code = kDisplayObjectCreateInnard;
  create.innardClass = plotClass;
  OMSendMessage(&create.header);
  DisplayObjectIdMessage last{};
  last.header.target = graph;
  last.header.code = kDisplayObjectGetInnard;
  OMSendMessage(&last.header);
  const ObjectID plot = last.object;
  ItemRectMessage rect{};
  rect.header.target = graph;
  rect.header.code = kItemSetBounds;
  rect.rect = bounds;
  OMSendMessage(&rect.header);
  rect.header.target = plot;
  OMSendMessage(&rect.header);
  DisplaySourceMessage source{};
  source.header.target = plot;
  source.header.code = kInnardTakeSource;
  source.source = DisplaySourceRecord{0, output, 1, 1, kGatherRows, 0, 0};
  OMSendMessage(&source.header);
  OMSendSimpleMsg(plot, kDisplayObjectSync);
  OMSendSimpleMsg(graph, kDisplayObjectSync);
  OMSendSimpleMsg(graph, kGraphRelayoutNow);
  return plot;
}

}  // namespace nbbench

#endif
