/*
** Stand-in for the factor analysis's options dialog until it is built: it
** accepts the settings as they are, as an OK without changes would.
*/
#include "plugins/factor/factor_classes.h"

namespace factor {

Boolean FactorOptionsDialog(Handle, Handle) { return true; }

}  // namespace factor
