/*
** The readable-types list behind the Open dialog: gathered from the
** window classes, merged into the all-readable-files record, and the type
** filter the dialog shows.
*/
#ifndef NB_SHELL_OPEN_DOCUMENTS_INTERNAL_H
#define NB_SHELL_OPEN_DOCUMENTS_INTERNAL_H

#include <vector>

#include "open_documents.h"
#include "platform/files/paths.h"
#include "platform/modules/modules.h"

constexpr SInt16 kMaxOpenFilterTypes = 10;

/* The records of one class (filter) or, with 0, of every window class in
   class order behind a fresh all-readable-files record; nil and 0 when no
   class reads anything. */
Handle GatherReadableTypes(ClassID filter, SInt32* count);
/* The all-readable-files record over the given records. */
TranslatorTypeList MergeAllReadable(const TranslatorTypeList* records, SInt32 count, ConstStr255Param name);
/* The types the dialog offers, from the first record; answers the count. */
SInt16 BuildOpenTypeFilter(const TranslatorTypeList& first, ClassID filter, OSType types[kMaxOpenFilterTypes]);
/* The cache of the unfiltered list (taken over; nil empties it). */
void SetReadableTypesCache(Handle records, SInt32 count);
/* Tests: forget the cache and that an Excel translator was seen. */
void ResetReadableTypes();

/* The program's file-type table, localised from the Windows resource
   library's strings when it has them (nil: as built), ending in its
   type-0 row; installing hands it to the platform. */
std::vector<FileTypeEntry> ProgramFileTypes(win32::HINSTANCE library);
void InstallFileTypeTable(win32::HINSTANCE library);

/* The stored 'FTyp' cache: records back to back, little-endian. Reading
   answers false (and no records) for a damaged cache. */
bool ReadTypeListCache(const UInt8* bytes, size_t size, std::vector<TranslatorTypeList>* records);
std::vector<UInt8> WriteTypeListCache(const TranslatorTypeList* records, size_t count);
/* From the preferences file, when the class cache was valid at start-up. */
/* A copy of a numbered resource of the preferences file (nil: none or no
   file), and writing one there in place of any of that type and id (nil
   removes it; *resource is taken over and cleared). */
Handle GetPreferencesResource(ResType type, SInt16 id);
void PutPreferencesResource(ResType type, SInt16 id, Handle* resource);
void LoadReadableTypesCache();
void SaveReadableTypesCache(const TranslatorTypeList* records, size_t count);

#endif
