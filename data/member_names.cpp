/*
** The name a column answers while it belongs to a compact: the compact's
** name followed by the member's level at each depth ("Dose Low",
** "Dose Low Morning"). The column keeps its own name underneath, so it
** answers that name again once the compact is split.
**
** Lists, the sheet's dump, the files that store column names and the
** formulas' name lookup all ask a column for its name (11), so they all
** see the composed one.
*/
#include <cstring>

#include "data/data_column_internal.h"
#include "data_access.h"
#include "message_texts.h"
#include "om_messages.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"

namespace nbdata {

namespace {

constexpr SInt16 kNameStrings = 2001;
constexpr SInt16 kMemberNameItem = 10;
constexpr SInt16 kMaxDepth = 32;

void LevelText(ObjectID compact, ObjectID member, SInt16 depth, StringPtr text) {
  text[0] = 0;
  const SInt16 level = GetMembersLevelAtDepth(member, depth);
  const ObjectID category = GetCategoryAtThisDepth(compact, depth);
  if (category == 0 || GetValueAsText(category, level, text) != noErr || text[0] == 0) {
    MakeDefaultLevelName(level, text);
  }
}

}  // namespace

bool ComposeMemberName(ObjectID member, StringPtr name) {
  name[0] = 0;
  const ObjectID compact = GetVariablesCompact(member);
  if (compact == 0) return false;
  /* A compact without levels shows its members as plain columns, and
     would give them all one name. */
  const bool found = OMValidObjectID(compact);
  const SInt16 depth = found ? GetVariablesDepth(compact) : 0;
  if (found && depth < 1) return false;
  if (found) {
    GetVariableName(compact, name);
  } else {
    name[0] = 1;
    name[1] = '?';
  }
  for (SInt16 d = 1; d <= depth && d <= kMaxDepth; ++d) {
    Str255 pattern, level;
    GetIndString(pattern, kNameStrings, kMemberNameItem);
    LevelText(compact, member, d, level);
    ParamTextInPlace(pattern, name, level, nullptr, nullptr);
    std::memcpy(name, pattern, pattern[0] + 1u);
  }
  return true;
}

OMStatus AnswerMemberName(OMMessage* m) {
  Str255 name;
  if (!ComposeMemberName(m->target, name)) return OMInheritMessage(m);
  OMGetNameMessage& a = OMArgs<OMGetNameMessage>(m);
  a.length = name[0];
  if (a.text != nullptr) std::memcpy(a.text, name + 1, name[0]);
  return kOMDone;
}

}  // namespace nbdata
