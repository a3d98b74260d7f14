/*
** Fuzz target for typed text as a cell or a dialog hands it over: the first
** byte chooses the type (and a list's element type), the rest is the text,
** read through the same entry point the data sheet uses. Numbers also go
** through the numeric helpers that scan the same texts.
*/
#include "tests/fuzz/fuzz_values.h"

namespace {

/* Types that read without a variable behind them; level names need one. */
const UInt32 kTypes[] = {kShortType,   kLongType,  kExtendedType, kTextType,   kCurrencyType,
                         kDateType,    kClusterType, kRangeType,  kSingleType, kDoubleType,
                         kLongDateType, kCompileMeType};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  nbfuzz::BootValueReaders();
  constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
  const UInt32 type = kTypes[data[0] % kTypeCount];
  const UInt32 element = kTypes[(data[0] / kTypeCount) % kTypeCount];
  Str255 text;
  nbfuzz::InputText(data + 1, size - 1, text);
  Finger f = nbtest::Typed(type, type == kClusterType || type == kRangeType ? SInt16(element) : 0);
  DoStatEdits(text, type, 0, &f);
  DisposeFinger(&f);
  NKstr2num(text);
  CountDecimalDigits(text);
  NormalizeTokens(text);
  return 0;
}
