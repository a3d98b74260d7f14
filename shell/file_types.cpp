/*
** The program's file-type table (Finder type, Windows extension,
** description), handed to the platform at start-up, and the 'FTyp' cache of
** the Open dialog's readable-types list in the preferences file.
**
** The cache is the TranslatorTypeList records back to back, 144 bytes each,
** little-endian. It comes from a file the user can damage or that an older
** program wrote: a size that is not a whole number of records, a pair count
** outside 0..10 or a name longer than 31 characters refuses the whole
** cache, which the next unfiltered Open dialog then rebuilds.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "om_plugins.h"
#include "open_documents.h"
#include "om_preferences.h"
#include "platform/files/paths.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "shell/open_documents_internal.h"

namespace {

constexpr size_t kRecordBytes = 144;
constexpr size_t kNameBytes = 32, kPairBytes = 10;
constexpr size_t kMaxName = 31;
constexpr ResType kCacheType = 'FTyp';
constexpr SInt16 kCacheID = 128;
constexpr win32::UINT kFirstExtensionString = 61232, kFirstDescriptionString = 61220;
constexpr UInt32 kCacheUnusable = kCacheStateInvalid | kCacheStateNotUsed | kCacheStateNoCache;

/* Descriptions as stored; a tab stands before the pattern where shown. */
const FileTypeEntry kFileTypes[] = {
    {'STFF', {'N', 'K', 'V'}, "ViewSet (*.nkv)"},
    {'DOBJ', {'N', 'K', 'D'}, "DataSet (*.nkd)"},
    {'TEXT', {'T', 'X', 'T'}, "Text (*.txt)"},
    {'WMF ', {'W', 'M', 'F'}, "MetaFile (*.wmf)"},
    {'EMF ', {'E', 'M', 'F'}, "Enhanced MetaFile (*.emf)"},
    {'TEMP', {'T', 'M', 'P'}, "temp file\t(*.tmp)"},
    {'rsrc', {'R', 'S', 'R'}, "mac resource file (*.rsr)"},
    {'XLS4', {'X', 'L', 'S'}, "Excel Worksheet (*.xls)"},
    {'BMP ', {'B', 'M', 'P'}, "Windows Bitmap (*.bmp)"},
    {'EXE ', {'E', 'X', 'E'}, "Executeable\t(*.exe)"},
    {'DLL ', {'E', 'X', 'E'}, "Dynamic Library\t(*.dll)"},
    {'NKDX', {'S', 'S', 'D'}, "DS Transfer (*.ssd)"},
    /* Delimited text on this desktop comes as often with these names. */
    {'TEXT', {'C', 'S', 'V'}, "Text (*.csv)"},
    {'TEXT', {'T', 'S', 'V'}, "Text (*.tsv)"},
    {0, {'?', '?', '?'}, ""},
};
/* The rows the Windows resource library's strings may localise. */
constexpr size_t kRows = 12;

}  // namespace

std::vector<FileTypeEntry> ProgramFileTypes(win32::HINSTANCE library) {
  std::vector<FileTypeEntry> rows(std::begin(kFileTypes), std::end(kFileTypes));
  char text[64];
  if (library == nullptr || win32::LoadStringA(library, kFirstExtensionString, text, sizeof text) == 0) return rows;
  for (size_t i = 0; i < kRows; ++i) {
    if (win32::LoadStringA(library, kFirstExtensionString + win32::UINT(i), text, sizeof text) >= 3) {
      std::memcpy(rows[i].extension, text, 3);
    }
    int n = win32::LoadStringA(library, kFirstDescriptionString + win32::UINT(i), text, sizeof text);
    if (n > 0) {
      size_t kept = std::min<size_t>(size_t(n), sizeof rows[i].description - 1);
      std::memcpy(rows[i].description, text, kept);
      rows[i].description[kept] = '\0';
    }
  }
  return rows;
}

void InstallFileTypeTable(win32::HINSTANCE library) {
  std::vector<FileTypeEntry> rows = ProgramFileTypes(library);
  PlatformSetFileTypeTable(rows.data());
}

