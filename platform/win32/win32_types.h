/*
** The scalar types of the Windows-style calls the program makes, shared by
** every stand-in in namespace win32 so that two managers never disagree on a
** width or a layout. TRUE and FALSE are left out: some C libraries define them as macros.
*/
#ifndef NB_PLATFORM_WIN32_WIN32_TYPES_H
#define NB_PLATFORM_WIN32_WIN32_TYPES_H

#include <cstdint>

namespace win32 {

typedef int BOOL;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

/* Points and rectangles in device or logical units, shared by the
   windowing calls and GDI. */
struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

/* The longest path the program's buffers hold, terminator included. */
constexpr DWORD MAX_PATH = 260;

/* The first message a dialog's hook gets (the choosers' hooks among them). */
constexpr UINT WM_INITDIALOG = 0x110;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t(-1));

}  // namespace win32

#endif
