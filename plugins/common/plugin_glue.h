/*
** Glue every analysis plug-in shares with the framework's protocols: the
** one event procedure of the plug-ins' options dialogs, the routine that
** answers the change kinds of message 1021, and the refresh of one view
** display after a number-format change (1032).
*/
#ifndef NB_PLUGINS_COMMON_PLUGIN_GLUE_H
#define NB_PLUGINS_COMMON_PLUGIN_GLUE_H

#include <functional>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "cmdo_dialogs.h"

namespace nbplugin {

/* ---- Options dialogs ---- */

/* Event codes a Cmdo handler receives. */
enum : SInt16 {
  kDialogEventOpened = 1,
  kDialogEventItemHit = 10,
  kDialogEventClosing = 13,
  kDialogEventValidate = 15,
};

/* The four routines of one options dialog and what they work on. A nil
   routine does nothing; a nil validation accepts. */
struct DialogRoutines {
  void (*opening)(ObjectID dialog, void* context);
  void (*itemHit)(ObjectID dialog, SInt16 item, void* context);
  void (*closing)(ObjectID dialog, SInt16 item, void* context);
  UInt8 (*validate)(ObjectID dialog, SInt16 item, void* context);
  void* context;
};

/* The one Cmdo handler of every plug-in dialog: event 1 runs the opening
   routine and answers 1, 10 the item routine and 1, 13 the closing
   routine with the closing item and 0 (1 when the routine kept the
   dialog open with KeepDialogOpen), 15 answers the validation (1
   accept, 0 refuse); any other event answers 1. */
extern "C" UInt8 DispatchDialogEvent(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog);

/* Makes a dialog object, builds 'DCmd' number with DispatchDialogEvent
   serving the routines, runs it and disposes it. *accepted is true only
   when building and running answered 0 and item 1 (OK) ended it. */
OMStatus RunOptionsDialog(SInt16 number, const DialogRoutines& routines, Boolean* accepted);

/* Binds routines to a dialog object while it runs (RunOptionsDialog does
   it); exposed for callers that drive a dialog themselves. */
void BindDialogRoutines(ObjectID dialog, const DialogRoutines* routines);

/* Called by a closing routine: the button just pressed keeps the dialog
   open (a button that opens a sub-dialog, or sets several items at once). */
void KeepDialogOpen(ObjectID dialog);

/* ---- Change kinds (1021) ---- */

typedef OMStatus (*ChangeReaction)(Handle rep, ChangeKindMessage& m);
struct ChangeReactions {
  ChangeReaction newVariables;   /* kind 2 */
  ChangeReaction newSettings;    /* kind 3 */
  ChangeReaction toss;           /* kind 6 */
};

/* Kind 2: the usage's dependencies are synced, nothing is dropped, the
   results must be recalculated, the reaction runs, all results are
   tossed. Kind 3: the reaction alone. Kind 6: no displays added or
   dropped, no change record, outputs updated and recalculated, the
   reaction, all results tossed. The reply names the rep in every case.
   Any other kind answers 3. */
OMStatus HandleChangeKind(Handle rep, ChangeKindMessage& m, const ChangeReactions& reactions);

/* A handle holding display types (SInt16 each), as the add and drop lists
   of 1021 and the type list of a display build carry them; nil for an
   empty list or when memory is short. */
Handle NewDisplayTypeList(const SInt16* types, SInt32 count);
Handle NewDisplayTypeList(const std::vector<SInt16>& types);
/* One of a 1021 reply's add or drop lists with its count: nil and 0 for
   an empty list or when memory is short. */
void SetReplyTypeList(Handle* list, SInt16* count, const SInt16* types, SInt32 n);
void SetReplyTypeList(Handle* list, SInt16* count, const std::vector<SInt16>& types);
/* Display types gathered for a reply as a change or a request decides
   them: each type once, in the order first put, at most `limit` of them. */
class DisplayTypeSet {
 public:
  explicit DisplayTypeSet(SInt16 limit) : limit_(limit) {}
  bool Has(SInt16 type) const;
  void Put(SInt16 type);
  SInt16 Count() const { return SInt16(types_.size()); }
  const std::vector<SInt16>& Types() const { return types_; }

 private:
  SInt16 limit_;
  std::vector<SInt16> types_;
};

/* ---- Number-format refresh (1032) ---- */

/* Runs the view-display callback for the one view display the message
   names, with the message's rep, status, kind and format; answers 0. */
OMStatus RefreshOneViewDisplay(Handle displayData, const NumberFormatMessage& m, ADUpdateProc viewDisplayCallback);

/* ---- Titles and notes ---- */

/* One role an analysis offers (messages 1000 and 1753): its name, item
   `nameItem` of 'STR#' `nameList`; its key letter, the first character of
   item `keyItem` of 'STR#' `keyList` (no key when the list is 0); whether
   the browser shows it, and its kind. */
struct RoleLine {
  SInt16 nameList, nameItem, role, keyList, keyItem;
  UInt8 shown, kind;
};
/* Message 1000 from a table of roles, names cut to 31 characters; short
   of memory, no handle and a count of 0. */
OMStatus AnswerRoleDescriptions(RoleDescriptionsMessage& m, const RoleLine* roles, SInt16 count);
/* Message 1753 from a table of roles, in the table's order. */
OMStatus AnswerRoleKeys(RoleSummaryMessage& m, const RoleLine* roles, SInt16 count);
/* A checked usage's acceptance: none, some or all of its entries accepted
   (none for an empty usage). */
UInt32 UsageVerdict(VarUsage usage);
/* Whether a usage offered for checking (1001, 1010) takes variables away:
   its first entry has one of the removal roles. A removal is not judged
   by the analysis's own rules, which speak of variables being added. */
bool OffersRemoval(VarUsage offered);

/* The roles a 1939/1940 request names, in its order: those of its
   variable specifications, or `fallback` when it names none. */
std::vector<SInt16> RequestedRoles(const VarSpecMapMessage& m, std::vector<SInt16> fallback);
/* Where a role's variable is: the item type (0: none) and number of the
   display's result variables. */
typedef std::function<void(SInt16 role, SInt16* itemType, SInt16* number)> RoleItemLocator;
/* Answers 1939 (the variables' ids) or 1940 (a usage of the variables,
   each with its role and the mapped appearance) for `roles`, each found
   with `locate`; memFullErr when the answer cannot be made. */
OMStatus AnswerVarSpecMap(OMMessage* msg, const std::vector<SInt16>& roles, const RoleItemLocator& locate);
/* The same answer for variables already found: ids[i] under roles[i]. */
OMStatus AnswerMappedVariables(OMMessage* msg, const std::vector<SInt16>& roles, const std::vector<ObjectID>& ids);

/* Appends a length-prefixed text to another, cut at 255 characters. */
void Append(Str255 text, ConstStr255Param part);
/* Appends item `item` of 'STR#' `list` (nothing when there is none). */
void AppendItem(Str255 text, SInt16 list, SInt16 item);

}  // namespace nbplugin

#endif
