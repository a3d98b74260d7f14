/*
** Shared pieces of the data set file layouts: stored type codes, the
** column list, the level-set table over the file's resource fork, the
** clean-up of a failed read and the field-by-field records.
*/
#include <algorithm>
#include <cstring>

#include "busy_signals.h"
#include "data/data_set_files_internal.h"
#include "data_column.h"
#include "data_set.h"
#include "data_set_files.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "string_store.h"
#include "variables.h"

namespace {

// All hooks start out null, so until a shell installs its own, FileProgress runs its phase without
// a window. Each hook is tested on its own before it is called.
DataFileProgressHooks gProgress{};

/* The titles of the progress windows. */
constexpr SInt16 kProgressTexts = 1029;

// Formula work goes through these hooks. While one is null, its wrapper below answers
// kOMNotHandled, or 0 when asked for a source column.
DataFileFormulaHooks gFormulas{};

/* What this program wrote before formulas were kept as text: a u32 size,
   a string block of that size, then the object's flattened form. A text
   never starts so: its first four characters read as a size far beyond
   any body. */
bool LooksFlattened(const std::vector<UInt8>& stored) {
  if (stored.size() < 4) return false;
  // A text beginning "SUM(" reads here as 0x284D5553, about 676 million, so it is not taken for a
  // block size.
  const UInt32 blockSize = nble::GetU32(stored.data());
  // The four size bytes are subtracted on the right, where the test above rules out wrapping. With
  // 10 stored bytes, a block size of up to 6 passes.
  return blockSize <= stored.size() - 4;
}

}  // namespace

// The table is copied, so the caller's struct need not outlive the call. Null clears every hook.
extern "C" void InstallDataFileFormulaHooks(const DataFileFormulaHooks* hooks) {
  gFormulas = hooks != nullptr ? *hooks : DataFileFormulaHooks{};
}

extern "C" void InstallDataFileProgressHooks(const DataFileProgressHooks* hooks, DataFileProgressHooks* previous) {
  // The old table is handed out before it is replaced, so a caller can put it back later. The two
  // arguments must be different structs, or the new hooks are overwritten before they are read.
  if (previous != nullptr) *previous = gProgress;
  gProgress = hooks != nullptr ? *hooks : DataFileProgressHooks{};
}

namespace nbdsf {

FileProgress::FileProgress(SInt16 titleItem, SInt32 maximum) : FileProgress(kProgressTexts, titleItem, maximum) {}

FileProgress::FileProgress(SInt16 titles, SInt16 titleItem, SInt32 maximum) {
  // This comes before the early return because the destructor calls SignalEnd whether or not a
  // window was shown.
  SignalStart();
  if (gProgress.show == nullptr) return;
  Str255 title;
  GetIndString(title, titles, titleItem);
  // A maximum of 0 or less becomes 1, so an empty job still gives the window a positive range.
  indicator_ = gProgress.show(title, std::max<SInt32>(maximum, 1));
}

FileProgress::~FileProgress() {
  if (indicator_ != nullptr && gProgress.remove != nullptr) gProgress.remove(indicator_);
  SignalEnd();
}

bool FileProgress::SetValue(SInt32 value) {
  value_ = value;
  if (indicator_ != nullptr && gProgress.value != nullptr) gProgress.value(indicator_, value_);
  return StopComputation();
}

// Counts on from the last value set: after SetValue(10) the next Step shows 11. The stop request
// is polled even without a window.
bool FileProgress::Step() {
  ++value_;
  if (indicator_ != nullptr && gProgress.value != nullptr) gProgress.value(indicator_, value_);
  return StopComputation();
}

UInt32 StoredTypeCode(UInt32 dataType) {
  switch (dataType) {
    case kShortType:
    case kLongType:
    case kEnumType:
    case kTextType: return dataType;
    // These four types share code 3, so which of them a column had cannot be told from the code
    // when it is read back.
    case kExtendedType:
    case kSingleType:
    case kDoubleType:
    case kLongDateType: return 3;
    case kCurrencyType: return 6;
    case kDateType: return 7;
    case kClusterType:
    case kRangeType:
    case kNullType: return dataType;
    default: return 0;
  }
}

// Not a full inverse of StoredTypeCode. Codes 1 to 5 are type values already, 6 and 7 are
// translated, and everything else, including 0, becomes kNoneType.
UInt32 TypeOfStoredCode(UInt32 code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: return code;
    case 6: return kCurrencyType;
    case 7: return kDateType;
    default: return kNoneType;
  }
}

