/*
** Making and splitting compacts: the building blocks that give a compact
** its members, depths and clumps, and the two data set commands that turn
** columns into a compact and a compact back into columns. The commands run
** in one transaction each, kept by the data set's document for Undo; a
** failure rolls the transaction back, so the data set is left as it was.
*/
#include <cstring>

#include "data/data_access_internal.h"
#include "data_set.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "layer_hooks.h"
#include "dialog_hooks.h"
#include "shell_service_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"

namespace {

// The general refusal here: a bad count, a list too short for its count, an unsuitable variable,
// or levels that do not multiply up to the member count. Memory failures are reported as
// memFullErr instead.
constexpr OSErr kNotHandled = 3;
constexpr OSErr kNotCompactable = 702;
constexpr OSErr kNothingToSplit = 705;
constexpr OSErr kUsedByAnalysis = 706;

constexpr SInt16 kStopAlert = 600;
constexpr SInt16 kCommandTexts = 1011;
constexpr SInt16 kNeedsWholeColumnsItem = 17;
constexpr SInt16 kNotNominalOnlyItem = 18;
constexpr SInt16 kNotACompactItem = 21;
constexpr SInt16 kCannotSplitItem = 28;
constexpr SInt16 kHintTexts = 1002;
constexpr SInt16 kUsedByAnalysisItem = 35;
constexpr SInt16 kTransactionNames = 1022;
constexpr SInt16 kMakeCompactItem = 12;
constexpr SInt16 kSplitCompactsItem = 13;
constexpr SInt16 kNameTexts = 1001;
constexpr SInt16 kSplitCompactNameItem = 14;

// Has no range check, so callers test the list with Holds or take the bound from the handle's
// size. The index starts at 0 while depths start at 1, so depth d is read at d - 1. The handle is
// dereferenced on each call, which stays right when the block has moved in between.
ObjectID IdAt(Handle h, SInt32 i) {
  ObjectID id;
  std::memcpy(&id, *h + Size(i) * Size(sizeof id), sizeof id);
  return id;
}

void PutId(Handle h, SInt32 i, ObjectID id) { std::memcpy(*h + Size(i) * Size(sizeof id), &id, sizeof id); }

/* Whether a handle holds at least `count` ids. */
bool Holds(Handle h, SInt32 count) {
  // A count of 0 passes even with a nil handle, while a negative count is refused. The handle is
  // tested before its size is asked for.
  return count >= 0 && (count == 0 || (h != nullptr && GetHandleSize(h) >= Size(count) * Size(sizeof(ObjectID))));
}

// The handle's size is the list's only count, so the old size is where the new id goes.
// SetHandleSize reports failure through MemError and may move the block, which is why the handle
// is dereferenced only after the resize.
OSErr Append(Handle h, ObjectID id) {
  const Size at = GetHandleSize(h);
  SetHandleSize(h, at + Size(sizeof id));
  if (MemError() != noErr) return memFullErr;
  std::memcpy(*h + at, &id, sizeof id);
  return noErr;
}

void ShowStopAlert(SInt16 item) {
  Str255 text;
  GetIndString(text, kCommandTexts, item);
  // All four ParamText slots are set, so no text from an earlier alert can show up in this one.
  const unsigned char empty[1] = {0};
  ParamText(text, empty, empty, empty);
  (void)nbhooks::StopAlert(kStopAlert);
}

void ShowHint(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  nbhooks::AlertHint(text[0], text + 1);
}

/* The command's transaction; the data set's document keeps it for Undo
   once it ended well. */
OSErr BeginCommand(SInt16 item, ObjectID* transaction) {
  Str255 name;
  GetIndString(name, kTransactionNames, item);
  *transaction = 0;
  return OMBeginTransaction(name, transaction);
}

// When the document does not take the transaction, it is disposed of and the command still counts
// as done; its changes stay, but there is no Undo for them. An error comes back only when ending
// the transaction fails.
OSErr EndCommand(ObjectID dataSet, ObjectID transaction) {
  OSErr status = OMEndTransaction(transaction);
  if (status != noErr) return status;
  const ObjectID document = OMGetObjectDocument(dataSet);
  if (document != 0 && SetDocumentsTransaction(document, transaction) == kOMDone) return noErr;
  OMDisposeObject(&transaction);
  return noErr;
}

/* Undoes and forgets what the command did so far. */
void FailCommand(ObjectID transaction) {
  if (transaction == 0 || !OMValidObjectID(transaction)) return;
  // A transaction that is still the open one on top has to be ended before it can be undone. One
  // that was already ended goes straight to the undo.
  if (OMReturnTopTransaction() == transaction) (void)OMEndTransaction(transaction);
  ObjectID redo = 0;
  (void)OMUndoTransaction(transaction, &redo);
  // Undoing hands back a redo transaction. It is thrown away so that a failed command cannot be
  // redone. The transaction's own id is then tested again, since it was last checked before the
  // undo.
  if (redo != 0 && OMValidObjectID(redo)) OMDisposeObject(&redo);
  if (OMValidObjectID(transaction)) OMDisposeObject(&transaction);
}

/* A new compact of `depth` depths over the categories given, one new clump
   per depth, with the members given. The compact and its clumps are
   disposed on failure. */
OSErr AssembleCompact(ObjectID document, ConstStr255Param name, SInt16 depth, Handle categories, SInt32 count,
                      Handle members, ObjectID* out) {
  *out = 0;
  // From here on no step returns early: each one runs only while status is noErr, so all failures
  // reach the one cleanup block that drops the clumps and the compact.
  ObjectID compact = OMNewObject(kTCompactVariableClass, document);
  if (compact == 0) return memFullErr;
  // Cleared, so the list is well defined at any point of the loop. If making the clump for depth 2
  // of 3 fails, the cleanup gets one id and two zeros, not leftover memory.
  Handle clumps = NewHandleClear(Size(depth) * Size(sizeof(ObjectID)));
  OSErr status = clumps == nullptr ? memFullErr : noErr;
  if (status == noErr && name != nullptr && name[0] != 0) status = SetVariableName(compact, name);
  if (status == noErr) status = CopyFirstMemberAttributes(compact, count, members);
  for (SInt16 d = 1; d <= depth && status == noErr; ++d) {
    const ObjectID clump = CreateClumpVariable(compact, d, IdAt(categories, d - 1));
    if (clump == 0) status = memFullErr;
    else PutId(clumps, d - 1, clump);
  }
  // The clumps must exist by now, because SetCompactDepthEntries asks each clump for its level
  // count. The row count is updated last, when the depths and the members are in place.
  if (status == noErr) status = SetCompactDepthEntries(compact, depth, categories, clumps);
  if (status == noErr) status = SetCompactMembers(compact, count, members);
  if (status == noErr) status = UpdateCompactRowCount(compact);
  if (status != noErr) {
    if (clumps != nullptr) IdListDisposeAll(&clumps);
    OMDisposeObject(&compact);
    return status;
  }
  // Frees the list alone. The clumps themselves live on as part of the compact.
  DisposeHandle(clumps);
  *out = compact;
  return noErr;
}

/* The product of the categories' row counts, which must be the member
   count for the member order rule to give every member one cell. */
bool LevelsCoverMembers(SInt16 depth, Handle categories, SInt32 members) {
  // The product is 64 bits wide and is compared after each factor. It is at most `members` before
  // a multiplication, so two 32-bit values are multiplied and cannot overflow. With levels 2 and
  // 3, six members pass; five fail in the loop because 6 > 5, and eight fail at the final
  // comparison.
  SInt64 product = 1;
  for (SInt16 d = 0; d < depth; ++d) {
    const ObjectID category = IdAt(categories, d);
    // A missing category counts as 0 levels and is refused by the range test below.
    const SInt32 levels = category == 0 ? 0 : GetVariableRowCount(category);
    if (levels < 1 || levels > kMaxLevels) return false;
    product *= levels;
    if (product > members) return false;
  }
  return product == members;
}

/* A new list of the entries of depths 2..depth; nil without memory. */
Handle InnerDepths(Handle perDepth, SInt16 depth) {
  // Entry 0 belongs to depth 1 and is skipped: of three entries, the second and third are copied
  // to places 0 and 1. The depth must be at least 2 for anything to be left. The result holds the
  // same ids, not new objects, and the caller disposes of the handle.
  Handle inner = NewHandle(Size(depth - 1) * Size(sizeof(ObjectID)));
  if (inner != nullptr) {
    std::memcpy(*inner, *perDepth + sizeof(ObjectID), size_t(depth - 1) * sizeof(ObjectID));
  }
  return inner;
}

/* Clones of the clumps of depths 2..D, attached to the new compact one
   depth higher up. */
OSErr CloneClumpsForCompact(ObjectID compact, SInt16 depth, Handle oldClumps, Handle* clones) {
  *clones = nullptr;
  Handle inner = InnerDepths(oldClumps, depth);
  if (inner == nullptr) return memFullErr;
  // The inner list was needed only as input for the cloning, so it is freed whether or not the
  // clones could be made.
  Handle made = IdListClone(inner, OMGetObjectDocument(compact));
  DisposeHandle(inner);
  if (made == nullptr) return memFullErr;
  OSErr status = noErr;
  for (SInt16 d = 2; d <= depth && status == noErr; ++d) {
    auto get = ClumpCompactMessage{};
    // The clone at place 0 comes from depth 2 and becomes depth 1, the one at place 1 comes from
    // depth 3 and becomes depth 2, and so on. The clump's present entry is fetched first and sent
    // back with just the compact and depth replaced, so the message's other fields return as they
    // were read.
    get.header.target = IdAt(made, d - 2);
    get.header.code = kClumpGetCompact;
    status = OMSendMessage(&get.header);
    if (status != noErr) break;
    auto set = get;
    set.header.code = kClumpSetCompact;
    set.compact = compact;
    set.depth = SInt16(d - 1);
    status = OMSendMessage(&set.header);
  }
  // Either all clones are attached and handed over, or they are all disposed of and the caller's
  // handle stays nil.
  if (status != noErr) {
    IdListDisposeAll(&made);
    return status;
  }
  *clones = made;
  return noErr;
}

/* The members of every listed compact, each once, in order. */
OSErr CollectMembers(SInt32 count, Handle compacts, Handle* out) {
  *out = NewHandle(0);
  if (*out == nullptr) return memFullErr;
  OSErr status = noErr;
  for (SInt32 i = 0; i < count && status == noErr; ++i) {
    SInt32 n = 0;
    Handle members = nullptr;
    status = GetCompactsMembers(IdAt(compacts, i), &n, &members);
    // A compact without members ends the whole collection with an error instead of being skipped.
    // The fetched list is not disposed of here, because it stays with the compact.
    if (status == noErr && (n < 1 || members == nullptr)) status = kNotHandled;
    for (SInt32 k = 0; k < n && status == noErr; ++k) {
      const ObjectID member = IdAt(members, k);
      bool seen = false;
      // Searches what has been collected so far, with the length taken anew from the growing
      // handle. Compacts with members a, b and b, c give a, b, c. The cost grows with the square
      // of the member count.
      for (SInt32 j = 0; j < SInt32(GetHandleSize(*out) / Size(sizeof(ObjectID))) && !seen; ++j) {
        seen = IdAt(*out, j) == member;
      }
      if (!seen) status = Append(*out, member);
    }
  }
  // Leaves nil behind on failure, so callers can decide by a nil test whether there is a list to
  // free.
  if (status != noErr) {
    DisposeHandle(*out);
    *out = nullptr;
  }
  return status;
}

}  // namespace

