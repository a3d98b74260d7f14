/*
** The shared dialog procedure, change-kind routine and one-view refresh.
**
** A Cmdo handler is a bare function that receives the dialog object, so
** the routines of the dialog being run are found by that object in a
** small table that lives only while dialogs are open (modal dialogs nest,
** so it is a list, searched from its end).
*/
#include "plugins/common/plugin_glue.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "memory_wrappers.h"
#include "om_classes.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "variable_usage.h"

namespace nbplugin {

namespace {

struct BoundDialog {
  ObjectID dialog;
  const DialogRoutines* routines;
  bool keepOpen;
};

std::vector<BoundDialog>& Bound() {
  static std::vector<BoundDialog> bound;
  return bound;
}

BoundDialog* BindingOf(ObjectID dialog) {
  for (auto it = Bound().rbegin(); it != Bound().rend(); ++it)
    if (it->dialog == dialog) return &*it;
  return nullptr;
}

const DialogRoutines* RoutinesOf(ObjectID dialog) {
  const BoundDialog* b = BindingOf(dialog);
  return b == nullptr ? nullptr : b->routines;
}

/* Whether the closing routine just run asked to keep the dialog open;
   the request holds for one button. */
UInt8 TakeKeepOpen(ObjectID dialog) {
  BoundDialog* b = BindingOf(dialog);
  if (b == nullptr || !b->keepOpen) return 0;
  b->keepOpen = false;
  return 1;
}

constexpr SInt16 kOKItem = 1;

}  // namespace

void BindDialogRoutines(ObjectID dialog, const DialogRoutines* routines) {
  auto& bound = Bound();
  for (auto it = bound.begin(); it != bound.end(); ++it) {
    if (it->dialog == dialog) {
      bound.erase(it);
      break;
    }
  }
  if (routines != nullptr) bound.push_back(BoundDialog{dialog, routines, false});
}

void KeepDialogOpen(ObjectID dialog) {
  if (BoundDialog* b = BindingOf(dialog)) b->keepOpen = true;
}

extern "C" UInt8 DispatchDialogEvent(SInt16 event, intptr_t item, CmdoDialogState, ObjectID dialog) {
  const DialogRoutines* r = RoutinesOf(dialog);
  void* context = r == nullptr ? nullptr : r->context;
  switch (event) {
    case kDialogEventOpened:
      if (r != nullptr && r->opening != nullptr) r->opening(dialog, context);
      return 1;
    case kDialogEventItemHit:
      if (r != nullptr && r->itemHit != nullptr) r->itemHit(dialog, SInt16(item), context);
      return 1;
    case kDialogEventClosing:
      if (r != nullptr && r->closing != nullptr) r->closing(dialog, SInt16(item), context);
      return TakeKeepOpen(dialog);
    case kDialogEventValidate:
      return r != nullptr && r->validate != nullptr ? r->validate(dialog, SInt16(item), context) : 1;
    default: return 1;
  }
}

OMStatus RunOptionsDialog(SInt16 number, const DialogRoutines& routines, Boolean* accepted) {
  *accepted = false;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return kOMDone;
  /* The dialog's window goes with it; what runs after an OK (a
     recalculation that writes notes into the view) draws in the port that
     was current before. */
  GrafPtr port = nullptr;
  GetPort(&port);
  BindDialogRoutines(dialog, &routines);
  SInt16 ending = 0;
  OMStatus status = GetNewCmdoDialog(dialog, number, DispatchDialogEvent, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
  BindDialogRoutines(dialog, nullptr);
  OMDisposeObject(&dialog);
  if (port != nullptr) SetPort(port);
  *accepted = status == kOMDone && ending == kOKItem;
  return status;
}

OMStatus HandleChangeKind(Handle rep, ChangeKindMessage& m, const ChangeReactions& reactions) {
  OMStatus status = kOMDone;
  switch (m.kind) {
    case kUpdateNewVariables: {
      VarUsage usage = m.argument == nullptr ? nullptr : m.argument->value;
      const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
      AnalysisSyncVarDependencies(rep, usage, replace);
      m.dropCount = 0;
      m.dropTypes = nullptr;
      m.recalculate = 1;
      if (reactions.newVariables != nullptr) status = reactions.newVariables(rep, m);
      TossAllResults(rep);
      break;
    }
    case kUpdateNewParameters:
      if (reactions.newSettings != nullptr) status = reactions.newSettings(rep, m);
      break;
    case kUpdateResynchronise:
      m.addCount = 0;
      m.addTypes = nullptr;
      m.dropCount = 0;
      m.dropTypes = nullptr;
      m.changeData = nullptr;
      m.updateOutputs = 1;
      m.recalculate = 1;
      if (reactions.toss != nullptr) status = reactions.toss(rep, m);
      TossAllResults(rep);
      break;
    default: return kAnalysisNotAnswered;
  }
  m.rep = rep;
  return status;
}

Handle NewDisplayTypeList(const SInt16* types, SInt32 count) {
  if (count < 1) return nullptr;
  Handle h = NiceNewHandle(Size(count) * Size(sizeof(SInt16)));
  if (h != nullptr) std::memcpy(*h, types, size_t(count) * sizeof(SInt16));
  return h;
}

Handle NewDisplayTypeList(const std::vector<SInt16>& types) {
  return NewDisplayTypeList(types.data(), SInt32(types.size()));
}

void SetReplyTypeList(Handle* list, SInt16* count, const SInt16* types, SInt32 n) {
  *list = NewDisplayTypeList(types, n);
  *count = *list == nullptr ? 0 : SInt16(n);
}

void SetReplyTypeList(Handle* list, SInt16* count, const std::vector<SInt16>& types) {
  SetReplyTypeList(list, count, types.data(), SInt32(types.size()));
}

bool DisplayTypeSet::Has(SInt16 type) const { return std::find(types_.begin(), types_.end(), type) != types_.end(); }

void DisplayTypeSet::Put(SInt16 type) {
  if (!Has(type) && SInt32(types_.size()) < limit_) types_.push_back(type);
}

OMStatus RefreshOneViewDisplay(Handle displayData, const NumberFormatMessage& m, ADUpdateProc viewDisplayCallback) {
  if (viewDisplayCallback == nullptr) return kOMDone;
  ADUpdateContext context{displayData, m.rep, UInt16(m.status), m.kind, reinterpret_cast<uintptr_t>(m.format)};
  const ADItem item{m.item.object, m.item.type, m.item.number, 0};
  viewDisplayCallback(&item, &context);
  return kOMDone;
}

void Append(Str255 text, ConstStr255Param part) {
  const int n = std::min<int>(part[0], 255 - text[0]);
  std::memcpy(text + 1 + text[0], part + 1, size_t(n));
  text[0] = UInt8(text[0] + n);
}

namespace {

UInt8 KeyLetter(const RoleLine& line) {
  if (line.keyList == 0) return 0;
  Str255 key;
  GetIndString(key, line.keyList, line.keyItem);
  return key[0] > 0 ? key[1] : 0;
}

}  // namespace

OMStatus AnswerRoleDescriptions(RoleDescriptionsMessage& m, const RoleLine* roles, SInt16 count) {
  m.count = 0;
  m.descriptions = NiceNewHandleClear(Size(count) * Size(sizeof(RoleDescription)));
  if (m.descriptions == nullptr) return kOMDone;
  for (SInt16 i = 0; i < count; ++i) {
    RoleDescription d{};
    Str255 name;
    GetIndString(name, roles[i].nameList, roles[i].nameItem);
    /* The field holds a length byte and 31 characters. */
    const UInt8 length = name[0] > 31 ? 31 : name[0];
    d.name[0] = length;
    std::memcpy(d.name + 1, name + 1, length);
    d.role = roles[i].role;
    d.keyLetter = KeyLetter(roles[i]);
    d.shown = roles[i].shown;
    d.kind = roles[i].kind;
    reinterpret_cast<RoleDescription*>(*m.descriptions)[i] = d;
  }
  m.count = count;
  return kOMDone;
}

OMStatus AnswerRoleKeys(RoleSummaryMessage& m, const RoleLine* roles, SInt16 count) {
  m.count = 0;
  m.answered = 1;
  m.entries = NiceNewHandleClear(Size(count) * Size(sizeof(RoleKeyEntry)));
  if (m.entries == nullptr) return kOMDone;
  for (SInt16 i = 0; i < count; ++i)
    reinterpret_cast<RoleKeyEntry*>(*m.entries)[i] = RoleKeyEntry{roles[i].role, KeyLetter(roles[i]), 0};
  m.count = count;
  return kOMDone;
}

UInt32 UsageVerdict(VarUsage usage) {
  const SInt16 n = usage == nullptr ? 0 : UsageCount(usage);
  SInt16 accepted = 0;
  for (SInt16 i = 1; i <= n; ++i) {
    VarUsageEntry e{};
    if (GetUsageEntry(usage, i, &e) && e.tag == kVarAccepted) ++accepted;
  }
  return accepted == 0 ? kAcceptNone : accepted == n ? kAcceptAll : kAcceptSome;
}

bool OffersRemoval(VarUsage offered) {
  VarUsageEntry first{};
  if (offered == nullptr || UsageCount(offered) < 1 || !GetUsageEntry(offered, 1, &first)) return false;
  return first.role == kRoleRemove || first.role == kRoleRemoveDisposed;
}

std::vector<SInt16> RequestedRoles(const VarSpecMapMessage& m, std::vector<SInt16> fallback) {
  if (m.count < 1 || m.specs == nullptr || *m.specs == nullptr) return fallback;
  std::vector<SInt16> roles;
  const SInt32 n = SInt32(std::min<Size>(Size(m.count), GetHandleSize(m.specs) / Size(sizeof(VarSpec))));
  for (SInt32 i = 0; i < n; ++i) roles.push_back(reinterpret_cast<const VarSpec*>(*m.specs)[i].role);
  return roles;
}

OMStatus AnswerMappedVariables(OMMessage* msg, const std::vector<SInt16>& roles, const std::vector<ObjectID>& ids) {
  /* The appearance a mapped variable is given in a 1940 usage. */
  constexpr UInt32 kMappedAppearance = 4;
  VarSpecMapMessage& m = OMArgs<VarSpecMapMessage>(msg);
  const bool asIds = msg->code == kDisplayMapVarSpecToIDs;
  const SInt32 count = SInt32(std::min(roles.size(), ids.size()));
  Handle answer = asIds ? NiceNewHandleClear(Size(std::max<SInt32>(count, 1)) * 4) : NewVarUsage(SInt16(count));
  if (answer == nullptr) return memFullErr;
  for (SInt32 i = 0; i < count; ++i) {
    if (asIds) {
      reinterpret_cast<UInt32*>(*answer)[i] = ids[size_t(i)];
    } else {
      const VarUsageEntry e{ids[size_t(i)], roles[size_t(i)], kMappedAppearance, 0};
      SetUsageEntry(answer, SInt16(i + 1), &e);
    }
  }
  if (asIds) SetHandleSize(answer, Size(count) * 4);
  m.answer = answer;
  return kOMDone;
}

OMStatus AnswerVarSpecMap(OMMessage* msg, const std::vector<SInt16>& roles, const RoleItemLocator& locate) {
  std::vector<ObjectID> ids;
  for (SInt16 role : roles) {
    SInt16 itemType = 0, number = 0;
    locate(role, &itemType, &number);
    ids.push_back(itemType > 0 ? ADGetItemID(msg->data, kADResultVariables, UInt16(itemType), UInt16(number), nullptr, 0)
                               : 0);
  }
  return AnswerMappedVariables(msg, roles, ids);
}

void AppendItem(Str255 text, SInt16 list, SInt16 item) {
  Str255 part;
  GetIndString(part, list, item);
  Append(text, part);
}

}  // namespace nbplugin
