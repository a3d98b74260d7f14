/*
** What the histogram and the pie chart share: sorting a change notice into
** the plot base's refresh groups, the frame of their stored blocks, the
** one-number-key records of their index tables and their names.
**
** A change notice is read from its enquirer (tag, count, notes) only after
** both the plot's record and the enquirer were checked; the usage the
** notes are matched against is disposed on every path.
*/
#include <algorithm>
#include <cstring>

#include "data_variables.h"
#include "graph/plot_chart_internal.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/little_endian.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "variable_usage.h"
#include "window_transactions.h"

namespace nbchart {

namespace {

constexpr SInt16 kNoteList = 20100;
constexpr SInt16 kBusyNote = 1;

// The stored key is a Pascal string with its length in the first byte, the rule's key a C string.
// Comparing the lengths first keeps a key from matching a longer one that begins with it.
bool SameKey(const unsigned char* stored, const char* key) {
  const size_t n = std::strlen(key);
  return stored[0] == n && std::memcmp(stored + 1, key, n) == 0;
}

// Collects the flags of all matching rules, so a key may appear in several of them. An unknown key
// gives 0 and causes no refresh.
UInt8 KeyFlags(const ChangeRules& rules, const unsigned char* key) {
  UInt8 flags = 0;
  for (const KeyRule& r : rules.keys)
    if (SameKey(key, r.key)) flags |= r.flags;
  return flags;
}

UInt8 RoleFlags(const ChangeRules& rules, SInt16 role) {
  UInt8 flags = 0;
  for (const RoleRule& r : rules.roles)
    if (r.role == role) flags |= r.flags;
  return flags;
}

// The rules' order list decides both the sequence and the choice: a flagged group that is not
// listed is not refreshed. Each entry must be a single group bit, as a combined value such as 3
// would pass the mask test and then match no case.
void RunRefreshes(Handle plot, ObjectID self, const ChangeRules& rules, UInt8 flags, bool idle) {
  for (UInt8 group : rules.order) {
    if ((flags & group) == 0) continue;
    switch (group) {
      case kChartAxes: PlotRefreshAxes(plot, self, idle); break;
      case kChartLegend: PlotRefreshLegend(plot, idle); break;
      case kChartMarks: PlotRefreshMarks(plot, idle); break;
      case kChartLabels: PlotRefreshLabels(plot, idle); break;
      default: break;
    }
  }
}

}  // namespace

OMStatus HandleChangeNotice(OMMessage* message, const ChangeRules& rules) {
  const ObjectID self = message->target;
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(message).enquirer;
  const PlotData* d = PlotDataOf(message->data);
  // Both checks come before the busy note is set, so this early return leaves no note behind.
  if (d == nullptr || !IsAChangeEnquirer(enquirer)) return kOMNotHandled;
  SetNoteStringFromResource(kNoteList, kBusyNote);
  const ObjectID parameters = d->innard.parameters;
  const DisplayItemRef spec{self, d->innard.itemType, d->innard.itemNumber};
  VarUsage usage = nullptr;
  // Without an analysis display the usage stays null, and every object other than the parameters
  // then counts as outside the plot.
  if (d->innard.analysisDisplay != 0) MapVarSpecToVarUsage(d->innard.analysisDisplay, 0, nullptr, &spec, &usage);

  UInt8 flags = 0;
  bool outsideDisposal = false;
  const Size size = GetHandleSize(enquirer);
  // The count is what the enquirer claims, and the loop is limited to what its size can hold: a
  // claim of 10 with room for 4 reads 4. An enquirer shorter than its header gives 0, whatever the
  // next line computes.
  const UInt32 count = size >= kChangeEnquirerHeaderSize ? nble::GetU32(reinterpret_cast<UInt8*>(*enquirer) + 4) : 0;
  const UInt32 held = UInt32((size - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote)));
  // Stops early once all four groups are flagged, since further notes could add nothing.
  for (UInt32 i = 0; i < std::min(count, held) && flags != kChartAll; ++i) {
    ChangeNote note;
    std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    if (parameters != 0 && note.object == parameters) {
      ParameterChangeRecord record{};
      if (note.change != 0 && GetParameterChangeRecord(note.change, &record) == kOMDone)
        flags |= KeyFlags(rules, record.key);
      // A parameter note is finished here, even without a readable record, so it is never looked
      // up among the variables.
      continue;
    }
    const SInt16 at = usage == nullptr ? 0 : LocateVarInUsage(note.object, usage);
    if (at > 0) {
      VarUsageEntry entry{};
      // A plain edit of a used variable flags nothing; other kinds of change flag whatever the
      // rules give for its role.
      if (note.kind != SInt32(kChangeEdit) && GetUsageEntry(usage, at, &entry)) flags |= RoleFlags(rules, entry.role);
    } else if (note.kind == SInt32(kChangeDisposed) && (flags & kChartLegend) == 0) {
      outsideDisposal = true;
    }
  }
  // Decided only after the loop, because it concerns the usage as a whole: a disposal elsewhere
  // touches the legend only when the plot has no variable in the legend role.
  if (outsideDisposal && (usage == nullptr || CountUsage(usage, rules.legendRole) == 0)) flags |= kChartLegend;
  if (usage != nullptr) DisposeVarUsage(&usage);

