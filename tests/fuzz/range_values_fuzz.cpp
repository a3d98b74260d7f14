/*
** Fuzz target for the range reader: the first byte chooses the element
** type of the bounds, the rest is the typed text. A range that reads (other
** than the missing range) must write back.
*/
#include <cstdlib>

#include "tests/fuzz/fuzz_values.h"

namespace {

const UInt32 kElementTypes[] = {kShortType,  kLongType,  kExtendedType, kCurrencyType,
                                kDateType,   kSingleType, kDoubleType,  kLongDateType,
                                kTextType,   kEnumType};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  nbfuzz::BootValueReaders();
  const UInt32 element = kElementTypes[data[0] % (sizeof kElementTypes / sizeof kElementTypes[0])];
  Str255 text;
  nbfuzz::InputText(data + 1, size - 1, text);
  Finger f = nbtest::Typed(kRangeType, SInt16(element));
  if (RangeTypeHandler(kTypeHandlerParse, &f, text) == kTypeHandlerFailed) return 0;
  /* The missing range has no text of its own: callers show the missing word. */
  if (IsMissing(&f)) return 0;
  Str255 written;
  if (RangeTypeHandler(kTypeHandlerFormat, &f, written) != kTypeHandlerDone) std::abort();
  RangeTypeHandler(kTypeHandlerFlavorName, &f, written);
  return 0;
}
