/*
** The platform's PNG writer under the name the tests use.
*/
#include "support/png_port.h"

#include "platform/display/port_png.h"

namespace nbtest {

bool WritePortPng(GrafPtr port, const std::string& path) { return nbdisplay::WritePortPng(port, path); }

}  // namespace nbtest
