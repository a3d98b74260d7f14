/*
** Text between the program's clipboard form (Windows-1252, CR LF lines,
** ended by a zero) and the desktop's (UTF-8, LF lines); see
** desktop_text.cpp.
*/
#ifndef NB_PLATFORM_DISPLAY_DESKTOP_TEXT_H
#define NB_PLATFORM_DISPLAY_DESKTOP_TEXT_H

#include <string>
#include <vector>

#include "platform/types.h"

namespace nbdisplay {

/* The text up to its terminating zero, CRs dropped, as UTF-8. */
std::string DesktopText(const std::vector<UInt8>& cp1252);
/* The desktop's text in the program's form, ended by one zero. */
std::vector<UInt8> ProgramText(const std::string& utf8);

}  // namespace nbdisplay

#endif