std::vector<ObjectID> DataSetColumns(ObjectID dataSet) {
  std::vector<ObjectID> columns;
  const SInt32 n = GetDataSetColumnCount(dataSet);
  // Columns are numbered from 1, and skipped ones leave no gap in the result. If column 2 of 3 is
  // the input column, column 3 lands at index 1.
  for (SInt32 c = 1; c <= n; ++c) {
    const ObjectID v = GetDataSetColumnVariable(dataSet, c);
    if (v != 0 && !ItsAnInputColumn(v)) columns.push_back(v);
  }
  return columns;
}

OMStatus AttachColumns(ObjectID dataSet, const std::vector<ObjectID>& columns) {
  if (columns.empty()) return kOMDone;
  Handle ids = NiceNewHandle(Size(columns.size()) * 4);
  if (ids == nullptr) return memFullErr;
  std::memcpy(*ids, columns.data(), columns.size() * 4);
  const OMStatus status = TackVariablesOntoDataSet(dataSet, SInt32(columns.size()), ids, -2);
  // The id list is only a carrier for the call and is freed here whether or not the columns were
  // attached.
  DisposeHandle(ids);
  return status;
}

SInt32 BytesLeft(ObjectID stream) {
  SInt32 at = 0, length = 0;
  if (ReturnStreamPosition(stream, &at) != kOMDone || ReturnStreamLength(stream, &length) != kOMDone) return -1;
  // A position past the end counts as 0 bytes left. Callers must check for -1 before using the
  // result as an unsigned size.
  return length >= at ? length - at : 0;
}

LevelSets::~LevelSets() {
  if (fork_ != 0 && OMValidObjectID(fork_)) CloseResourceFileObject(&fork_);
}

OMStatus LevelSets::NumberOf(ObjectID category, SInt16* number) {
  *number = 0;
  // Number 0 stands for no category in both directions, and answering it here avoids creating a
  // fork for a file without categories.
  if (category == 0) return kOMDone;
  for (const auto& [n, c] : table_) {
    if (c == category) {
      *number = n;
      return kOMDone;
    }
  }
  if (fork_ == 0) {
    OMStatus status = OpenResourceFileForStream(stream_, &fork_);
    // Only the writing side creates a fork when none opens; CategoryOf returns the error instead.
    if (status != kOMDone) status = CreateResourceFileForStream(stream_, &fork_);
    if (status != kOMDone) return status;
  }
  OMStatus status = WriteCategorySet(fork_, category, number);
  if (status != kOMDone) return status;
  // Recorded only after a successful write, so a failed category is tried again on the next call
  // rather than answered with a bad number.
  table_.emplace_back(*number, category);
  return kOMDone;
}

OMStatus LevelSets::CategoryOf(SInt16 number, ObjectID document, ObjectID* category) {
  *category = 0;
  if (number == 0) return kOMDone;
  for (const auto& [n, c] : table_) {
    if (n == number) {
      *category = c;
      return kOMDone;
    }
  }
  if (fork_ == 0) {
    OMStatus status = OpenResourceFileForStream(stream_, &fork_);
    if (status != kOMDone) return status;
  }
  OMStatus status = ReadCategorySet(fork_, number, document, category);
  if (status != kOMDone) return status;
  // Later columns with this number get the same object, whatever document they pass, so one
  // LevelSets should serve one document.
  table_.emplace_back(number, *category);
  return kOMDone;
}

// The table also holds categories entered by NumberOf, which belong to the data being written.
// Only a reader may dispose of what this returns.
std::vector<ObjectID> LevelSets::Categories() const {
  std::vector<ObjectID> out;
  for (const auto& entry : table_) out.push_back(entry.second);
  return out;
}

MadeObjects::~MadeObjects() {
  /* Newest first: a column goes before the category it depends on. */
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    ObjectID o = *it;
    // Disposing of one object may already have taken another with it, so ids that are no longer
    // valid are passed over. After Keep the list is empty and nothing goes.
    if (OMValidObjectID(o)) OMDisposeObject(&o);
  }
}

