/*
** The class skeleton every analysis plug-in is built on: how its analysis,
** result and display classes answer the framework's messages. An analysis
** describes itself once in an AnalysisClassDesc (codes, resource base,
** settings, outputs and catalogue, computation, stored results, display
** build and mapping) and its three exported dispatchers hand every message
** they do not answer themselves to DispatchAnalysis, DispatchResult and
** DispatchDisplay, which answer the shared protocol and pass the rest to
** the framework's classes.
**
** Resource numbering: with S the analysis class's 'STR ' name id, its
** string lists start at B = 10000 + S - 1 in the companion resource file:
** STR# B the texts of its statuses 500-599 (item status - 499), STR# B+1
** item 1 its name (progress note, catalogue name, usage description),
** further lists from B+2 on as the analysis chooses.
**
** Long routines (computation, stored blocks, display build) run in a fail
** context (fail_context.h); the plug-in keeps no global state, everything
** lives in the objects' handles.
*/
#ifndef NB_PLUGINS_COMMON_ANALYSIS_SKELETON_H
#define NB_PLUGINS_COMMON_ANALYSIS_SKELETON_H

#include "analysis.h"
#include "analysis_browser.h"
#include "analysis_display.h"
#include "plugins/common/fail_context.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/common/stored_blocks.h"
#include "plugins/common/view_classes.h"

namespace nbplugin {

constexpr SInt16 ResourceBase(SInt16 nameID) { return SInt16(10000 + nameID - 1); }

/* Readiness of an analysis that has no variable yet. */
constexpr AnalysisStatus kAnalysisNeedsVariables = 431;
/* The progress note a computation starts with (STR# 7701). */
constexpr SInt16 kNoteComputing = 3;

/* ---- Catalogue ---- */

/* One heading (1352) or output (1354) of a catalogue kind; the name is
   item nameItem of STR# nameList. */
struct CatalogueEntry {
  UInt32 parent;              /* 0: none */
  UInt32 outputID;
  SInt16 nameList;
  SInt16 nameItem;
  UInt8 flag;                 /* 1: made when its heading is picked whole */
};

struct CatalogueKind {
  SInt16 kind;                /* 1, 101 or 201 */
  SInt16 groupCount;
  const CatalogueEntry* groups;
  SInt16 outputCount;
  const CatalogueEntry* outputs;
};

/* 1358: the description of an output id of a kind. */
struct OutputDescription {
  SInt16 kind;
  UInt32 outputID;
  SInt16 list;
  SInt16 item;
};

/* 1014: an output id of a kind and the display type it means. */
struct OutputMapping {
  SInt16 kind;
  UInt32 outputID;
  SInt16 displayType;
};

/* ---- Computation ---- */

struct AnalysisClassDesc;

/* What a compute entry works with. results is the record being filled:
   the result's previous results when it had some, else a new record the
   skeleton made; privateData is the result's private block, cleared. */
struct ComputeContext {
  FailContext fail;
  const AnalysisClassDesc* desc;
  Handle rep;
  Handle privateData;
  Handle results;
  bool madeResults;
};

/* The computation's exit: frees the results under construction (inner
   handles first), sets the progress note and jumps with the status. */
[[noreturn]] void FailComputation(ComputeContext& context, OMStatus status);

/* ---- Display build ---- */

/* The state of a 1928 build, handed to the analysis's variable hooks. */
struct BuildContext {
  FailContext fail;
  const AnalysisClassDesc* desc;
  Handle displayData;
  Handle rep;
  AnalysisStatus status;
  ViewDisplayRequest request;
  VarUsage usage;             /* work handle: the new table's variables */
  Handle slots;               /* work handle: 30 bytes for the analysis */
  Handle pending;             /* work handle: pending view displays, or nil */
  SInt16 pendingCount;
  bool announced;
  bool signalled;
};

/* Disposes the build's work handles, ends the busy signal, stores the
   status and jumps; also the build's normal exit, with 0. */
[[noreturn]] void EndDisplayBuild(BuildContext& context, OMStatus status);

/* ---- Mapping the items that describe variables ---- */

struct MappingState {
  const AnalysisClassDesc* desc;
  Handle displayData;
  SInt16 displayType;
  SInt16 code;                /* 1939 or 1940 */
  Handle specs;               /* the copied entries */
  Handle answer;
};

/* The per-entry step of 1939/1940: the result variable the code names for
   the display type, into entry `index` (0-based) of the answer. */
void MapOneVarSpec(SInt32 index, MappingState& state);

/* Catalogue messages an analysis does not answer: false, and the
   dispatcher answers 3. */
Boolean AnswerNotHandled(SInt16 kind, SInt16 index, OutputItemMessage* reply);
/* 1351 for the graph analyses and the grouped ones: 1 heading for kind 1,
   0 for kind 101, 1 for kind 201; false for any other kind. */
Boolean AnswerCatalogueGroups(SInt16 kind, SInt16* count);

/* ---- The description ---- */

struct AnalysisClassDesc {
  UInt32 analysisCode, resultCode, displayCode;
  SInt16 nameID;              /* S */
  UInt16 privateSize;         /* of a result's private block */
  UInt8 countRowsPerCell;
  UInt8 resultsPerCell;
  SInt16 displayTypeCount;
  AnalysisStatus initialStatus;
  UInt8 rolesAlike;           /* 1753: the second role takes the first's key */
  SInt16 itemDescriptionList; /* 1756: STR# of the item descriptions */

