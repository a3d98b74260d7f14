/*
** Writes what a port holds to a PNG file so that people can look at what a
** test drew.
*/
#ifndef NB_TESTS_SUPPORT_PNG_PORT_H
#define NB_TESTS_SUPPORT_PNG_PORT_H

#include <string>

#include "platform/quickdraw/quickdraw.h"

namespace nbtest {

/* The port's whole buffer as an 8-bit RGB PNG; false when it cannot. */
bool WritePortPng(GrafPtr port, const std::string& path);

}  // namespace nbtest

#endif
