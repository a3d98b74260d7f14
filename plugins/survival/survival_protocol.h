/*
** What the survival module's analyses say to each other and share in
** their dialogs, computations, stored results and displays: the module's
** own messages and their records, dialog items and hint levels, the
** regression's variable roles, and the numbers the distribution-free
** analysis and the regression both lay out alike. One definition each, so
** the two analyses cannot drift apart.
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVIVAL_PROTOCOL_H
#define NB_PLUGINS_SURVIVAL_SURVIVAL_PROTOCOL_H

#include "analysis.h"
#include "om.h"

namespace survival {

/* ---- The module's own messages (to the survival base class) ---- */

/* 10100: the preferences of an analysis code. */
constexpr SInt32 kPrefQuery = 10100;
/* 10101: the check list of saved columns or tests. */
constexpr SInt32 kCheckListMessage = 10101;
/* 10102: the options of a new analysis. */
constexpr SInt32 kOptionsNewAnalysis = 10102;

struct PrefQuery {
  OMMessage header;
  UInt32 analysisCode;
  UInt8 expanded;
  UInt8 keepData;
  UInt8 zeroCensored;
};

/* Line n of the check list stands for bit n of the mask. */
struct CheckListMessage {
  OMMessage header;
  unsigned char title[256];
  UInt16 list;
  UInt32 mask;
};

struct SettingsCopyMessage {
  OMMessage header;
  Handle settings;
};

/* ---- Catalogue, roles and dialogs ---- */

/* The catalogue kind of the survival outputs. */
constexpr SInt16 kSurvivalKind = 501;
/* The regression's covariate roles. */
constexpr SInt16 kRoleForced = 9, kRoleCandidate = 3;
/* The name of the data set the saved columns go to (item of the body
   names). */
constexpr SInt16 kExtraDataSetName = 8;
/* Items every options form has. */
enum : SInt16 { kOK = 1, kCancel = 2 };
/* A check list line's icon stands this far in. */
constexpr SInt16 kLineInset = 5;

/* ---- Computation and stored results ---- */

/* Rows read between two looks at the Stop key. */
constexpr SInt32 kStopPollRows = 4096;
/* The progress note while rows are read. */
constexpr SInt16 kNoteReadingRows = 4;
/* Bytes kept free after a stored results block's head. */
constexpr UInt32 kReservedBytes = 32;

/* ---- Displays ---- */

/* String lists: the usage texts, and the axis labels (survival, cumulative
   hazard, log-log, time, log time). */
constexpr SInt16 kUsageTexts = 7705;
constexpr SInt16 kAxisLabels = 11406;
/* The roles of a plot's horizontal and vertical variables. */
enum : SInt16 { kRolePlotX = 3, kRolePlotY = 4 };
/* The appearance a mapped variable is given. */
constexpr UInt32 kMappedAppearance = 4;
/* Keys of the settings a display's graphs and tables are given. */
inline constexpr unsigned char kTitleKey[] = "\005Title";
inline constexpr unsigned char kLegendKey[] = "\013LegendUsage";

}  // namespace survival

#endif