  /* Settings: a new block with defaults (nil when memory is short), the
     stored form (after the tag), comparison. */
  Handle (*newSettings)(void);
  void (*writeSettings)(BlockWriter& writer, Handle settings);
  Handle (*readSettings)(BlockReader& reader, UInt32 version);
  Boolean (*settingsDiffer)(Handle a, Handle b);
  UInt32 settingsVersions[2]; /* the tags the reader takes; 0 unused */

  /* 1003: 0 when the analysis can be calculated. */
  AnalysisStatus (*readiness)(Handle rep);
  /* 1007: runs the options dialog on the copy; true when accepted. Nil:
     the analysis has no options (the framework's answer). */
  Boolean (*optionsDialog)(Handle rep, Handle copy);
  /* 1021 reactions (HandleChangeKind). */
  ChangeReactions changes;

  /* Outputs: 1014 mappings, catalogue kinds, 1358 descriptions. */
  const OutputMapping* outputs;
  SInt32 outputCount;
  const CatalogueKind* catalogue;
  SInt32 catalogueKindCount;
  const OutputDescription* descriptions;
  SInt32 descriptionCount;

  /* Result: computation, inner handles, stored form, resync. */
  Size resultsSize;
  void (*compute)(ComputeContext& context);
  ResultsFreeProc freeResults;
  void (*writeResults)(BlockWriter& writer, Handle results);
  Handle (*readResults)(BlockReader& reader, ExtFormat format);
  OMStatus (*resync)(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep);

  /* Display: the view class of a display type, its result variables,
     the callbacks of 1059 and 1928, and the variable of (type, code):
     a variable number, 0 none, -1 a display type the display has no
     mapping for. mapItemNumber 0 takes the message's item number. */
  ClassID (*viewClass)(SInt16 displayType);
  Boolean (*setUpVariables)(BuildContext& context, SInt16 displayType);
  ADUpdateProc variableCallback;
  ADUpdateProc viewDisplayCallback;
  SInt16 (*mappedVariable)(SInt16 displayType, SInt16 code);
  SInt16 mapItemNumber;
};

/* The shared answers. Each answers 3 for a handle the framework rejects
   and passes what it does not know to the framework's class. */
OMStatus DispatchAnalysis(const AnalysisClassDesc& desc, OMMessage* m);
OMStatus DispatchResult(const AnalysisClassDesc& desc, OMMessage* m);
OMStatus DispatchDisplay(const AnalysisClassDesc& desc, OMMessage* m);

/* 1031: a status's text into text; 3 for a status neither the analysis
   nor the framework names. */
OMStatus AnswerStatusText(SInt16 base, StatusTextMessage& m);

}  // namespace nbplugin

#endif
