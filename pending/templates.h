/*
** Stand-in for the templates menu until it is built: the application
** object builds the File menu's templates at program start; nothing is
** built, the call is noted in the program start's log (pending/browsers.h).
*/
#ifndef NB_PENDING_TEMPLATES_H
#define NB_PENDING_TEMPLATES_H

extern "C" {
void BuildTemplatesMenu(void);
}

#endif
