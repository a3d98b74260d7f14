/*
** The options dialogs of the distribution-free survival analysis.
*/
#include "plugins/survival/survival_classes.h"

namespace survival {

Boolean NPSurvOptionsDialog(Handle, Handle copy, Boolean) { return copy != nullptr; }

}  // namespace survival
