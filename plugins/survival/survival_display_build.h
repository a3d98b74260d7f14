/*
** What the distribution-free and the regression displays do alike: the
** frame of an output build (1928) with the state both keep, the fill of
** a new output's variables, the curve style of a survival plot, the
** analysis a display belongs to, and the walk over a disposal notice's
** outputs. Each display keeps the outputs and rules that are its own.
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVIVAL_DISPLAY_BUILD_H
#define NB_PLUGINS_SURVIVAL_SURVIVAL_DISPLAY_BUILD_H

#include <functional>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "graphs.h"
#include "view_items.h"
#include "om.h"
#include "plugins/common/fail_context.h"
#include "plugins/survival/survival_classes.h"

namespace survival {

/* A build's state; each display's build adds its own beside it. The
   usage and the scratch items are the build's work handles. */
struct SurvivalBuild {
  nbplugin::FailContext fail;
  Handle displayData = nullptr;
  Handle rep = nullptr;
  ObjectID display = 0;
  AnalysisStatus status = 0;
  ViewDisplayRequest request{};
  VarUsage usage = nullptr;
  Handle scratch = nullptr;
  Handle record = nullptr;
  bool grouped = false;
  bool announced = false, signalled = false, added = false;
};

/* Disposes the work handles, ends the busy signal and jumps with the
   status; also the build's normal exit, with 0. */
[[noreturn]] void EndBuild(SurvivalBuild& b, OMStatus status);

/* Makes the work handles and points the view request at the display
   and `view`; short of memory, ends the build. */
void PrepareBuild(SurvivalBuild& b, ObjectID view);

/* The display is told once a build that its outputs change. */
void AnnounceBuild(SurvivalBuild& b);

/* Fills the result variables of the request's usage (entry 2 only when
   `fillSecond`: the caller made it now) with `fill`, then brings the new
   output `made` up to date with `update`. */
void FillNewOutput(SurvivalBuild& b, ObjectID made, SInt16 type, SInt16 number, bool fillSecond, ADUpdateProc fill,
                   ADUpdateProc update);

/* Message 1928 for a display whose analysis's rep passes `usable`: the
   display types asked for (copied, as the build allocates and the
   handle may move) go to `run` with the view; a build that added
   outputs leaves the rep without results, for the calculation that
   follows fills them. */
OMStatus AnswerDisplayBuild(OMMessage* msg, bool (*usable)(Handle rep), SurvivalBuild& b,
                            const std::function<OMStatus(const std::vector<SInt16>& types, ObjectID view)>& run);

/* Makes the tables 1 to `count` of display type `type` that list 3 does
   not hold yet: `variables` sets up each one's variables in the request,
   then the new table's variables are filled with `fill` and the table
   with `update`. */
void BuildTableOutputs(SurvivalBuild& b, SInt16 type, SInt32 count, UInt32 displayOption,
                       const std::function<void(SInt16 number)>& variables, ADUpdateProc fill, ADUpdateProc update);

/* The request's usage becomes the plot's two variables, ids[i] under
   roles[i]; short of memory, ends the build. */
void UsePlotVariables(SurvivalBuild& b, const ObjectID ids[2], const SInt16 roles[2]);

/* A case summary's body: a column per count (usable, failures, censored,
   percent censored, missing, invalid) and a row per entry of `rows`, as
   a multi-variable whatever the grouping, for a stratum or group
   variable may be given after the table is made. Short of memory, or
   without rows, the variable is cleared. */
void StoreSummaryColumns(ObjectID variable, const std::vector<SurvGroupCounts>& rows);

/* Gives a survival plot's curve `style` and has the graph's legend show
   it so. */
void StyleSurvivalCurve(ObjectID plot, ItemStyleAttributes style);

/* The variable usage of the analysis a display's data belongs to. */
VarUsage UsageOfDisplayAnalysis(Handle displayData);

/* Whether a change notice (25) reaches a display's data with an
   enquirer to read. */
bool DisplayHearsNotice(const OMChangeNoticeMessage& m);
/* Each table or calculated variable the notice says was disposed leaves
   the display's lists, then goes to `visit` with its type and list. */
void ForEachDisposedOutput(OMChangeNoticeMessage& m, const std::function<void(UInt16 type, UInt16 list)>& visit);

}  // namespace survival

#endif
