/*
** Which window class opens a file: each window class that reads files
** answers class message 432 with TranslatorTypeList records. The Open
** dialog's list is every class's records in class order behind one
** all-readable-files record that merges their pairs (at most ten); the
** first unfiltered list is kept as the cache. A lookup searches records
** from the last to the first, so when two classes offer a type the later
** record wins, with or without the cache.
**
** Records come from classes, plug-ins among them: their count is checked
** against the size of the handle before any record is read.
*/
#include "open_documents.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "memory_wrappers.h"
#include "menu_helpers.h"
#include "om_classes.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "platform/stdfile/stdfile.h"
#include "platform/text/charsets.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "shell/open_documents_internal.h"
#include "window_layer.h"

namespace {

// Collects from the window classes which file types they read, offers them in the Open dialog, and
// finds the class for a file's type. RecordsOfClass fetches one class's records,
// GatherReadableTypes joins them in a handle, and ChooseFileToOpen feeds that to the format popup
// and the dialog's type filter. gTypes carries the list over: ChooseFileToOpen fills it after an
// unfiltered run, and FindClassForFileType searches it, or asks the classes afresh while it is
// empty.
constexpr size_t kRecordBytes = sizeof(TranslatorTypeList);
constexpr OSType kViewSetType = 'STFF', kTextType = 'TEXT', kExcelType = 'XLS4';
constexpr SInt16 kNameList = 613, kAllReadableName = 3;
constexpr size_t kMaxMenuName = 31;
constexpr ClassID kTransferClass = kTDataSetClass;

// excelTranslatorSeen outlives the list it was learned from: once a filter has met XLS4 it stays
// set until ResetReadableTypes.
struct TypeState {
  std::vector<TranslatorTypeList> cache;
  bool cacheFilled = false;
  bool excelTranslatorSeen = false;
};
TypeState gTypes;

std::vector<TranslatorTypeList> RecordsOfClass(ClassID classID) {
  FileTypesMessage m{};
  m.header.code = kWinClassFileTypes;
  std::vector<TranslatorTypeList> records;
  OMStatus status = OMSendMessageToClass(&m.header, classID);
  // A handle that came back is this function's to dispose of, even when the status or count makes
  // its contents unusable.
  if (m.records == nullptr) return records;
  if (status == kOMDone && m.count > 0) {
    size_t available = static_cast<size_t>(GetHandleSize(m.records)) / kRecordBytes;
    size_t n = std::min(static_cast<size_t>(m.count), available);
    records.resize(n);
    std::memcpy(records.data(), *m.records, n * kRecordBytes);
    for (TranslatorTypeList& r : records) {
      // The pair count is forced into 0 to kMaxTranslatorPairs here, because FindInRecords walks
      // the pairs without testing it again.
      if (r.pairCount < 0) r.pairCount = 0;
      if (r.pairCount > kMaxTranslatorPairs) r.pairCount = kMaxTranslatorPairs;
      if (r.menuName[0] > kMaxMenuName) r.menuName[0] = kMaxMenuName;
    }
  }
  DisposeHandle(m.records);
  return records;
}

std::vector<ClassID> WindowClasses() {
  std::vector<ClassID> classes;
  UInt32 count = 0;
  Handle list = nullptr;
  OMCreateClassList(OMReturnClassRegistry(kTWindowClass), &count, &list);
  if (list == nullptr) return classes;
  size_t n = std::min(static_cast<size_t>(count), static_cast<size_t>(GetHandleSize(list)) / sizeof(ClassID));
  const ClassID* ids = reinterpret_cast<const ClassID*>(*list);
  for (size_t i = 0; i < n; ++i)
    if (OMIsSubclass(ids[i], kTWindowClass)) classes.push_back(ids[i]);
  DisposeHandle(list);
  return classes;
}

// Creators matter only where both pairs say so: two TEXT pairs without that flag are equal
// whatever their creators.
bool EqualPair(const TranslatorTypePair& a, const TranslatorTypePair& b) {
  if (a.fileType != b.fileType || a.creatorSignificant != b.creatorSignificant) return false;
  return a.creatorSignificant == 0 || a.creator == b.creator;
}

/* Searches records from the last to the first, each one's pairs in order. */
bool FindInRecords(const std::vector<TranslatorTypeList>& records, OSType fileType, ClassID* target,
                   UInt8* container, ClassID* translator) {
  // The test i-- > 0 lets an unsigned index count down: 3 records are visited as 2, 1, 0. In an
  // unfiltered list from GatherReadableTypes, record 0 is the merged one with target class 0; its
  // pairs all come from later records, so one of those is found first.
  for (size_t i = records.size(); i-- > 0;) {
    const TranslatorTypeList& r = records[i];
    for (SInt16 p = 0; p < r.pairCount; ++p) {
      if (r.pairs[p].fileType != fileType) continue;
      *target = r.targetClass;
      *container = r.container;
      *translator = r.translatorClass;
      return true;
    }
  }
  return false;
}

// Accepts names ending in .ssd in either case. For DATA.SSD, length 8, end points at character 5,
// the dot.
bool IsTransferFileName(const FSSpec* spec) {
  if (spec == nullptr || spec->name[0] < 4) return false;
  const unsigned char* end = spec->name + 1 + spec->name[0] - 4;
  auto lower = [](unsigned char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return end[0] == '.' && lower(end[1]) == 's' && lower(end[2]) == 's' && lower(end[3]) == 'd';
}

Handle ToHandle(const std::vector<TranslatorTypeList>& records) {
  Handle h = NewHandle(static_cast<Size>(records.size() * kRecordBytes));
  if (h != nullptr && !records.empty()) std::memcpy(*h, records.data(), records.size() * kRecordBytes);
  return h;
}

}  // namespace

TranslatorTypeList MergeAllReadable(const TranslatorTypeList* records, SInt32 count, ConstStr255Param name) {
  TranslatorTypeList merged{};
  size_t n = name == nullptr ? 0 : std::min<size_t>(name[0], kMaxMenuName);
  merged.menuName[0] = static_cast<unsigned char>(n);
  if (n > 0) std::memcpy(merged.menuName + 1, name + 1, n);
  // The merged record is a container only if each record is, so the flag starts at 1 and any
  // exception clears it.
  merged.container = 1;
  for (SInt32 i = 0; i < count; ++i) {
    const TranslatorTypeList& r = records[i];
    if (r.container != 1) merged.container = 0;
    for (SInt16 p = 0; p < r.pairCount && p < kMaxTranslatorPairs; ++p) {
      // Leaves just the pair loop: once the merged record is full, the outer loop still has to
      // read the remaining container flags.
      if (merged.pairCount >= kMaxTranslatorPairs) break;
      bool present = false;
      for (SInt16 q = 0; q < merged.pairCount && !present; ++q) present = EqualPair(merged.pairs[q], r.pairs[p]);
      if (!present) merged.pairs[merged.pairCount++] = r.pairs[p];
    }
  }
  return merged;
}

// The caller owns the handle; null goes with a count of 0. With a filter the list holds that
// class's own records, with no merged one in front.
Handle GatherReadableTypes(ClassID filter, SInt32* count) {
  *count = 0;
  std::vector<TranslatorTypeList> records;
  if (filter != 0) {
    records = RecordsOfClass(filter);
  } else {
    SetCursor(&WatchCursor);
    for (ClassID c : WindowClasses()) {
      std::vector<TranslatorTypeList> more = RecordsOfClass(c);
      records.insert(records.end(), more.begin(), more.end());
    }
    InitCursor();
    if (!records.empty()) {
      Str255 name;
      GetIndString(name, kNameList, kAllReadableName);
      records.insert(records.begin(),
                     MergeAllReadable(records.data(), static_cast<SInt32>(records.size()), name));
    }
  }
  if (records.empty()) return nullptr;
  Handle h = ToHandle(records);
  if (h != nullptr) *count = static_cast<SInt32>(records.size());
  return h;
}

// Turns the first record's types into the dialog's list, without repeats and with TEXT held back
// to the end. Given room, STFF, TEXT, XLS4 becomes STFF, XLS4, TEXT without a filter, and XLS4,
// TEXT for kTDataSetClass, which skips STFF.
SInt16 BuildOpenTypeFilter(const TranslatorTypeList& first, ClassID filter, OSType types[kMaxOpenFilterTypes]) {
  SInt16 n = 0;
  bool textHeldBack = false;
  auto listed = [&](OSType t) {
    for (SInt16 i = 0; i < n; ++i)
      if (types[i] == t) return true;
    return false;
  };
  for (SInt16 p = 0; p < first.pairCount && p < kMaxTranslatorPairs && n < kMaxOpenFilterTypes; ++p) {
    OSType t = first.pairs[p].fileType;
    if (filter == kTDataSetClass && t == kViewSetType) continue;
    if (t == kTextType) {
      textHeldBack = true;
      continue;
    }
    if (t == kExcelType) gTypes.excelTranslatorSeen = true;
    if (!listed(t)) types[n++] = t;
  }
  // kTDataSetClass is offered XLS4 even if its own record lacks it, once some call has come across
  // that type.
  if (gTypes.excelTranslatorSeen && filter == kTDataSetClass && n < kMaxOpenFilterTypes - 1 && !listed(kExcelType)) {
    types[n++] = kExcelType;
  }
  if (textHeldBack && n < kMaxOpenFilterTypes - 1) types[n++] = kTextType;
  return n;
}

// Takes over the handle and disposes of it; null empties the cache. Pair counts are not checked
// here, so they must already be in range, as RecordsOfClass leaves them. With no records
// cacheFilled stays false and lookups go on asking the classes.
void SetReadableTypesCache(Handle records, SInt32 count) {
  gTypes.cache.clear();
  gTypes.cacheFilled = false;
  if (records == nullptr) return;
  size_t n = std::min(static_cast<size_t>(count < 0 ? 0 : count),
                      static_cast<size_t>(GetHandleSize(records)) / kRecordBytes);
  gTypes.cache.resize(n);
  if (n > 0) std::memcpy(gTypes.cache.data(), *records, n * kRecordBytes);
  gTypes.cacheFilled = n > 0;
  DisposeHandle(records);
}

void ResetReadableTypes() { gTypes = TypeState{}; }

extern "C" ClassID FindClassForFileType(const FSSpec* spec, OSType fileType, UInt8* container, ClassID* translator) {
  ClassID target = 0;
  UInt8 containerFlag = 0;
  ClassID translatorClass = 0;
  bool found = false;
  if (gTypes.cacheFilled) {
    found = FindInRecords(gTypes.cache, fileType, &target, &containerFlag, &translatorClass);
  } else {
    // Asking from the last class back and stopping at the first match picks the same winner as the
    // cached list, where the last class's records stand at the end.
    std::vector<ClassID> classes = WindowClasses();
    for (size_t i = classes.size(); i-- > 0 && !found;)
      found = FindInRecords(RecordsOfClass(classes[i]), fileType, &target, &containerFlag, &translatorClass);
  }
  // The name counts only when no record knows the type. If it does not fit either, the answer is
  // 0.
  if (!found && IsTransferFileName(spec)) {
    target = kTransferClass;
    translatorClass = kTransferClass;
    containerFlag = 0;
  }
  if (container != nullptr) *container = containerFlag;
  if (translator != nullptr) *translator = translatorClass;
  return target;
}

namespace {

constexpr Size kOpenMemoryNeeded = 40960;
constexpr SInt16 kOpenStrings = 1003, kShortMemoryItem = 5;
constexpr SInt16 kMessageAlert = 600;
constexpr SInt16 kOpenDialogID = 3998;
constexpr Point kOpenDialogPlace = {40, 40};

void ShortMemoryAlert() {
  Str255 text;
  GetIndString(text, kOpenStrings, kShortMemoryItem);
  const unsigned char empty[1] = {0};
  ParamText(text, empty, empty, empty);
  WLStopAlert(kMessageAlert, nullptr);
}

}  // namespace

// reply is cleared first, so an early return or a cancelled dialog leaves sfGood at 0.
extern "C" void ChooseFileToOpen(ClassID filter, ConstStr255Param prompt, StandardFileReply* reply) {
  std::memset(reply, 0, sizeof *reply);
  if (MinMemCheck(kOpenMemoryNeeded)) { /* true: memory is short */
    ShortMemoryAlert();
    return;
  }
  SInt32 count = 0;
  Handle records = nullptr;
  bool fresh = false;
  if (filter == 0 && gTypes.cacheFilled) {
    records = ToHandle(gTypes.cache);
    count = records != nullptr ? static_cast<SInt32>(gTypes.cache.size()) : 0;
  } else {
    records = GatherReadableTypes(filter, &count);
    fresh = filter == 0;
  }
  if (records == nullptr || count <= 0) {
    DisposeHandle(records);
    return;
  }
  const auto* list = reinterpret_cast<const TranslatorTypeList*>(*records);
  FillFormatPopupMenu(count, records, 1);
  OSType types[kMaxOpenFilterTypes];
  SInt16 typeCount = BuildOpenTypeFilter(list[0], filter, types);

  Str255 shown = {0};
  if (prompt != nullptr && prompt[0] > 0) {
    // The conversion writes over its input, so it works on a copy and the caller's prompt stays as
    // it was.
    std::memcpy(shown, prompt, size_t(prompt[0]) + 1);
    ASI_MacToAnsiBuf(reinterpret_cast<const char*>(shown + 1), reinterpret_cast<char*>(shown + 1), shown[0],
                     kASIPlainText);
  }
  WLDeactivateFloatersAndFirstDocumentWindow();
  WLSuspendFloatingWindows();
  SFReply chosen{};
  SFPGetFile(kOpenDialogPlace, shown, nullptr, typeCount, types, nullptr, &chosen, kOpenDialogID, nullptr);
  SInt16 volume = 0;
  SInt32 directory = 0, owner = 0;
  // The dialog answers with a working directory number; GetWDInfo splits it into the volume and
  // directory an FSSpec needs. If that fails, sfGood stays 0.
  if (chosen.good != 0 && GetWDInfo(chosen.vRefNum, &volume, &directory, &owner) == noErr) {
    reply->sfGood = 1;
    reply->sfType = chosen.fType;
    reply->sfFile.vRefNum = volume;
    reply->sfFile.parID = directory;
    std::memcpy(reply->sfFile.name, chosen.fName, size_t(chosen.fName[0]) + 1);
  }
  WLResumeFloatingWindows();
  WLActivateFloatersAndFirstDocumentWindow();

  // The popup was filled from records, so it is emptied before that handle is given away or
  // disposed of.
  FillFormatPopupMenu(0, nullptr, 0);
  if (fresh) {
    // list points into records, and SetReadableTypesCache disposes of that handle, so this call
    // has to come first. A fresh list is kept even when no file was chosen.
    SaveReadableTypesCache(list, size_t(count));
    SetReadableTypesCache(records, count);
  } else {
    DisposeHandle(records);
  }
}
