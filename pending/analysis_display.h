/*
** Stand-ins for the analysis framework's display side (analysis displays,
** their item lists and view displays) and for the analysis set, until that
** work is built.
*/
#ifndef NB_PENDING_ANALYSIS_DISPLAY_H
#define NB_PENDING_ANALYSIS_DISPLAY_H

#include <string>
#include <vector>

#include "analysis.h"
#include "om.h"
#include "string_store.h"
#include "variable_usage.h"

/* Messages of the analysis set the framework sends. */
enum : SInt32 { kPendingSetCompanionView = 1301, kPendingSetTakeAnalysis = 1305 };
struct PendingSetObjectMessage {
  OMMessage header;
  ObjectID object;            /* in for 1305 and 1306, out for 1301 */
};

extern "C" {

/* Display requests: the counts of each type are raised (lowered) on the
   analysis, then 1015 (1016) goes to it; calculate asks for a calculation
   afterwards. */
OMStatus RequestDisplays(ObjectID analysis, ObjectID view, SInt16 count, Handle displayTypes, UInt8 calculate,
                         UInt8 alert, UInt8* added);
OMStatus UnrequestDisplays(ObjectID analysis, ObjectID view, SInt16 count, Handle displayTypes);
/* Asks the analysis (1014) which display types the outputs add and
   requests them. */
OMStatus RequestOutputs(ObjectID analysis, ObjectID view, SInt16 outputID, SInt16 count, Handle outputIDs,
                        UInt8 calculate, UInt8 alert, UInt8* added);
/* A note under a view display; recorded for tests. */
OMStatus AddNoteToDisplayObject(ObjectID displayObject, ConstStr255Param text, UInt8 kind);
/* Every item of a display's list: the view displays tests registered. */
OMStatus DoForEachADItem(ObjectID display, UInt16 list, AnalysisViewDisplayProc proc, uintptr_t refCon);
/* The sources of a displayed object of a class: its 1024 answer. */
OMStatus GetDisplaySourceList(ObjectID object, ClassID sourceClass, SInt16* count, ObjectID* source, Handle* list);
/* The analysis set's companion view (1301) and taking an analysis (1305). */
ObjectID ReturnCompanionView(ObjectID analysisSet);
OMStatus TakeNewAnalysis(ObjectID analysisSet, ObjectID analysis);
}

/* Tests: view display objects shown under a display, and the notes added. */
void PendingAddViewDisplay(ObjectID display, ObjectID displayObject);
struct PendingDisplayNote {
  ObjectID displayObject;
  std::vector<unsigned char> text;
};
std::vector<PendingDisplayNote>& PendingDisplayNotes();
void PendingAnalysisDisplayReset();

/* What the results browser asks of a view and its analysis displays until
   views are built: the messages' layouts, and the view's selection
   services, which note their calls for tests. */
enum : SInt32 {
  kViewReturnComposite = 1453,
  kViewSelectedToViewObject = 1455,
  kViewAnalysisDisplays = 1755,
  kDisplayDescribe = 1756,
  kItemSelectedByBrowser = 559,
};
struct ViewCompositeMessage { /* 1453 */
  OMMessage header;
  ObjectID composite; /* out */
};
struct ViewAnalysisDisplaysMessage { /* 1755 */
  OMMessage header;
  UInt32 one;
  UInt8 selectedOnly;
  SInt16 count;   /* out */
  Handle displays; /* out: u32 display identifiers */
  UInt8 made;     /* out: the handle is the caller's */
};
struct DisplayDescribeMessage { /* 1756 */
  OMMessage header;
  UInt32 one;
  StringStore store;
  UInt8 cleared[8];
  SInt16 first;           /* out */
  SInt16 second;          /* out */
  ClassID analysisClass;  /* out */
  VarUsage variables;     /* out: the caller's */
  UInt32 name;            /* out: index in store */
  UInt32 secondText;      /* out: index in store, 0 none */
};

extern "C" {
OMStatus ViewSendToSelectedItem(ObjectID view, SInt32 code);
OMStatus ViewSendToViewObject(ObjectID view, SInt32 code);
OMStatus SelectViewItemOfObject(ObjectID view, ObjectID object);
OMStatus ViewScrollItemIntoView(ObjectID view, ObjectID object);
}

/* Tests: the calls above, one line each ("item 559", "view 1455",
   "select <id>", "scroll <id>"). */
std::vector<std::string>& PendingViewSelectionCalls();

#endif
