/*
** A private Xvfb server for tests that show the program's screen through
** SDL: started on a display number it picks itself, DISPLAY pointed at it,
** and kept until the test program ends (however it ends), since SDL's
** video subsystem, once up, keeps its connection to the server for the
** rest of the process: a server stopped after one test and started anew
** for the next would leave that connection broken, and the next window
** ends the program with an X error. Tests skip with the reason when it
** cannot start. And
** the helpers that keep an SDL window answering the X server while another
** client (xclip) talks to it.
*/
#ifndef NB_TESTS_SUPPORT_XVFB_SERVER_H
#define NB_TESTS_SUPPORT_XVFB_SERVER_H

#include <cstdint>
#include <string>
#include <vector>

namespace nbdisplay {
class SdlDisplay;
}

namespace nbtest {

/* Whether a command-line tool is installed. */
bool Installed(const char* tool);
/* Starts the server (800 x 600, 24 bits) unless it runs; false with the
   reason in XvfbSkipReason() when Xvfb is missing or does not start. */
bool StartXvfb();
bool XvfbRunning();
const std::string& XvfbSkipReason();

/* A loaded server may show a frame late: presents and reads the window
   back until it matches `expected` (alpha aside) or `waitMs` pass, and
   answers how many pixels still differ. */
size_t PixelsDifferingFromShown(nbdisplay::SdlDisplay* sdl, const std::vector<uint32_t>& expected, int waitMs);

/* Runs a shell command while the window keeps serving X requests; answers
   what the command wrote. */
std::string RunServing(nbdisplay::SdlDisplay* sdl, const std::string& command);
/* Serves X requests for a while between tries, longer for each attempt. */
void ServeFor(nbdisplay::SdlDisplay* sdl, int attempt);
/* How often a clipboard exchange is tried on a loaded machine. */
constexpr int kClipboardTries = 8;

}  // namespace nbtest

#endif
