/*
** A private Xvfb server for the tests that show the program in a real
** window, and the helpers that keep an SDL window answering the X server
** while another client (xclip) talks to it.
*/
#ifndef NB_TESTS_SUPPORT_XVFB_SERVER_H
#define NB_TESTS_SUPPORT_XVFB_SERVER_H

#include <sys/types.h>

#include <string>

#include "platform/display/sdl_display.h"

namespace nbtest {

/* Whether a command-line tool is on the path. */
bool Installed(const char* tool);
/* Starts Xvfb (800 x 600, 24 bits) on a display number it picks itself and
   sets DISPLAY; answers its process, or 0 with the reason to skip. */
pid_t StartXvfb(std::string* skipReason);
void StopXvfb(pid_t* server);
/* Runs a shell command while the window keeps serving X requests; answers
   what the command wrote. */
std::string RunServing(nbdisplay::SdlDisplay* sdl, const std::string& command);
/* Serves X requests for a while between tries, longer for each attempt. */
void ServeFor(nbdisplay::SdlDisplay* sdl, int attempt);
/* How often a clipboard exchange is tried on a loaded machine. */
constexpr int kClipboardTries = 8;

}  // namespace nbtest

#endif