bool ReadTypeListCache(const UInt8* bytes, size_t size, std::vector<TranslatorTypeList>* records) {
  records->clear();
  if (bytes == nullptr || size == 0 || size % kRecordBytes != 0) return false;
  std::vector<TranslatorTypeList> read(size / kRecordBytes);
  for (size_t i = 0; i < read.size(); ++i) {
    const UInt8* b = bytes + i * kRecordBytes;
    TranslatorTypeList& r = read[i];
    if (b[0] > kMaxName) return false;
    std::memcpy(r.menuName, b, kNameBytes);
    r.targetClass = nble::GetU32(b + 32);
    r.translatorClass = nble::GetU32(b + 36);
    r.container = b[40];
    r.reserved = b[41];
    r.pairCount = nble::GetI16(b + 42);
    if (r.pairCount < 0 || r.pairCount > kMaxTranslatorPairs) return false;
    for (size_t p = 0; p < size_t(kMaxTranslatorPairs); ++p) {
      const UInt8* q = b + 44 + p * kPairBytes;
      r.pairs[p].creator = nble::GetU32(q);
      r.pairs[p].fileType = nble::GetU32(q + 4);
      r.pairs[p].creatorSignificant = nble::GetI16(q + 8);
    }
  }
  *records = std::move(read);
  return true;
}

std::vector<UInt8> WriteTypeListCache(const TranslatorTypeList* records, size_t count) {
  std::vector<UInt8> out(count * kRecordBytes, 0);
  for (size_t i = 0; i < count; ++i) {
    UInt8* b = out.data() + i * kRecordBytes;
    const TranslatorTypeList& r = records[i];
    std::memcpy(b, r.menuName, kNameBytes);
    nble::PutU32(b + 32, r.targetClass);
    nble::PutU32(b + 36, r.translatorClass);
    b[40] = r.container;
    nble::PutI16(b + 42, r.pairCount);
    for (size_t p = 0; p < size_t(kMaxTranslatorPairs); ++p) {
      UInt8* q = b + 44 + p * kPairBytes;
      nble::PutU32(q, r.pairs[p].creator);
      nble::PutU32(q + 4, r.pairs[p].fileType);
      nble::PutI16(q + 8, r.pairs[p].creatorSignificant);
    }
  }
  return out;
}

Handle GetPreferencesResource(ResType type, SInt16 id) {
  if (PreferencesRefNum <= 0) return nullptr;
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  Handle copy = nullptr;
  if (CurResFile() == PreferencesRefNum) {
    Handle h = Get1Resource(type, id);
    if (h != nullptr && *h != nullptr) {
      const Size size = GetHandleSize(h);
      copy = NewHandle(size);
      if (copy != nullptr && size > 0) std::memcpy(*copy, *h, size_t(size));
    }
  }
  UseResFile(saved);
  return copy;
}

void PutPreferencesResource(ResType type, SInt16 id, Handle* resource) {
  Handle h = *resource;
  *resource = nullptr;
  if (PreferencesRefNum <= 0) {
    if (h != nullptr) DisposeHandle(h);
    return;
  }
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  if (CurResFile() == PreferencesRefNum) {
    Handle old = Get1Resource(type, id);
    if (old != nullptr) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    if (h != nullptr) {
      static const unsigned char kNoName[1] = {0};
      AddResource(h, type, id, kNoName);
      if (ResError() != noErr) DisposeHandle(h);
      h = nullptr;
    }
  }
  if (h != nullptr) DisposeHandle(h);
  UseResFile(saved);
}

void LoadReadableTypesCache() {
  if ((ProgramCacheState & kCacheUnusable) != 0) return;
  Handle stored = GetPreferencesResource(kCacheType, kCacheID);
  if (stored == nullptr) return;
  std::vector<TranslatorTypeList> records;
  if (ReadTypeListCache(reinterpret_cast<const UInt8*>(*stored), size_t(GetHandleSize(stored)), &records)) {
    Handle h = NewHandle(static_cast<Size>(records.size() * sizeof(TranslatorTypeList)));
    if (h != nullptr) {
      std::memcpy(*h, records.data(), records.size() * sizeof(TranslatorTypeList));
      SetReadableTypesCache(h, static_cast<SInt32>(records.size()));
    }
  }
  DisposeHandle(stored);
}

void SaveReadableTypesCache(const TranslatorTypeList* records, size_t count) {
  std::vector<UInt8> bytes = WriteTypeListCache(records, count);
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  if (h == nullptr) return;
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  PutPreferencesResource(kCacheType, kCacheID, &h);
}
