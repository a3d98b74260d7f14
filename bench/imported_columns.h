// Columns as a user's data reach the program: generated rows of text,
// tab-separated with a names line, handed to the text import as a file
// would be (through a memory file, so the disk does not count), or a text
// file read from disk as a user's import reads it. The import makes real
// columns extended numbers and whole numbers longs or shorts. Benchmarks
// that time analyses on "imported" columns take them from here rather
// than building double columns by hand.
#ifndef NB_BENCH_IMPORTED_COLUMNS_H
#define NB_BENCH_IMPORTED_COLUMNS_H

#include <cstdio>
#include <string>
#include <vector>

#include "objects/om_flatten.h"
#include "objects/streams_internal.h"
#include "om_classes.h"
#include "om_streams.h"
#include "pascal_strings.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/memory/memory.h"
#include "text_transfer.h"

namespace nbbench {

/* The columns the import makes from `stream`, redirected to `file`; both
   are disposed of after. */
inline std::vector<ObjectID> ImportStreamColumns(ObjectID stream, ObjectID file) {
  TextImportOptions options;
  InitTextImportOptions();
  GetTextImportOptions(&options);
  SInt32 count = 0;
  Handle ids = nullptr;
  const bool ok = ImportTextStream(stream, &count, &ids, &options) == noErr;
  OMDisposeObject(&stream);
  OMDisposeObject(&file);
  std::vector<ObjectID> columns;
  for (SInt32 c = 0; ok && c < count; ++c) columns.push_back(reinterpret_cast<ObjectID*>(*ids)[c]);
  if (ids != nullptr) DisposeHandle(ids);
  return columns;
}

/* The columns the import makes of `text` (empty when it fails), made in
   `document` when one is given (as a file import makes them in the
   document it opens). */
inline std::vector<ObjectID> ImportColumns(const std::string& text, ObjectID document = 0) {
  ObjectID file = OMNewObject(kTMemoryFileClass, 0);
  ObjectID stream = OMNewObject(kTStreamClass, document);
  StreamRedirect(stream, file);
  nbstreams::SendIO(stream, kFileWrite, SInt32(text.size()), const_cast<char*>(text.data()), nullptr);
  SInt32 zero = 0;
  nbstreams::SendLong(stream, kFileSetPosition, &zero);
  return ImportStreamColumns(stream, file);
}

/* The size of a file on disk, 0 when it cannot be read. */
inline SInt64 FileBytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

/* The file spec of a path with a folder. */
inline bool SpecOf(const std::string& path, FSSpec* spec) {
  *spec = FSSpec{};
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  if (ASI_DirIDFromPath(path.substr(0, slash).c_str(), &spec->vRefNum, &spec->parID) != noErr) return false;
  CopyCStringToPascal(path.substr(slash + 1).c_str(), spec->name);
  return true;
}

/* The columns the import makes of a text file read from disk, as a user's
   import reads it (empty when it fails), made in `document`, where the
   import also makes its category sets. */
inline std::vector<ObjectID> ImportFileColumns(const std::string& path, ObjectID document) {
  FSSpec spec;
  if (!SpecOf(path, &spec)) return {};
  ObjectID file = OMNewObject(kTFileClass, 0);
  ObjectID stream = OMNewObject(kTStreamClass, document);
  FileSpecMessage m{};
  m.header.target = file;
  m.header.code = kFileSetSpec;
  m.spec = &spec;
  OMSendMessage(&m.header);
  StreamRedirect(stream, file);
  StreamSetPermission(stream, kStreamReadOnly);
  return ImportStreamColumns(stream, file);
}

}  // namespace nbbench

#endif
