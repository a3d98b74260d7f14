/*
** Stand-ins for the analysis framework's display side (analysis displays,
** their item lists and view displays) and for the analysis set, until that
** work is built.
*/
#ifndef NB_PENDING_ANALYSIS_DISPLAY_H
#define NB_PENDING_ANALYSIS_DISPLAY_H

#include <vector>

#include "analysis.h"
#include "om.h"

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

#endif
