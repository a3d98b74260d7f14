/*
** The survival regression's model record: its fields and defaults, deep
** copy, release, comparison and stored block. The lists it owns are
** handles; the stored block is the fixed 148-byte head followed by the
** start values, the test-set sizes and the test-set variables, each count
** checked against the head before anything is allocated.
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVREG_SETTINGS_H
#define NB_PLUGINS_SURVIVAL_SURVREG_SETTINGS_H

#include "plugins/common/stored_blocks.h"
#include "plugins/survival/survival_classes.h"

namespace survival {

constexpr UInt32 kSurvRegBlockVersion = 0x00010001;
constexpr UInt32 kSurvRegHeadBytes = 148;
constexpr UInt32 kStartValueBytes = 14;

/* One start value: variable, design-column level (0 continuous), value. */
struct StartValueEntry {
  ObjectID variable;
  SInt16 level;
  double value;
};

struct SurvRegSettings {
  SurvivalCommonSettings common;
  SInt32 model;
  UInt8 logTime;
  UInt8 plotProductLimit;
  UInt8 tableProductLimit;
  UInt8 extraDataSet;
  UInt8 reserved;
  double confidence;
  ObjectID extraDataSetId;
  ObjectID calcDataSetId;
  SInt32 leadMode[3];
  UInt8 leadFlag;
  double leadValue[3];
  SInt32 stepMethod;
  UInt8 stepFlag;
  double pEnter;
  double pRemove;
  SInt32 startKind;
  UInt8 startFlag;
  SInt16 startCount;
  Handle startValues;  // startCount StartValueEntry
  double convergence;
  SInt16 maxIterations;
  double singularity;
  UInt8 testKinds;
  UInt8 testFlag;
  SInt16 testSetCount;
  Handle testSetSizes;  // testSetCount SInt16
  Handle testSetVars;   // ObjectID, set after set
};

/* The defaults of a new analysis; expanded is the preference for the
** model dialog. */
SurvRegSettings DefaultSurvRegSettings(UInt8 expanded);

/* A deep copy of the lists of `from` into `to` (whose fields are already
** a copy of from's). A list that cannot be copied is dropped with its
** companions, as the record's invariants want: start values back to zeros,
** test sets to none. */
void CopySurvRegLists(const SurvRegSettings& from, SurvRegSettings* to);

/* Replace the record's lists by copies of them (the record was a shallow
** copy). Out of memory (-108) leaves start values at zeros, or no test
** sets, as the record's invariants want. */
OMStatus CopyStartValueList(SurvRegSettings* s);
OMStatus CopyTestSetLists(SurvRegSettings* s);

/* Frees the lists the record owns. */
void ReleaseSurvRegSettingsParts(SurvRegSettings* s);

/* Whether the user changed anything between old and new. */
bool SurvRegSettingsDiffer(const SurvRegSettings& a, const SurvRegSettings& b);

/* The stored block; mode 0 document, 1 undo record (the data set of the
** calculated columns is kept only in an undo record). */
void FlattenSurvRegSettings(nbplugin::BlockWriter& w, const SurvRegSettings& s, UInt8 mode);
/* Reads into s (lists nil on entry); on a failure s holds what was read and
** the lists made so far, which the caller releases. */
void UnflattenSurvRegSettings(nbplugin::BlockReader& r, UInt8 mode, SurvRegSettings* s);

}  // namespace survival

#endif
