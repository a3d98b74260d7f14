/*
** Stand-in for the regression's options dialog, until it is built: the
** dialog accepts the settings as they are.
*/
#include <cstring>

#include "plugins/regress/regress_analysis.h"

namespace regress {

using namespace nbplugin;

/* No dialog yet: the copy comes back as it went in, as an OK without
   changes would leave it. */
Boolean RegressionOptionsDialog(Handle, Handle) { return true; }

Boolean RegressionSettingsDiffer(Handle a, Handle b) {
  return std::memcmp(*a, *b, sizeof(RegressionSettings)) != 0;
}

}  // namespace regress
