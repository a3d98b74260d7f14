/*
** The porting layer's entry points behind the shell's window procedures:
** each takes a window message and answers what decides default processing.
**
** Native input reaches the Event Manager straight from the display here,
** not through window messages, so most entry points have little to do: a
** mouse click or a character that a procedure does hand over is queued as
** the Toolbox event it stands for (a window's paint becomes an update of
** the Toolbox window bound to it); messages about a non-client frame, sizes
** and palettes answer 0, which sends them to default processing.
**
** The layer's own session state kept here: the file-type tables, the
** command line, the peek-message hook the layer calls while it waits for
** events, the application-modal window, and the binding of Toolbox windows
** to native windows. The input-method calls are no-ops: text input comes
** composed from the display.
*/
#ifndef NB_PLATFORM_WIN32_EVENT_GLUE_H
#define NB_PLATFORM_WIN32_EVENT_GLUE_H

#include "platform/types.h"
#include "platform/win32/windowing.h"
#include "platform/windows/windows.h"

extern "C" {

typedef win32::BOOL (*ASIPeekMessageProc)(win32::MSG* msg, win32::HWND hwnd, win32::UINT first, win32::UINT last,
                                          win32::UINT remove);

/* The layer calls this hook in place of PeekMessageA while it waits for
   events; nil restores PeekMessageA. */
void ASI_SetPeekMessageProc(ASIPeekMessageProc proc);
/* The file-type table (40-byte rows) and the two-entry table (72-byte
   entries); kept by address, read by the file dialogs. */
void ASI_Set_MacWin(const void* fileTypes, const void* twoEntries);
/* Keeps the start's command line (Windows-1252). */
void ASI_ParseCommandLine(const char* commandLine);

win32::LRESULT ASI_EventActivate(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT ASI_EventMouse(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT ASI_EventKey(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT ASI_EventUpdate(win32::HWND hwnd);
win32::LRESULT ASI_EventCommand(win32::HWND hwnd, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT ASI_WindChange(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT ASI_NCMessage(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT ASI_GetMinMaxInfo(win32::HWND hwnd, win32::LPARAM lParam);
win32::LRESULT ASI_SysCommand(SInt16 isFrame, win32::HWND hwnd, win32::WPARAM command);
win32::LRESULT ASI_MenuSelect(win32::HWND hwnd, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT ASI_MenuUserItem(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT ASI_UserItem(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
void ASI_InitMenuMsg(win32::HWND hwnd, win32::WPARAM menu, win32::LPARAM lParam);
void ASI_ActivateApp(Boolean active);
void ASI_EnterIdle(void);
void ASI_EndSession(SInt16 starting);
void ASI_WinIniChange(win32::LPARAM section);
void ASI_InitColors(void);
win32::LRESULT ASI_QueryNewPalette(win32::HWND hwnd);
void ASI_PaletteChanged(win32::HWND hwnd, win32::WPARAM changer);

WindowPtr ASI_GetwPtr(win32::HWND hwnd);
win32::HWND ASI_GethWnd(WindowPtr window);
/* Brings the frame (the session's frame window) to the top. */
void ASI_TopMainWnd(void);
/* (window, 0, 0, 1): the window becomes application-modal and every other
   native window is disabled; (window, 1, 1, 1) enables them again. */
void ASI_EnableWindowsEx(WindowPtr window, SInt16 enable, SInt16 reserved, SInt16 all);
void ASI_IMEActivate(SInt16 a, SInt16 on);
void ASI_PositionIMEWindow(win32::HWND hwnd, Point where);
}

/* The message pump the Event Manager runs while it waits: one message
   through the peek hook, dispatched; false when none came. */
bool PlatformPumpOneMessage();
const char* PlatformCommandLine();
const void* PlatformFileTypeTable();

#endif