// The bounds check is made on the field's last byte, then the pointer steps back to its first. In
// a 10-byte record a U16 may start at 8, while 9 throws std::out_of_range. The other accessors
// check the same way.
void Record::U16(size_t at, UInt16 v) { nble::PutU16(&bytes_.at(at + 1) - 1, v); }
void Record::U32(size_t at, UInt32 v) { nble::PutU32(&bytes_.at(at + 3) - 3, v); }
UInt16 Record::GetU16(size_t at) const { return nble::GetU16(&bytes_.at(at + 1) - 1); }
UInt32 Record::GetU32(size_t at) const { return nble::GetU32(&bytes_.at(at + 3) - 3); }

void Record::Name(size_t at, ConstStr255Param name, UInt8 max) {
  // A null name is stored as length 0. The field needs max + 1 bytes, and bytes after a shorter
  // name keep their earlier contents.
  const UInt8 n = name == nullptr ? 0 : std::min(name[0], max);
  (void)bytes_.at(at + n);  // the whole name must lie inside the record
  bytes_[at] = n;
  if (n > 0) std::memcpy(&bytes_[at + 1], name + 1, n);
}

void Record::GetName(size_t at, size_t field, StringPtr name) const {
  // The stored length is not relied on: 200 in a 32-byte field is cut to 31. The field must be at
  // least 1 byte, since field - 1 would wrap at 0, and the caller's buffer must hold as many bytes
  // as the field.
  const size_t n = std::min<size_t>(bytes_.at(at), field - 1);
  name[0] = UInt8(n);
  // Checks the last character, then steps back to the first. With at = 10 and n = 5 it tests byte
  // 15 and copies from byte 11.
  if (n > 0) std::memcpy(name + 1, &bytes_.at(at + n) - n + 1, n);
}

OMStatus Record::Write(ObjectID stream) const { return DataStreamWrite(stream, bytes_.data(), Size()); }
OMStatus Record::Read(ObjectID stream) { return DataStreamRead(stream, bytes_.data(), Size()); }

/* The texts an object keeps in a string store (a formula's text, a
   criteria's name) travel with it: the body is the length of the store's
   block (u32, little-endian), the block, then the object's stored form. */
OMStatus FlattenToBytes(ObjectID object, std::vector<UInt8>* bytes) {
  bytes->clear();
  StringStore store = SSCreate();
  // No stream is made when the store failed, so the single test below covers both failures.
  ObjectID stream = store == nullptr ? 0 : NewMemoryStream();
  if (stream == 0) {
    if (store != nullptr) SSDispose(&store);
    return memFullErr;
  }
  FlattenMessage m{};
  m.header.target = object;
  m.header.code = kOMFlatten;
  m.stream = stream;
  m.stringStore = store;
  // The object may put texts into the store while it handles this message, so the store's block
  // can be taken only afterwards.
  OMStatus status = OMSendMessage(&m.header);
  SInt32 length = 0;
  if (status == kOMDone) status = ReturnStreamLength(stream, &length);
  Handle block = nullptr;
  if (status == kOMDone) status = SSFlattenBlock(store, 0, &block);
  if (status == kOMDone) {
    const Size blockSize = GetHandleSize(block);
    // A 20-byte block and a 100-byte form give 124 bytes: the size at 0, the block at 4 and the
    // form at 24.
    bytes->resize(4 + size_t(blockSize) + size_t(std::max<SInt32>(length, 0)));
    nble::PutU32(bytes->data(), UInt32(blockSize));
    std::memcpy(bytes->data() + 4, *block, size_t(blockSize));
    // Flattening leaves the stream positioned after what it wrote, so it is rewound before being
    // read back.
    status = PositionStream(stream, 0);
    if (status == kOMDone && length > 0) {
      status = DataStreamRead(stream, bytes->data() + 4 + blockSize, UInt32(length));
    }
  }
  if (block != nullptr) DisposeHandle(block);
  // On failure the caller gets an empty vector, never a half-filled one.
  if (status != kOMDone) bytes->clear();
  DisposeMemoryStream(stream);
  SSDispose(&store);
  return status;
}

