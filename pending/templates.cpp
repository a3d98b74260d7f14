/*
** Stand-ins for the views' template services (see pending/templates.h).
*/
#include "pending/templates.h"

std::string& PendingTemplateCalls() {
  static std::string calls;
  return calls;
}

extern "C" {

Boolean ViewClassAppliesTemplateDefaults(void) { return kFalse; }

void ApplyFrontViewDefaults(void) { PendingTemplateCalls() += "defaults;"; }

void ViewTakeOverTemplate(ObjectID view, ObjectID templateDocument) {
  PendingTemplateCalls() += "take " + std::to_string(view) + " " + std::to_string(templateDocument) + ";";
}
}
