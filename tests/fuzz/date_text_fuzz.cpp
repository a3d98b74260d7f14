/*
** Fuzz target for the date and time reader: the first byte chooses 'date'
** or 'ldt ', the rest is the typed text. Whatever reads must also write in
** every flavor without reading or writing outside its buffers.
*/
#include "tests/fuzz/fuzz_values.h"

namespace {

constexpr SInt16 kFirstFlavor = -2;
constexpr SInt16 kLastFlavor = 27;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  nbfuzz::BootValueReaders();
  const UInt32 type = (data[0] & 1) != 0 ? kLongDateType : kDateType;
  Str255 text;
  nbfuzz::InputText(data + 1, size - 1, text);
  Finger f = nbtest::Typed(type, GetDefaultFlavor(type));
  if (DateTypeHandler(kTypeHandlerParse, &f, text) == kTypeHandlerFailed) return 0;
  for (SInt16 flavor = kFirstFlavor; flavor <= kLastFlavor; ++flavor) {
    f.flavor = flavor;
    Str255 out;
    DateTypeHandler(kTypeHandlerFormat, &f, out);
    DateTypeHandler(kTypeHandlerFlavorName, &f, out);
  }
  return 0;
}
