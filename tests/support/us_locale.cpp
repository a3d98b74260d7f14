// United States locale records for tests (see us_locale.h).
#include "support/us_locale.h"

#include <cstring>

namespace nbtest {

Itl0Fields UsItl0Fields() {
  Itl0Fields f{};
  f.decimalPt = '.';
  f.thousSep = ',';
  f.listSep = ',';
  f.currSym[0] = '$';
  f.currFmt = 0xD0;
  f.dateOrder = kDateOrderMDY;
  f.shrtDateFmt = 0;
  f.dateSep = '/';
  f.timeCycle = kTimeCycle12;
  f.timeFmt = kTimeMinuteLeading0 | kTimeSecondLeading0;
  std::memcpy(f.mornStr, "AM", 2);
  std::memcpy(f.eveStr, "PM", 2);
  f.timeSep = ':';
  f.metricSys = 0;
  f.version = 0x0001;
  return f;
}

Itl1Fields UsItl1Fields() {
  return Itl1Fields{
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      {"January", "February", "March", "April", "May", "June", "July", "August", "September",
       "October", "November", "December"},
      0,
      0xC9,
      0,
      3,
      {"", ", ", " ", ", ", ""},
      0x0001,
  };
}

void InstallUsLocale() {
  /* The layer never disposes an installed record: build ours once. */
  static Handle itl0 = IntlBuildItl0(UsItl0Fields());
  static Handle itl1 = IntlBuildItl1(UsItl1Fields());
  IntlRestoreDefaultResources();
  IntlSetResource(0, itl0);
  IntlSetResource(1, itl1);
  (void)GetIntlResource(4);
}

}  // namespace nbtest
