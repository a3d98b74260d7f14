/*
** Stand-ins for the application framework and the Windows user calls the
** start-up code needs until the main frame exists: the message box and the
** resource library the application object keeps.
*/
#ifndef NB_PENDING_FRAMEWORK_H
#define NB_PENDING_FRAMEWORK_H

#include <string>

#include "platform/modules/modules.h"

namespace win32 {

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONSTOP = 0x0010;

/* Until the frame exists the box is written to standard error and answers OK. */
int MessageBoxA(void* owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace win32

/* The resource library the application object loaded at start ("NKWinRes.DLL"). */
win32::HINSTANCE PendingResourceLibrary();
void PendingSetResourceLibrary(win32::HINSTANCE library);

/* The last message box shown, for tests. */
std::string PendingLastMessageBox();

#endif
