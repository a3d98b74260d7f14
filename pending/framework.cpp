/*
** Stand-in framework calls (see framework.h).
*/
#include "pending/framework.h"

#include <cstdio>

namespace {
win32::HINSTANCE gResourceLibrary = nullptr;
std::string gLastBox;
}  // namespace

namespace win32 {

int MessageBoxA(void*, LPCSTR text, LPCSTR caption, UINT) {
  gLastBox = std::string(caption != nullptr ? caption : "") + ": " + (text != nullptr ? text : "");
  std::fprintf(stderr, "%s\n", gLastBox.c_str());
  return 1;
}

}  // namespace win32

win32::HINSTANCE PendingResourceLibrary() { return gResourceLibrary; }
void PendingSetResourceLibrary(win32::HINSTANCE library) { gResourceLibrary = library; }
std::string PendingLastMessageBox() { return gLastBox; }
