/*
** What the table dialogs' files share: the format and defaults sessions
** (the edits a dialog holds and the steps that apply them, apart from the
** dialog so that the transaction rules hold whoever drives them) and the
** rules control's geometry and click rules.
*/
#ifndef NB_GRAPH_TABLE_DIALOG_INTERNAL_H
#define NB_GRAPH_TABLE_DIALOG_INTERNAL_H

#include "results_table.h"

namespace nbtable {

/* Items of 'DCmd' 20200 (format) and 20202 (defaults). */
enum : SInt16 {
  kFormatDialog = 20200,
  kRulesDialog = 20201,
  kDefaultsDialog = 20202,
  kOKItem = 1,
  kCancelItem = 2,
  kFactorItem = 3,
  kAlternateItem = 4,
  kPresetsItem = 5,
  kFlavourItem = 6,
  kDigitsItem = 7,
  kApplyItem = 9,
  kTransposedItem = 10,
  /* 'DCmd' 20201. */
  kSingleLineItem = 3,
  kDoubleLineItem = 4,
  kRulesControlItem = 5,
};

/* The program's menus copied into pop-ups 6 and 7. */
constexpr SInt16 kFlavourMenu = 26;
constexpr SInt16 kDigitsMenu = 25;
constexpr SInt16 kFormatTransactionItem = 7;

/* What the items read as (step 4 of the dialog). */
struct FormatValues {
  UInt8 flavour;
  SInt16 digits;
  UInt8 alternate;
  float factor;
  UInt8 transposed;
};

struct FormatSession {
  ObjectID grid = 0;
  ObjectID transaction = 0;
  /* The number format in force: the body variable's, else the class
     defaults'; the alternate flag is the grid's. */
  UInt8 flavourInForce = 0;
  SInt16 digitsInForce = 3;
  UInt8 alternateInForce = 0;
  /* The edited values. */
  UInt8 rules[kTableRuleCount] = {};
  FormatValues edited{};
  SInt16 presetCount = 0;
  Handle presets = nullptr;
  SInt16 presetIndex = 0; /* 1-based; 0 none */
  bool pending = false;   /* edits differ from what the grid shows */
  bool applied = false;   /* Apply changed the grid */
  bool changed = false;   /* any edit happened */
};

/* Fills the session from the grid and, with a grid, opens the transaction
   the dialog works in: -108 when it cannot. */
OMStatus FormatBegin(FormatSession* s, ObjectID grid);
/* Step 4: takes what the items read; marks pending and changed when a
   value differs or the read is forced. */
void FormatTake(FormatSession* s, const FormatValues& read, bool forced);
/* A preset chosen in pop-up 5 (1..count): true when it replaced the
   edited rules (a forced read follows). */
bool FormatChoosePreset(FormatSession* s, SInt16 index);
/* The custom rules dialog answered 1 with these rules. */
void FormatTakeCustomRules(FormatSession* s, const UInt8 rules[kTableRuleCount]);
/* Applies the edited values to the grid; clears pending, sets applied. */
OMStatus FormatApply(FormatSession* s);
/* OK (true) or Cancel: ends, keeps or undoes the transaction. `result` is
   1 when OK kept a change; `cancelled` 1 when Cancel met an open
   transaction. Frees the session's presets. */
OMStatus FormatFinish(FormatSession* s, bool ok, UInt8* result, UInt8* cancelled);

struct DefaultsSession {
  UInt8 defaults[kSpreadSheetDefaultsSize] = {};
  SInt16 presetCount = 0;
  Handle presets = nullptr;
  SInt16 presetIndex = 0;
};
/* A copy of the class defaults and the presets of its rules. */
void DefaultsBegin(DefaultsSession* s, Handle classDefaults);
void DefaultsTake(DefaultsSession* s, const FormatValues& read);
bool DefaultsChoosePreset(DefaultsSession* s, SInt16 index);
/* OK: the copy becomes the class defaults and is written to the
   preferences file. Frees the presets either way (Cancel: `ok` false). */
OMStatus DefaultsFinish(DefaultsSession* s, Handle classDefaults, bool ok);

/* Chooses preset `index` (1-based) of a preset list into `rules`: false
   when it is the current one or absent. */
bool ChoosePreset(Handle presets, SInt16 count, SInt16* current, SInt16 index, UInt8 rules[kTableRuleCount]);

/* The values a session's defaults hold. */
FormatValues DefaultsValues(const UInt8 defaults[kSpreadSheetDefaultsSize]);

/* ---- The rules control ---- */

/* One rule position: direction 0 horizontal or 1 vertical, band 0 label
   or 1 body, position 0-3. Its byte is 8 direction + 4 band + position. */
struct RuleHit {
  UInt8 direction;
  UInt8 band;
  UInt8 position;
};
inline UInt8 RuleByteOf(const RuleHit& h) { return UInt8(8 * h.direction + 4 * h.band + h.position); }

/* The line of a rule within the control's rectangle (the schematic is
   the rectangle inset by 14). */
Rect RuleLine(const Rect& item, const RuleHit& h);
/* The rules whose line, outset by 4, holds the point, in byte order. */
SInt16 RulesAt(const Rect& item, Point p, RuleHit hits[kTableRuleCount]);
/* A click on the collected rules: a double click gives the first one's
   kind to its groups; a single click turns the first one's kind to the
   next (0 -> chosen, chosen -> 0, other -> chosen) and gives it to all. */
void RulesClick(UInt8 rules[kTableRuleCount], const RuleHit* hits, SInt16 count, UInt8 chosenKind,
                bool doubleClick);
void DrawRulesControl(const Rect& item, const UInt8 rules[kTableRuleCount]);
/* Within the double-click time and 3 pixels of the previous click. */
bool IsDoubleClickAt(Point previous, Point now, UInt32 previousTick, UInt32 tick);

}  // namespace nbtable

#endif
