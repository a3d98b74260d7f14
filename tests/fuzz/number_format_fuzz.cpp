/*
** Fuzz target for the currency number formats: the input is split at its
** first byte into a '$fmt' image and a typed amount. The image must be
** loaded or refused without reading past it; an amount read under the
** formats loaded must write back in every format.
*/
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/currency_formats.h"
#include "tests/fuzz/fuzz_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  nbfuzz::BootValueReaders();
  const size_t imageSize = std::min<size_t>(data[0], size - 1);
  const SInt16 loaded = CurrencyLoadFormats(data + 1, Size(imageSize));
  if (loaded < 0 || loaded != CurrencyFormatCount()) std::abort();
  for (SInt16 i = 0; i < loaded; ++i) {
    CurrencyFormat format;
    if (!CurrencyFormatAt(i, &format) || std::strlen(format.symbol) > 3) std::abort();
  }
  Str255 text;
  nbfuzz::InputText(data + 1 + imageSize, size - 1 - imageSize, text);
  Finger f = nbtest::Typed(kCurrencyType, 0);
  if (CurrencyTypeHandler(kTypeHandlerParse, &f, text) != kTypeHandlerFailed) {
    for (SInt16 flavor = 0; flavor < std::max<SInt16>(loaded, 1); ++flavor) {
      f.flavor = flavor;
      Str255 out;
      CurrencyTypeHandler(kTypeHandlerFormat, &f, out);
    }
  }
  CurrencyDisposeFormats();
  return 0;
}
