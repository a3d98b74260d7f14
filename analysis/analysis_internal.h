/*
** What the analysis framework's files share and nobody else sees: access to
** the representation's result entries, result creation, and the steps of
** the class's answers that live in the variable and calculation files.
*/
#ifndef NB_ANALYSIS_ANALYSIS_INTERNAL_H
#define NB_ANALYSIS_ANALYSIS_INTERNAL_H

#include "analysis.h"

namespace nbanalysis {

AnalysisRep* Rep(Handle rep);
/* Entries the handle has room for, and the count clamped to that room. */
SInt32 ResultRoom(Handle rep);
SInt32 ResultCount(Handle rep);
AnalysisResultEntry Result(Handle rep, SInt32 index);
OSErr SetResultRoom(Handle rep, SInt32 results);
ObjectID NewResult(ObjectID analysis, CellDesc cell, ClassID resultClass, ClassID displayClass, UInt16 size,
                   ObjectID* display);
/* The classes of the first result that exists and of its display. */
void FirstResultClasses(Handle rep, ClassID* resultClass, ClassID* displayClass);
Handle CloneRep(Handle source, ObjectID clone);
OMStatus RequestedDisplays(Handle rep, SInt16* count, Handle* list);

/* Answers of TAnalysis kept beside the work they belong to. */
OMStatus CheckVariables(CheckVariablesMessage& m);
OMStatus AcceptVariablesAnswer(AcceptVariablesMessage& m);
OMStatus RejectedVariables(RejectedVariablesMessage& m);
OMStatus ChangeKind(ChangeKindMessage& m);
OMStatus ChangeNotice(OMChangeNoticeMessage& m);
OMStatus Calculate(OMMessage* m);
OMStatus StatusText(StatusTextMessage& m);
/* Rebuilds one result per split cell from the usage; 0, 5, -108 or 3. */
OMStatus RebuildCellResults(ObjectID analysis);

/* The shell's services, through the installed hooks. */
void Note(SInt16 item);
void IdleNote();
void ErrorHint(SInt32 length, const unsigned char* text);
void AlertHint(SInt32 length, const unsigned char* text);
OMStatus BeginWindowTransaction(ObjectID window, ConstStr255Param name);
OMStatus EndWindowTransaction(ObjectID window);
void ForgetWindowUndo(ObjectID window);
/* The shell's progress indicator, nil when none can be shown. */
void* ShowIndicator(ConstStr255Param title, SInt32 maximum);
void IndicatorValue(void* indicator, SInt32 value);
void RemoveIndicator(void* indicator);
void ConfigureBrowserFor(ObjectID view);

}  // namespace nbanalysis

#endif
