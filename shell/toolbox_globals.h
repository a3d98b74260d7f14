/*
** Handing the program's Toolbox globals to the porting layer and opening
** the resource chain at start-up.
*/
#ifndef NB_SHELL_TOOLBOX_GLOBALS_H
#define NB_SHELL_TOOLBOX_GLOBALS_H

#include "platform/types.h"

extern "C" {

/* True when the layer accepted the globals and the program's resource file
   opened; a refused record is reported in a stop message box first. */
Boolean InitToolboxGlobals(void);

/* The resource library string that reports an answer of ASI_InitGlobals. */
UInt16 ToolboxGlobalsErrorTextID(SInt16 error);
}

#endif