OMStatus UnflattenFromBytes(ClassID classID, const std::vector<UInt8>& bytes, ObjectID document, ObjectID* object) {
  *object = 0;
  if (bytes.size() < 4) return kDataSetFileDamaged;
  const UInt32 blockSize = nble::GetU32(bytes.data());
  // Compared by subtraction, so a huge stored size cannot wrap the sum and pass.
  if (blockSize > bytes.size() - 4) return kDataSetFileDamaged;
  StringStore store = nullptr;
  OMStatus status = SSUnflattenBlock(bytes.data() + 4, blockSize, &store);
  // Running out of memory keeps its own status; any other failure to rebuild the store is reported
  // as a damaged file.
  if (status != kOMDone) return status == memFullErr ? status : kDataSetFileDamaged;
  const UInt8* form = bytes.data() + 4 + blockSize;
  const UInt32 formSize = UInt32(bytes.size() - 4 - blockSize);
  ObjectID stream = NewMemoryStream();
  if (stream == 0) {
    SSDispose(&store);
    return memFullErr;
  }
  status = formSize == 0 ? kOMDone : DataStreamWrite(stream, form, formSize);
  if (status == kOMDone) status = PositionStream(stream, 0);
  // Unflattening needs an object id in advance, so a block of one is reserved. The id is copied
  // out before the block is freed.
  Handle ids = status == kOMDone ? OMReserveBlockOfObjectIDs(1, 0, nullptr) : nullptr;
  if (status == kOMDone && ids == nullptr) status = memFullErr;
  if (status == kOMDone) {
    ObjectID id = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    UnflattenMessage u{};
    u.stream = stream;
    u.stringStore = store;
    status = OMUnFlatten(classID, id, &u);
    if (status == kOMDone) {
      OMSetObjectDocument(id, document);
      *object = id;
    } else if (OMValidObjectID(id)) {
      // A failed unflatten can leave a partly built object under the reserved id, which is removed
      // here so that the caller sees only 0.
      OMDisposeObject(&id);
    }
  }
  DisposeMemoryStream(stream);
  SSDispose(&store);
  return status;
}

OMStatus ExpressionTextBytes(ObjectID expression, std::vector<UInt8>* text) {
  text->clear();
  if (gFormulas.getText == nullptr) return kOMNotHandled;
  Handle h = nullptr;
  const OMStatus status = gFormulas.getText(expression, &h);
  // Success with a null handle means an empty text. The handle is freed below even when the hook
  // reports an error.
  if (status == kOMDone && h != nullptr) text->assign(*h, *h + GetHandleSize(h));
  if (h != nullptr) DisposeHandle(h);
  return status;
}

OMStatus ExpressionFromStored(ClassID classID, const std::vector<UInt8>& stored, SInt16 conversion,
                              ObjectID document, ObjectID* expression) {
  *expression = 0;
  // A failed unflatten is not final: the same bytes are then tried as text. A flattened object
  // skips the code page conversion.
  if (LooksFlattened(stored) && UnflattenFromBytes(classID, stored, document, expression) == kOMDone) return kOMDone;
  if (gFormulas.setText == nullptr) return kOMNotHandled;
  // The conversion works in place, so it is given a copy and the caller's bytes stay as stored.
  std::vector<UInt8> text = stored;
  if (!text.empty()) ConvertCodePageText(conversion, text.data(), SInt32(text.size()));
  ObjectID made = OMNewObject(classID, document);
  if (made == 0) return memFullErr;
  const OMStatus status = gFormulas.setText(made, UInt32(text.size()), text.empty() ? nullptr : text.data());
  if (status != kOMDone) {
    // An expression that refused its text is disposed of, and the caller's id stays 0.
    OMDisposeObject(&made);
    return status;
  }
  *expression = made;
  return kOMDone;
}

ObjectID ExpressionSource(ObjectID expression) {
  // A result of 0 can mean no expression, no hook or no source column; the caller cannot tell them
  // apart.
  return gFormulas.getSource != nullptr && expression != 0 ? gFormulas.getSource(expression) : 0;
}

OMStatus SetExpressionSource(ObjectID expression, ObjectID variable) {
  return gFormulas.setSource != nullptr ? gFormulas.setSource(expression, variable) : OMStatus(kOMNotHandled);
}

OMStatus RecalcReadExpression(ObjectID dataSet, ObjectID variable, ObjectID expression, bool evaluate, bool now) {
  if (gFormulas.recalc == nullptr) return kOMNotHandled;
  return gFormulas.recalc(dataSet, variable, expression, evaluate ? 1 : 0, now ? 1 : 0);
}

}  // namespace nbdsf
