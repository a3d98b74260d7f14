/*
** A port's pixels as a PNG file, so that people can look at what the
** program or a test drew (the scripted snapshot, test failures).
*/
#ifndef NB_PLATFORM_DISPLAY_PORT_PNG_H
#define NB_PLATFORM_DISPLAY_PORT_PNG_H

#include <string>

#include "platform/quickdraw/quickdraw.h"

namespace nbdisplay {

/* The port's whole buffer as an 8-bit RGB PNG; false when it cannot. */
bool WritePortPng(GrafPtr port, const std::string& path);

}  // namespace nbdisplay

#endif
