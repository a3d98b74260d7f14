/*
** Fuzz target for text import: the fuzzed bytes are imported as delimited
** text, with options taken from the first bytes (delimiters, fixed count,
** typing rules, names line).
**
** What must hold: the import either fails and leaves no column behind, or
** gives columns whose data fill exactly their row count, every row of which
** reads back; the columns and their category columns then go.
*/
#include <cstdint>
#include <cstring>

#include "data_column.h"
#include "fuzz_objects.h"
#include "text_transfer.h"
#include "variables.h"

namespace {

using nbfuzz::Check;

constexpr size_t kOptionBytes = 2;

TextImportOptions OptionsFrom(const uint8_t* data, size_t size) {
  TextImportOptions o{};
  if (size < kOptionBytes) return o;
  const uint8_t a = data[0], b = data[1];
  o.numbersAsLevels = a & 1;
  o.spaceDelimits = (a >> 1) & 1;
  o.commaDelimits = (a >> 2) & 1;
  o.fixedCount = (a >> 3) & 1;
  o.valuesPerRow = (a >> 4) & 7;
  o.strictTyping = (b >> 0) & 1;
  o.textsNotLevels = (b >> 1) & 1;
  o.namesLine = (b >> 2) & 1;
  o.extraDelimiter = (b >> 3) & 1 ? ';' : 0;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  (void)world;
  TextImportOptions options = OptionsFrom(data, size);
  const size_t skip = size < kOptionBytes ? size : kOptionBytes;
  ObjectID stream = nbfuzz::InputStream(data + skip, size - skip);
  SInt32 count = 0;
  Handle ids = nullptr;
  const OMStatus status = ImportTextStream(stream, &count, &ids, &options);
  if (status != noErr) {
    Check(count == 0 && ids == nullptr);
    UInt32 left = 0;
    Handle list = nullptr;
    OMCreateObjectList(kTDataVariableClass, &left, &list);
    if (list != nullptr) DisposeHandle(list);
    Check(left == 0);
  }
  for (SInt32 i = 0; ids != nullptr && i < count; ++i) {
    ObjectID v = reinterpret_cast<ObjectID*>(*ids)[i];
    const SInt32 rows = GetVariableRowCount(v);
    Handle bytes = ReturnVariablesDataHandle(v);
    Check(bytes != nullptr || rows == 0);
    if (bytes != nullptr) {
      Check(GetHandleSize(bytes) == Size(rows) * VariableElementWidth(GetVariableDataType(v)));
    }
    Str255 text;
    for (SInt32 r = 1; r <= rows; ++r) GetValueAsText(v, r, text);
    ObjectID category = GetVariableCategory(v);
    OMDisposeObject(&v);
    if (category != 0 && OMObjectIsReallyHere(category)) OMDisposeObject(&category);
  }
  if (ids != nullptr) DisposeHandle(ids);
  nbfuzz::DisposeAllStreams();
  return 0;
}
