/*
** The analysis set (class 52): the object of a view that holds the view's
** analyses, switches their calculation together and controls the view's
** analysis browser; and the set class's list of output groups, gathered
** from the analysis classes and cached in the preferences file.
*/
#ifndef NB_INCLUDE_ANALYSIS_SETS_H
#define NB_INCLUDE_ANALYSIS_SETS_H

#include "analysis.h"

enum : SInt32 {
  kSetSetView = 1300,
  kSetGetView = 1301,
  kSetAttachTile = 1302,
  kSetGetCalculationState = 1303,
  kSetSetCalculationState = 1304,
  kSetAddAnalysis = 1305,
  kSetRemoveAnalysis = 1306,
  kSetRecalculate = 1307,
  kSetUpdateOutputs = 1308,
  kSetSelectedClasses = 1309,
  kSetMembers = 1310,
};

/* The stored form: a 58-byte header, then the members' stored ids. */
enum : UInt32 {
  kAnalysisSetTag = 0x41536574, /* 'ASet' */
  kAnalysisSetVersion = 0x00010001,
  kAnalysisSetHeaderBytes = 58,
};

/* The data handle of a set. */
struct AnalysisSetData {
  ObjectID set;
  ObjectID view;
  ObjectID browserTile;
  SInt16 currentGroup;        /* 1-based index into the kind list; 0 none */
  SInt16 sortOrder;           /* 1 by key, 2 by name */
  SInt32 memberCount;
  Handle members;             /* memberCount x ObjectID, in the order added */
  CalculationState calculationState;
};

/* 24, 1300, 1301, 1302, 1305, 1306: one object in (out for 1301). */
struct AnalysisSetObjectMessage {
  OMMessage header;
  ObjectID object;
};

/* 1307. */
struct AnalysisSetRecalculateMessage {
  OMMessage header;
  UInt8 tossFirst;
};

/* 1308: passed on to every member as 1013. */
struct AnalysisSetUpdateMessage {
  OMMessage header;
  UInt32 kind;
  UInt32 argument;
};

/* 1309 (a new handle, the caller's) and 1310 (the set's own handle). */
struct AnalysisSetListMessage {
  OMMessage header;
  SInt32 count;               /* out */
  Handle list;                /* out */
};

/* One output group of the set class's kind list. */
struct AnalysisKindEntry {
  SInt16 outputID;
  UInt32 name;                /* index in the list's name store */
  UInt8 loaded;
  UInt8 changed;
  StringStore itemNames;
  Handle outline;
  SInt32 itemCount;
  Handle items;
};

/* The 'PsIn' 0 record of one group in the preferences file. */
enum : UInt32 {
  kKindIndexType = 0x5073496E, /* 'PsIn' */
  kKindIndexRecordBytes = 280,
};

/* The browser side of the set lives in the interface layer, above this
   one, which installs it when the library loads: `message` answers the
   set's tile messages (1302, 1309, the tile's notices 2551-2564) and, for
   message 20, rebuilds a stored set's pop-ups; `saveCatalogues` writes the
   changed output catalogues to the preferences file at quit (noting
   whether it wrote any), and `disposeCatalogues` frees them. Uninstalled,
   the tile messages answer 3. */
struct AnalysisBrowserHooks {
  OMStatus (*message)(OMMessage* message);
  OMStatus (*saveCatalogues)(Boolean* wrote);
  void (*disposeCatalogues)(void);
};

extern "C" {

/* The record is copied; nullptr removes what was installed. The previous
   record is copied to `previous` when it is not nil. */
void InstallAnalysisBrowserHooks(const AnalysisBrowserHooks* hooks, AnalysisBrowserHooks* previous);

/* Replaces resource (type, id) of the preferences file with `contents`
   (named, attributes 36), which the file then owns; on failure the caller
   keeps it. 0, or the Resource Manager's status. */
OSErr ReplacePreferencesResource(ResType type, SInt16 id, ConstStr255Param name, Handle contents);

/* The kind list's groups, built from the 'PsIn' cache or asked of the
   analysis classes (1356, 1357) on first need; 0 when it cannot be had. */
SInt16 AnalysisKindCount(void);
/* Group k (1-based) of the kind list; false when there is none. */
Boolean GetAnalysisKind(SInt16 k, SInt16* outputID, StringPtr name);
/* The 1-based group of an output identifier; 0 when no class offers it. */
SInt16 FindAnalysisKind(SInt16 outputID);

/* The set's companion view (1301), 0 without a set; and a new analysis
   taken into the set (1305), kOMNotHandled without a set. */
ObjectID ReturnCompanionView(ObjectID analysisSet);
OMStatus TakeNewAnalysis(ObjectID analysisSet, ObjectID analysis);

}  // extern "C"

#endif