extern "C" {

// The first member speaks for all: the others are not compared with it, so the order of the list
// decides which attributes the compact gets.
OSErr CopyFirstMemberAttributes(ObjectID compact, SInt32 count, Handle members) {
  if (count < 1 || !Holds(members, 1)) return kNotHandled;
  VariableAttributes a;
  qimGetVariableAttributes(IdAt(members, 0), &a);
  return qimSetVariableAttributes(compact, &a);
}

// Sends one message per depth, outermost first. The level count comes from the clump, not from the
// category, so the clumps must be set up beforehand. An error midway leaves the earlier depths
// set; both callers then dispose of the compact.
OSErr SetCompactDepthEntries(ObjectID compact, SInt16 depth, Handle categories, Handle clumps) {
  if (depth < 1 || !Holds(categories, depth) || !Holds(clumps, depth)) return kNotHandled;
  for (SInt16 d = 1; d <= depth; ++d) {
    const ObjectID clump = IdAt(clumps, d - 1);
    SInt16 levels = 0;
    OSErr status = GetClumpsLevelCount(clump, &levels);
    if (status != noErr) return status;
    CompactDepthMessage m{};
    m.header.target = compact;
    m.header.code = kCompactSetDepthEntry;
    m.depth = d;
    m.levels = levels;
    m.category = IdAt(categories, d - 1);
    m.clump = clump;
    status = OMSendMessage(&m.header);
    if (status != noErr) return status;
  }
  return noErr;
}

// Sets both sides of the link: the compact gets the list, then each member is pointed at the
// compact. The two must agree, so change members through here. The handle is passed with adopt at
// 0, and the callers go on to free it themselves.
OSErr SetCompactMembers(ObjectID compact, SInt32 count, Handle members) {
  if (!Holds(members, count)) return kNotHandled;
  CompactMembersMessage m{};
  m.header.target = compact;
  m.header.code = kCompactSetMembers;
  m.count = count;
  m.ids = members;
  m.adopt = 0;
  OSErr status = OMSendMessage(&m.header);
  for (SInt32 i = 0; i < count && status == noErr; ++i) status = SetVariablesCompact(IdAt(members, i), compact);
  return status;
}

// The first variable decides between two ways. Plain variables become the members in the order
// given; compacts are merged into one deeper compact and then disposed of. Mixed lists are refused
// either way. For example, two compacts of three members under one new two-level category become a
// compact of two depths and 2 x 3 = 6 members.
OSErr BuildCompact(ObjectID document, SInt32 count, Handle variables, ConstStr255Param name, SInt16 newDepths,
                   Handle categories, ObjectID* compact) {
  *compact = 0;
  if (count < 1 || newDepths < 1 || !Holds(variables, count) || !Holds(categories, newDepths)) return kNotHandled;
  const ObjectID first = IdAt(variables, 0);
  if (!ItsACompact(first)) {
    for (SInt32 i = 0; i < count; ++i) {
      if (ItsACompact(IdAt(variables, i)) || ItsAClump(IdAt(variables, i))) return kNotHandled;
    }
    if (!LevelsCoverMembers(newDepths, categories, count)) return kNotHandled;
    return AssembleCompact(document, name, newDepths, categories, count, variables, compact);
  }

  /* Compacts: the new depths go outside the first compact's, and every
     listed compact must have its levels so that the members line up. */
  SInt16 innerDepth = 0;
  Handle innerClumps = nullptr, innerCategories = nullptr;
  OSErr status = GetCompactDepthEntries(first, &innerDepth, &innerClumps, &innerCategories);
  if (status != noErr) return status;
  Handle all = nullptr, members = nullptr, made = nullptr;
  // Added in 32 bits, since the sum may not fit a 16-bit depth. A sum such as 32767 + 1 turns into
  // 0, which the next line refuses.
  const SInt32 total = SInt32(newDepths) + innerDepth;
  const SInt16 depth = SInt16(total > 0x7FFF ? 0 : total);
  if (depth == 0) status = kNotHandled;
  if (status == noErr) {
    all = NewHandle(Size(depth) * Size(sizeof(ObjectID)));
    if (all == nullptr) status = memFullErr;
  }
  if (status == noErr) {
    // The order in this list is the order of the depths: the new categories come first and are the
    // outer ones, followed by those of the first compact.
    std::memcpy(*all, *categories, size_t(newDepths) * sizeof(ObjectID));
    std::memcpy(*all + Size(newDepths) * Size(sizeof(ObjectID)), *innerCategories,
                size_t(innerDepth) * sizeof(ObjectID));
    for (SInt32 i = 0; i < count && status == noErr; ++i) {
      const ObjectID other = IdAt(variables, i);
      if (!ItsACompact(other) || !CompactsHaveSameLevels(first, other)) status = kNotHandled;
    }
  }
  if (status == noErr) status = CollectMembers(count, variables, &members);
  SInt32 memberCount = members == nullptr ? 0 : SInt32(GetHandleSize(members) / Size(sizeof(ObjectID)));
  // CollectMembers drops repeats, so overlapping compacts fail here. The same three-member compact
  // listed twice under a two-level category yields three members where six are needed.
  if (status == noErr && !LevelsCoverMembers(depth, all, memberCount)) status = kNotHandled;
  /* The listed compacts and their clumps give way to the new one; listed
     before it is made, so that nothing can fail once it holds the members. */
  if (status == noErr) {
    made = NewHandle(0);
    if (made == nullptr) status = memFullErr;
  }
  for (SInt32 i = 0; i < count && status == noErr; ++i) {
    SInt16 d = 0;
    Handle clumps = nullptr, names = nullptr;
    status = GetCompactDepthEntries(IdAt(variables, i), &d, &clumps, &names);
    // The clumps are listed ahead of their compact. The ids are copied into `made`, so the two
    // handles fetched for this compact can be freed in each round, also after an error.
    for (SInt16 k = 0; k < d && status == noErr; ++k) status = Append(made, IdAt(clumps, k));
    if (status == noErr) status = Append(made, IdAt(variables, i));
    if (clumps != nullptr) DisposeHandle(clumps);
    if (names != nullptr) DisposeHandle(names);
  }
  if (status == noErr) status = AssembleCompact(document, name, depth, all, memberCount, members, compact);
  // The old objects go only once the new compact is complete. After a failure just the list is
  // freed, and the listed compacts and clumps stay.
  if (status == noErr) IdListDisposeAll(&made);
  if (made != nullptr) DisposeHandle(made);
  if (members != nullptr) DisposeHandle(members);
  if (all != nullptr) DisposeHandle(all);
  if (innerClumps != nullptr) DisposeHandle(innerClumps);
  if (innerCategories != nullptr) DisposeHandle(innerCategories);
  return status;
}

// Tests the variables in order and stops at the first one that does not qualify, with one hint for
// the user. It changes nothing, so MakeCompact can call it before a transaction exists.
OSErr CheckCompactCandidates(SInt32 count, Handle variables) {
  if (count < 1 || !Holds(variables, count)) return kNotHandled;
  for (SInt32 i = 0; i < count; ++i) {
    const ObjectID v = IdAt(variables, i);
    UInt8 analysis = 0, dataVariable = 0, compact = 0;
    (void)GetVariableDependentKinds(v, &analysis, &dataVariable, &compact);
    if (analysis != 0) {
      ShowHint(kHintTexts, kUsedByAnalysisItem);
      return kUsedByAnalysis;
    }
    if (GetVariableAppearance(v) != 0) {
      ShowHint(kCommandTexts, kNotNominalOnlyItem);
      return kNotCompactable;
    }
  }
  return noErr;
}

OSErr MakeCompact(ObjectID dataSet, SInt32 count, Handle variables, ConstStr255Param name, SInt16 newDepths,
                  Handle categories) {
  OSErr status = CheckCompactCandidates(count, variables);
  if (status != noErr) return status;
  ObjectID transaction = 0;
  status = BeginCommand(kMakeCompactItem, &transaction);
  if (status != noErr) return status;
  /* Asked inside the transaction: the categories the dialog makes go
     with it when the command fails or is undone. */
  Str255 chosenName;
  Handle chosen = nullptr;
  // A nil name means the user is asked. The dialog's answers then replace all three of name, depth
  // count and categories, so whatever the caller passed for the other two is ignored.
  if (name == nullptr) {
    status = nbhooks::LevelOrderDialog(OMGetObjectDocument(dataSet), count, variables, chosenName, &newDepths,
                                       &chosen);
    name = chosenName;
    categories = chosen;
  }
  ObjectID compact = 0;
  if (status == noErr) status = GatherDataSetColumns(dataSet, count, variables);
  if (status == noErr) {
    status = BuildCompact(OMGetObjectDocument(dataSet), count, variables, name, newDepths, categories, &compact);
  }
  // The dialog's category list belongs to this function and is needed until BuildCompact has
  // returned. It is freed here on success and failure alike.
  if (chosen != nullptr) DisposeHandle(chosen);
  if (status == noErr) status = AddCompactToDataSet(dataSet, compact);
  if (status == noErr) {
    // SelectDataSetColumns takes a list of ids, so the compact is wrapped in a list of one.
    Handle one = NewHandle(sizeof(ObjectID));
    if (one == nullptr) {
      status = memFullErr;
    } else {
      PutId(one, 0, compact);
      status = SelectDataSetColumns(dataSet, 1, one);
      DisposeHandle(one);
    }
  }
  if (status == noErr) status = EndCommand(dataSet, transaction);
  else FailCommand(transaction);
  return status;
}

// Runs MakeCompact on the selected columns. A nil name is passed on and brings up the dialog
// there.
OSErr MakeCompactFromSelection(ObjectID dataSet, ConstStr255Param name, SInt16 newDepths, Handle categories) {
  const ObjectID selection = GetDataSetSelection(dataSet);
  if (selection == 0 || !SelectionHasWholeColumns(selection)) {
    ShowStopAlert(kNeedsWholeColumnsItem);
    return kNotHandled;
  }
  // Zeroed first, so that `ids` is nil if the message fails before filling it in. A list that does
  // come back is freed here, after MakeCompact is through with it.
  DSelVariablesMessage m{};
  m.header.target = selection;
  m.header.code = kDSelVariables;
  OSErr status = OMSendMessage(&m.header);
  if (status == noErr && (m.count < 1 || m.ids == nullptr)) status = kNotHandled;
  if (status == noErr) status = MakeCompact(dataSet, m.count, m.ids, name, newDepths, categories);
  if (m.ids != nullptr) DisposeHandle(m.ids);
  return status;
}

// A compact of one depth just releases its members. A deeper one is replaced by one compact per
// level of its outermost depth, each holding that level's run of members and the remaining depths.
// Compacts finished before an error are not removed here, so it has to run inside a transaction,
// as SplitCompacts does.
OSErr SplitOneCompact(ObjectID dataSet, ObjectID compact) {
  OSErr status = NoteDataSetChanging(dataSet);
  if (status != noErr) return status;
  SInt32 count = 0;
  Handle members = nullptr;
  status = GetCompactsMembers(compact, &count, &members);
  if (status == noErr && (count < 1 || members == nullptr)) status = kNotHandled;
  if (status != noErr) return status;
  /* The compact keeps its list; work on a copy of it. */
  Handle list = members;
  // HandToHand puts the copy's handle into `list`. `members` still refers to the compact's own
  // list and must not be freed here.
  if (HandToHand(&list) != noErr) return memFullErr;
  SInt16 depth = 0;
  Handle clumps = nullptr, categories = nullptr;
  status = GetCompactDepthEntries(compact, &depth, &clumps, &categories);
  if (status == noErr && depth == 1) {
    for (SInt32 i = 0; i < count && status == noErr; ++i) status = SetVariablesCompact(IdAt(list, i), 0);
  } else if (status == noErr) {
    SInt16 top = 0;
    status = GetClumpsLevelCount(IdAt(clumps, 0), &top);
    // Testing top < 1 first keeps the remainder from dividing by zero; the next line guards its
    // division in the same way, as `top` is still 0 when the count could not be read.
    if (status == noErr && (top < 1 || count % top != 0)) status = kNotHandled;
    const SInt32 per = top > 0 ? count / top : 0;
    Str255 oldName;
    GetVariableName(compact, oldName);
    Handle part = status == noErr ? NewHandle(Size(per) * Size(sizeof(ObjectID))) : nullptr;
    if (status == noErr && part == nullptr) status = memFullErr;
    // The level g counts from 1 and picks the run starting at (g - 1) * per. With 12 members and 3
    // levels, per is 4 and level 2 takes places 4 to 7. This works because the members of one
    // outer level lie next to each other.
    for (SInt16 g = 1; g <= top && status == noErr; ++g) {
      ObjectID made = OMNewObject(kTCompactVariableClass, OMGetObjectDocument(compact));
      if (made == 0) {
        status = memFullErr;
        break;
      }
      Str255 name, level;
      GetIndString(name, kNameTexts, kSplitCompactNameItem);
      GetValueAsText(IdAt(categories, 0), g, level);
      // Builds the new name from a text template, the old compact's name and the text of the level
      // being split off.
      ParamTextInPlace(name, oldName, level, nullptr, nullptr);
      status = SetVariableName(made, name);
      std::memcpy(*part, *list + Size(g - 1) * per * Size(sizeof(ObjectID)), size_t(per) * sizeof(ObjectID));
      if (status == noErr) status = CopyFirstMemberAttributes(made, per, part);
      Handle clones = nullptr;
      // A clump refers to one compact, so each new compact needs its own clones of the inner
      // clumps. The categories are reused as they are.
      if (status == noErr) status = CloneClumpsForCompact(made, depth, clumps, &clones);
      if (status == noErr) {
        Handle inner = InnerDepths(categories, depth);
        if (inner == nullptr) {
          status = memFullErr;
        } else {
          status = SetCompactDepthEntries(made, SInt16(depth - 1), inner, clones);
          DisposeHandle(inner);
        }
      }
      if (status == noErr) status = SetCompactMembers(made, per, part);
      if (status == noErr) status = UpdateCompactRowCount(made);
      if (status == noErr) status = AddCompactToDataSet(dataSet, made);
      // Cleans up this round alone. `clones` is still nil if the failure came before or during the
      // cloning.
      if (status != noErr) {
        if (clones != nullptr) IdListDisposeAll(&clones);
        OMDisposeObject(&made);
      } else {
        DisposeHandle(clones);
      }
    }
    if (part != nullptr) DisposeHandle(part);
    if (status == noErr) {
      // The original inner clumps served as the pattern for each round's clones, so they can go
      // only after the last level is done.
      Handle inner = InnerDepths(clumps, depth);
      if (inner == nullptr) status = memFullErr;
      else IdListDisposeAll(&inner);
    }
  }
  if (status == noErr) {
    // The old compact goes last, when its members no longer point to it. The outermost clump is
    // tested for validity because the compact has just been disposed of, and the data set's list
    // is rebuilt after both are gone.
    ObjectID outer = IdAt(clumps, 0);
    ObjectID old = compact;
    OMDisposeObject(&old);
    if (outer != 0 && OMValidObjectID(outer)) OMDisposeObject(&outer);
    status = RebuildDataSetCompactList(dataSet);
  }
  if (clumps != nullptr) DisposeHandle(clumps);
  if (categories != nullptr) DisposeHandle(categories);
  DisposeHandle(list);
  return status;
}

// An empty list is a success and opens no transaction. All entries are checked before the first
// change, so a single one that is not a compact refuses the whole list.
OSErr SplitCompacts(ObjectID dataSet, SInt32 count, Handle compacts) {
  if (count == 0) return noErr;
  if (count < 0 || !Holds(compacts, count)) return kNotHandled;
  for (SInt32 i = 0; i < count; ++i) {
    if (!ItsACompact(IdAt(compacts, i))) {
      ShowStopAlert(kNotACompactItem);
      return kNothingToSplit;
    }
  }
  ObjectID transaction = 0;
  OSErr status = BeginCommand(kSplitCompactsItem, &transaction);
  if (status != noErr) return status;
  Handle members = nullptr;
  status = SetDataSetSelection(dataSet, 0);
  // Must come before the splitting, which disposes of the compacts and their lists. The collected
  // members are what gets selected at the end, also where they now belong to smaller compacts.
  if (status == noErr) status = CollectMembers(count, compacts, &members);
  for (SInt32 i = 0; i < count && status == noErr; ++i) status = SplitOneCompact(dataSet, IdAt(compacts, i));
  if (status == noErr) {
    status = SelectDataSetColumns(dataSet, SInt32(GetHandleSize(members) / Size(sizeof(ObjectID))), members);
  }
  if (members != nullptr) DisposeHandle(members);
  if (status == noErr) status = EndCommand(dataSet, transaction);
  else FailCommand(transaction);
  return status;
}

// A missing selection, a failed query and a selection without variables all end in the same alert.
// Once there is a list, SplitCompacts does its own reporting, and the list is freed here whatever
// the outcome.
OSErr SplitCompactsInSelection(ObjectID dataSet) {
  const ObjectID selection = GetDataSetSelection(dataSet);
  OSErr status = selection == 0 ? kNothingToSplit : OSErr(noErr);
  DSelVariablesMessage m{};
  if (status == noErr) {
    m.header.target = selection;
    m.header.code = kDSelVariables;
    status = OMSendMessage(&m.header);
    if (status == noErr && (m.count < 1 || m.ids == nullptr)) status = kNothingToSplit;
  }
  if (status != noErr) {
    if (m.ids != nullptr) DisposeHandle(m.ids);
    ShowStopAlert(kCannotSplitItem);
    return status;
  }
  status = SplitCompacts(dataSet, m.count, m.ids);
  DisposeHandle(m.ids);
  return status;
}

}  // extern "C"
