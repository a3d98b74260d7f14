/*
** The framework roles the shell leans on, as small stand-ins of our own:
** the one application object (its module state keeps the resource library
** the framework's strings come from) and the message box.
**
** Message boxes have no window of their own here: the box's caption and
** text go to standard error, the last one is kept for tests, and the box
** answers IDOK, the only button the program's stop-icon boxes offer.
*/
#ifndef NB_PLATFORM_WIN32_FRAMEWORK_H
#define NB_PLATFORM_WIN32_FRAMEWORK_H

#include <string>

#include "platform/modules/modules.h"
#include "platform/win32/win32_types.h"

namespace win32 {

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr int IDOK = 1;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

/* The application object's roles. */
class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitApplication() { return 1; }
  virtual BOOL InitInstance() { return 1; }
  virtual int Run() { return ExitInstance(); }
  virtual int ExitInstance() { return 0; }

  HINSTANCE m_hInstance = nullptr;
  HWND m_pMainWnd = nullptr;
};

/* The application object now alive (the last one made), or nil. */
CWinApp* AfxGetApp();
/* The module the framework's resources (strings, icons, the menu and the
   accelerators) are read from: the resource library once it is loaded. */
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE library);

}  // namespace win32

/* The last message box shown ("caption: text"), for tests. */
std::string PlatformLastMessageBox();

#endif
