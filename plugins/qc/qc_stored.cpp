/*
** The family records and the stored blocks of the control charts as the
** stream sees them: each level writes its own fixed block (encoded field
** by field in qc_settings.cpp) after its parent's, and reads it back into
** the settings handle, growing the handle to the level's part. A block
** that cannot be read leaves the settings as they were.
*/
#include <cstring>

#include "memory_wrappers.h"
#include "om_flatten.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/qc/qc_classes.h"

namespace qc {

namespace {

/* The families in the order of ChartFamily. */
const FamilyInfo kFamilies[] = {
    {kChartCU, kCUCode, kCUResultCode, kCUDisplayCode, 17400, 2, 2, 3, 1, 1, 12, 11, 12, 0, kNeedsVariables,
     {74000, 24000, 4000}, 0x02, kAnalysisNotAnswered, 1, 8, 17},
    {kChartPNP, kPNPCode, kPNPResultCode, kPNPDisplayCode, 17300, 2, 2, 3, 0, 1, 12, 11, 12, 0, kPNPNeedsVariables,
     {73000, 23000, 3000}, 0x03, kAnalysisNotAnswered, 2, 8, 17},
    {kChartIndividual, kIndividualCode, kIndividualResultCode, kIndividualDisplayCode, 17200, 2, 3, 5, 1, 1, 18, 16,
     17, 18, kNeedsVariables, {72000, 22000, 2000}, 0x03, kAnalysisBadRep, 0, 7, 34},
    {kChartSubgroup, kSubgroupCode, kSubgroupResultCode, kSubgroupDisplayCode, 17100, 3, 4, 6, 0, 1, 23, 21, 22, 23,
     kNeedsBothVariables, {71000, 21000, 1000}, 0x03, kAnalysisNotAnswered, 0, 8, 33},
};

// Smallest handle that CommonOf accepts: 192 bytes, the part every family's record starts with.
constexpr size_t kCommonBytes = sizeof(QCCommonSettings);
// Where each family's part ends, in ChartFamily order: 202 bytes for both attribute charts, 274
// for both variables charts. Individuals use the subgroup size because their record is the same up
// to there, with only the span after it.
constexpr size_t kFamilyPartEnd[] = {sizeof(QCAttributeChartSettings), sizeof(QCAttributeChartSettings),
                                     sizeof(QCSubgroupChartSettings), sizeof(QCSubgroupChartSettings)};


OMStatus WriteBlock(ObjectID stream, const UInt8* block, size_t bytes) {
  return DataStreamWrite(stream, block, UInt32(bytes));
}

/* Grows (or makes) the rep's settings handle to `size` bytes, keeping
   what it holds; the new bytes are 0. */
OMStatus GrowSettings(Handle rep, size_t size) {
  // The resize works on a local copy of the handle, so the result has to be stored back in the
  // rep: a handle made here would otherwise be lost. A rep without settings counts as holding 0
  // bytes.
  Handle settings = RepOf(rep)->parameters;
  const Size before = settings == nullptr ? 0 : GetHandleSize(settings);
  if (NiceNewOrSetHandleSize(&settings, Size(size)) != noErr) return memFullErr;
  RepOf(rep)->parameters = settings;
  // The master pointer is read after the resize, which may have moved the block. Only the tail is
  // cleared: growing from 192 to 274 zeroes bytes 192 to 273 and keeps the common part.
  if (before < Size(size)) std::memset(*settings + before, 0, size_t(Size(size) - before));
  return kOMDone;
}

// ChartFamily starts at 1, so the table index is one less.
size_t PartEnd(ChartFamily family) { return kFamilyPartEnd[family - 1]; }

}  // namespace

// The index is not checked: the family must be one of the four enum values, and kFamilies must
// stay in enum order.
const FamilyInfo& InfoOf(ChartFamily family) { return kFamilies[family - 1]; }

// Cleans up after a level that could not be read. A valid rep goes through the analysis's own
// disposal; a handle that is not yet a valid rep is simply disposed of and cleared, so the message
// does not keep a dangling handle.
void DropUnreadLevel(UnflattenMessage& m) {
  if (m.data == nullptr) return;
  if (ValidRep(m.data)) {
    nbplugin::DropUnmadeAnalysis(m, kOMDone);
    return;
  }
  DisposeHandle(m.data);
  m.data = nullptr;
}

// Returns a pointer into the relocatable block, or nullptr when the handle is missing or too
// short. It must be fetched again after anything that can resize or move the handle, as the
// readers below do after GrowSettings.
QCCommonSettings* CommonOf(Handle settings) {
  if (settings == nullptr || GetHandleSize(settings) < Size(kCommonBytes)) return nullptr;
  return reinterpret_cast<QCCommonSettings*>(*settings);
}
// The test is on length alone, and a 274-byte variables record passes it too, so the caller must
// know that the family is an attribute chart.
QCAttributeSettings* AttributeOf(Handle settings) {
  if (settings == nullptr || GetHandleSize(settings) < Size(sizeof(QCAttributeChartSettings))) return nullptr;
  return &reinterpret_cast<QCAttributeChartSettings*>(*settings)->attribute;
}
// Serves individuals as well as subgroup charts, because both records hold the variable part at
// the same offset, 192.
QCVariableSettings* VariableOf(Handle settings) {
  if (settings == nullptr || GetHandleSize(settings) < Size(sizeof(QCSubgroupChartSettings))) return nullptr;
  return &reinterpret_cast<QCSubgroupChartSettings*>(*settings)->variable;
}
// Only a full 276-byte record has a span, so a 274-byte subgroup record gives nullptr.
SInt16* SpanOf(Handle settings) {
  if (settings == nullptr || GetHandleSize(settings) < Size(sizeof(QCIndividualChartSettings))) return nullptr;
  return &reinterpret_cast<QCIndividualChartSettings*>(*settings)->movingRangeSpan;
}

/* ---- Common block ---- */

OMStatus FlattenCommonSettings(Handle rep, ObjectID stream, ObjectID analysis) {
  const QCCommonSettings* s = CommonOf(SettingsOfRep(rep));
  if (s == nullptr) return kAnalysisNotAnswered;
  // Encoding calls FlattenObjectId for the limit variables. Working from a copy keeps the data
  // valid even if the settings block moves during those calls.
  const QCCommonSettings copy = *s;
  UInt8 block[kCommonBlockBytes];
  // An identifier that cannot be stored stops the encoding with its status, and the block is then
  // not written.
  const OMStatus status = EncodeCommonBlock(
      copy, [&](ObjectID object, UInt32* stored) { return FlattenObjectId(stream, analysis, object, stored); }, block);
  if (status != kOMDone) return status;
  return WriteBlock(stream, block, sizeof block);
}

// Reads, decodes into a local record, grows the handle and only then stores, so a failure at an
// earlier step leaves the old settings in place.
OMStatus UnflattenCommonSettings(Handle rep, ObjectID stream) {
  UInt8 block[kCommonBlockBytes];
  OMStatus status = DataStreamRead(stream, block, sizeof block);
  if (status != kOMDone) return status;
  QCCommonSettings s{};
  // Decoding starts from the settings already there, or from zeros, so a field the decoder does
  // not set keeps a defined value.
  if (const QCCommonSettings* old = CommonOf(RepOf(rep)->parameters)) s = *old;
  status = DecodeCommonBlock(
      block,
      [&](UInt32 stored, UInt32* object) {
        *object = UnflattenObjectId(stream, &stored);
        // The lookup always reports success, so whatever object UnflattenObjectId gives is taken
        // and cannot by itself make the block unreadable.
        return kOMDone;
      },
      s);
  if (status != kOMDone) return status;
  status = GrowSettings(rep, kCommonBytes);
  if (status != kOMDone) return status;
  *CommonOf(RepOf(rep)->parameters) = s;
  return kOMDone;
}

/* ---- Family blocks ---- */

OMStatus FlattenAttributeSettings(Handle rep, ObjectID stream) {
  const QCAttributeSettings* s = AttributeOf(SettingsOfRep(rep));
  if (s == nullptr) return kAnalysisNotAnswered;
  UInt8 block[kAttributeBlockBytes];
  EncodeAttributeBlock(*s, block);
  return WriteBlock(stream, block, sizeof block);
}

// Must follow UnflattenCommonSettings: growing to 202 bytes keeps the common part just read and
// adds the attribute part behind it.
OMStatus UnflattenAttributeSettings(Handle rep, ObjectID stream) {
  UInt8 block[kAttributeBlockBytes];
  OMStatus status = DataStreamRead(stream, block, sizeof block);
  if (status != kOMDone) return status;
  QCAttributeSettings s{};
  status = DecodeAttributeBlock(block, s);
  if (status != kOMDone) return status;
  status = GrowSettings(rep, sizeof(QCAttributeChartSettings));
  if (status != kOMDone) return status;
  *AttributeOf(RepOf(rep)->parameters) = s;
  return kOMDone;
}

OMStatus FlattenVariableSettings(Handle rep, ObjectID stream) {
  const QCVariableSettings* s = VariableOf(SettingsOfRep(rep));
  if (s == nullptr) return kAnalysisNotAnswered;
  UInt8 block[kVariableBlockBytes];
  EncodeVariableBlock(*s, block);
  return WriteBlock(stream, block, sizeof block);
}

OMStatus UnflattenVariableSettings(Handle rep, ObjectID stream) {
  UInt8 block[kVariableBlockBytes];
  OMStatus status = DataStreamRead(stream, block, sizeof block);
  if (status != kOMDone) return status;
  QCVariableSettings s{};
  status = DecodeVariableBlock(block, s);
  if (status != kOMDone) return status;
  // Grows to 274 bytes for individuals too; the last 2 bytes for their span are added by
  // UnflattenChartPart.
  status = GrowSettings(rep, sizeof(QCSubgroupChartSettings));
  if (status != kOMDone) return status;
  *VariableOf(RepOf(rep)->parameters) = s;
  return kOMDone;
}

/* ---- Chart block ---- */

OMStatus FlattenChartPart(ChartFamily family, Handle rep, ObjectID stream) {
  Handle settings = SettingsOfRep(rep);
  // The whole record must be there, so individuals settings of 274 bytes, still without a span,
  // are refused.
  if (settings == nullptr || GetHandleSize(settings) < Size(ChartSettingsSize(family))) return kAnalysisNotAnswered;
  // Sized for the larger, 22-byte form; the other charts use the first 20 bytes.
  UInt8 block[kIndividualChartBlockBytes] = {};
  const SInt16* span = SpanOf(settings);
  EncodeChartBlock(family, family == kChartIndividual && span != nullptr ? *span : 0, block);
  return WriteBlock(stream, block, ChartBlockBytes(family));
}

OMStatus UnflattenChartPart(ChartFamily family, Handle rep, ObjectID stream) {
  UInt8 block[kIndividualChartBlockBytes] = {};
  OMStatus status = DataStreamRead(stream, block, UInt32(ChartBlockBytes(family)));
  if (status != kOMDone) return status;
  SInt16 span = 0;
  status = DecodeChartBlock(family, block, &span);
  if (status != kOMDone) return status;
  /* The family part must have been read before the chart's own. */
  if (RepOf(rep)->parameters == nullptr || GetHandleSize(RepOf(rep)->parameters) < Size(PartEnd(family)))
    return kAnalysisNotAnswered;
  // Adds bytes only for individuals, from 274 to 276. For the other charts the record already ends
  // with the family part.
  status = GrowSettings(rep, ChartSettingsSize(family));
  if (status != kOMDone) return status;
  if (family == kChartIndividual) *SpanOf(RepOf(rep)->parameters) = span;
  return kOMDone;
}

}  // namespace qc
