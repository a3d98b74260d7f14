/*
** QuickDraw test helpers: a small white off-screen port made current, and
** comparison of its pixels with a picture drawn by hand in ASCII, one text
** row per pixel row: '#' black, '.' white, '?' any other colour. A mismatch
** reports both pictures and leaves the port as a PNG in the build folder.
*/
#ifndef NB_TESTS_SUPPORT_QD_ASCII_H
#define NB_TESTS_SUPPORT_QD_ASCII_H

#include <gtest/gtest.h>

#include <string>

#include "platform/quickdraw/quickdraw.h"

namespace nbtest {

/* InitGraf, then a white width x height port at origin (0, 0), current. */
GrafPtr NewTestPort(int16_t width = 16, int16_t height = 16);
void DisposeTestPort(GrafPtr port);

/* The port's pixels as ASCII rows separated by '\n'. */
std::string PortAscii(GrafPtr port);

/* Compares with a picture whose rows are separated by newlines; blanks and
   empty lines around rows are ignored. */
::testing::AssertionResult PortMatches(GrafPtr port, const std::string& picture);

/* The 32-bit pixel at a local point. */
uint32_t PortPixel(GrafPtr port, int16_t h, int16_t v);

}  // namespace nbtest

#endif
