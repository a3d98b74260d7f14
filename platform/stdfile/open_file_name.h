/*
** The Windows Open dialog as the program uses it: a folder chooser. The
** record names the "ChooseDirectory" template; the dialog is the open and
** save dialogs' own window listing folders only, and the current directory
** follows the folder shown. The caller's hook sees the dialog as a window
** of the Windows model with the OK and Cancel buttons as children: it gets
** WM_INITDIALOG (and may move the dialog), and WM_COMMAND IDOK when the OK
** button is pressed; posting or sending WM_COMMAND IDCANCEL to the dialog
** closes it as cancelled.
**
** The record is native (its pointers are 64-bit).
*/
#ifndef NB_PLATFORM_STDFILE_OPEN_FILE_NAME_H
#define NB_PLATFORM_STDFILE_OPEN_FILE_NAME_H

#include "platform/modules/modules.h"
#include "platform/win32/win32_types.h"

namespace win32 {

typedef uintptr_t (*LPOFNHOOKPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};

constexpr DWORD OFN_HIDEREADONLY = 0x4, OFN_SHOWHELP = 0x10, OFN_ENABLEHOOK = 0x20, OFN_ENABLETEMPLATE = 0x40,
                OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000;
/* The template the program names; the only one this layer knows. */
constexpr char kChooseDirectoryTemplate[] = "ChooseDirectory";

extern "C" {
/* Runs the folder chooser. FALSE when the dialog ends cancelled (the way
   the program's hook ends it, after copying the current directory into
   lpstrFile), and FALSE untouched for a record without the
   "ChooseDirectory" template or with an unusable size or buffer. No file
   is ever listed, so the dialog never ends with a file chosen. */
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
}

}  // namespace win32

#endif
