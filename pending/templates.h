/*
** Stand-ins for the view services the templates menu calls until the
** views are built: the view class's setting that a new view from a
** template takes the front view's defaults, applying them, and the front
** view taking over a template opened into it. The calls are noted so that
** tests can see them.
*/
#ifndef NB_PENDING_TEMPLATES_H
#define NB_PENDING_TEMPLATES_H

#include <string>

#include "om.h"

extern "C" {
/* The view class's setting byte 15: off. */
Boolean ViewClassAppliesTemplateDefaults(void);
/* Applies the front view's defaults to a view just made: noted only. */
void ApplyFrontViewDefaults(void);
/* The front view takes over the template document opened into it: noted
   only. */
void ViewTakeOverTemplate(ObjectID view, ObjectID templateDocument);
}

/* "take <view> <document>" and "defaults" in call order; tests clear it. */
std::string& PendingTemplateCalls();

#endif
