/*
** Stand-in for the model dialog the survival regression calls but is not
** built yet: it confirms the settings unchanged.
*/
#include "plugins/survival/survreg_result.h"

namespace survival {

Boolean RunRegressionModelDialog(Handle, Handle, VarUsage, Boolean) { return true; }

}  // namespace survival
