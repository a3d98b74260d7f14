/*
** The skeleton test plug-in's shared layout: one analysis on the shared
** class skeleton, with the count, mean and standard deviation of its
** role-1 variable, a table per display type, a catalogue of two outputs
** and its texts in its companion resource file. Tests and the module
** agree on the codes, the settings and results records, the output ids
** and the test-only message below.
*/
#ifndef NB_TESTS_PLUGINS_SKELETON_SKELETON_FIXTURE_H
#define NB_TESTS_PLUGINS_SKELETON_SKELETON_FIXTURE_H

#include "analysis.h"
#include "analysis_support.h"

namespace skeleton {

enum : UInt32 { kAnalysisCode = 'TSKA', kResultCode = 'TSKR', kDisplayCode = 'TSKD' };

/* The analysis class's name id and its lists from B = 10000 + S - 1: ids no
   real plug-in uses, so the fixture loads beside the program's plug-ins. */
constexpr SInt16 kNameID = 9001;
constexpr SInt16 kBase = 19000;
constexpr SInt16 kOutputNames = kBase + 3;
constexpr SInt16 kColumnNames = kBase + 4;
constexpr SInt16 kOutputHelp = kBase + 8;
constexpr SInt16 kItemDescriptions = kBase + 9;

/* Its own status: a scale of 0 leaves nothing to compute. */
constexpr AnalysisStatus kZeroScale = 501;

/* Display type 1: a table of count, mean and standard deviation; type 2:
   a table of the scaled mean alone. Its body is list-1 item (t, 1), its
   column header (10 + t, 1). */
constexpr SInt16 kDisplayTypes = 2;
constexpr SInt16 kHeaderTypeOffset = 10;

/* Output ids: kind 1 offers 1050 (type 1) and 1100 (type 2) under the
   heading 1000; kind 101 offers 1000 (type 1). */
enum : UInt32 { kHeadingID = 1000, kSummaryID = 1050, kMeanID = 1100 };

/* The settings block (stored: the scale, the spread switch, the 22-byte
   inference parameters). A change of the scale recalculates; a change of
   the spread switch only updates the tables. */
struct Settings {
  double scale;
  UInt8 showSpread;
  InferenceParameters inference;
};

/* The results record; values holds the included values (doubles). */
struct Results {
  SInt32 count;
  double mean;
  double sd;
  Handle values;
};

/* Test only: the answer the next options dialog gives (accept and the
   scale it sets) instead of running a dialog. */
enum : SInt32 { kScriptDialogMessage = 30600 };
struct ScriptDialogMessage {
  OMMessage header;
  UInt8 accept;
  double scale;
};

}  // namespace skeleton

#endif