  OMStatus status = kOMDone;
  if (flags != 0) {
    // The change must be accepted before anything is refreshed; a refusal is returned and the plot
    // stays as it was.
    status = OMImChanging(self, kChangeOtherEdit);
    if (status == kOMDone) {
      Handle plot = OMGetObjectData(self);
      RunRefreshes(plot, self, rules, flags, PlotViewIsIdle(plot));
    }
  }
  SetIdleNote();
  return status;
}

// Sets `made` before anything can fail, so the caller can hand it to EndRead after any error. The
// parent reads its part of the stream first, then this block follows. A short read gives eofErr,
// and the tag is tested only once the whole block has arrived.
OMStatus ReadBlock(UnflattenMessage& m, Size recordSize, UInt8* block, UInt32 size, bool* made) {
  *made = m.data == nullptr;
  if (*made && (m.data = NewHandleClear(recordSize)) == nullptr) return memFullErr;
  if (GetHandleSize(m.data) < recordSize) return nilHandleErr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status == kOMDone) {
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, block, size, &got);
    if (status == kOMDone && got != size) status = eofErr;
  }
  if (status == kOMDone && nble::GetU32(block) != kPlotBlockOldTag) status = kOMWrongRecordVersion;
  return status;
}

// Frees only a record that ReadBlock made itself at this level; one supplied by the caller or a
// subclass stays theirs.
void EndRead(UnflattenMessage& m, OMStatus status, bool made) {
  if (status != kOMDone && made && m.data != nullptr) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
}

namespace {

// Gives 0 both for a missing index and for a failed message; the two callers treat anything below
// 1 as failure.
SInt32 ValueWidth(ObjectID index) {
  IndexWordMessage m{};
  m.header.target = index;
  m.header.code = kIndexGetValueWidth;
  return index != 0 && OMSendMessage(&m.header) == kOMDone ? m.value : 0;
}

}  // namespace

bool LookUpKey(ObjectID index, SInt32 key, void* record, UInt32 size) {
  const SInt32 width = ValueWidth(index);
  if (width < 1) return false;
  // Large enough for the table's value and for the caller's record alike. With a width of 8 and a
  // record of 12, the last 4 bytes come out as zero.
  std::vector<UInt8> value(size_t(std::max<SInt32>(width, SInt32(size))), 0);
  Handle k = NewHandle(sizeof key);
  if (k == nullptr) return false;
  std::memcpy(*k, &key, sizeof key);
  const OSErr status = LookUpDBVarIndex(index, k, value.data());
  DisposeHandle(k);
  if (status != noErr) return false;
  std::memcpy(record, value.data(), size);
  return true;
}

// Pads as LookUpKey does: an 8-byte record in a table 12 wide is stored with 4 zero bytes after
// it.
OSErr StoreKey(ObjectID index, SInt32 key, const void* record, UInt32 size) {
  const SInt32 width = ValueWidth(index);
  if (width < 1) return paramErr;
  std::vector<UInt8> value(size_t(std::max<SInt32>(width, SInt32(size))), 0);
  std::memcpy(value.data(), record, std::min<size_t>(size, value.size()));
  Handle k = NewHandle(sizeof key);
  if (k == nullptr) return memFullErr;
  std::memcpy(*k, &key, sizeof key);
  const OSErr status = InsertIntoDBVarIndex(index, k, value.data());
  DisposeHandle(k);
  return status;
}

bool DisplayBounds(ObjectID display, Rect* bounds) {
  ItemRectMessage q{};
  q.header.target = display;
  q.header.code = kItemGetBounds;
  // The id is tested before the message is sent, and `bounds` keeps its old content whenever the
  // answer is false.
  if (display == 0 || !OMObjectIsReallyHere(display) || OMSendMessage(&q.header) != kOMDone) return false;
  *bounds = q.rect;
  return true;
}

OMStatus AnswerPlotName(OMMessage* message, SInt16 item) {
  auto& m = OMArgs<OMGetNameMessage>(message);
  const PlotData* d = PlotDataOf(message->data);
  Str255 text{}, number{};
  GetIndString(text, kPlotNamesList, item);
  NumToString(SInt32(d == nullptr ? 0 : d->innard.display), number);
  ParamTextInPlace(text, number, nullptr, nullptr, nullptr);
  // The characters go out without their length byte, which is reported separately. A null text
  // pointer asks for the length alone.
  if (m.text != nullptr) std::memcpy(m.text, text + 1, text[0]);
  m.length = text[0];
  return kOMDone;
}

}  // namespace nbchart
