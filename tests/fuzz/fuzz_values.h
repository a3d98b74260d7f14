/*
** What the value-text fuzz targets share: the locale and type table they
** read under, set up once per process, and the input cut into a
** length-prefixed text as the readers receive it from a cell or a dialog.
*/
#ifndef NB_TESTS_FUZZ_FUZZ_VALUES_H
#define NB_TESTS_FUZZ_FUZZ_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data_types.h"
#include "finger.h"
#include "support/finger_values.h"
#include "support/pascal_text.h"
#include "support/us_locale.h"
#include "value_text.h"

namespace nbfuzz {

/* United States records, as the program reads them at start-up, with "."
   and "NA" as the missing-value words. */
inline void BootValueReaders() {
  static bool booted = false;
  if (booted) return;
  booted = true;
  nbtest::InstallUsLocale();
  InitDataTypeTable();
  SetMissingValueTexts(nbtest::PStr("."), nbtest::PStr("NA"));
}

/* At most 255 bytes of the input, the most a length-prefixed text holds. */
inline void InputText(const uint8_t* data, size_t size, Str255 text) {
  nbtest::SetPascal(text, std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace nbfuzz

#endif
