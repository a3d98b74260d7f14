/*
** Application object and message box stand-ins (see framework.h).
*/
#include "platform/win32/framework.h"

#include <cstdio>

namespace {
win32::CWinApp* gApp = nullptr;
win32::HINSTANCE gResourceHandle = nullptr;
std::string gLastBox;
}  // namespace

namespace win32 {

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  gLastBox = std::string(caption != nullptr ? caption : "") + ": " + (text != nullptr ? text : "");
  std::fprintf(stderr, "%s\n", gLastBox.c_str());
  return IDOK;
}

CWinApp::CWinApp() { gApp = this; }
CWinApp::~CWinApp() {
  if (gApp == this) gApp = nullptr;
}

CWinApp* AfxGetApp() { return gApp; }
HINSTANCE AfxGetResourceHandle() { return gResourceHandle; }
void AfxSetResourceHandle(HINSTANCE library) { gResourceHandle = library; }

}  // namespace win32

std::string PlatformLastMessageBox() { return gLastBox; }
