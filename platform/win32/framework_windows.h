/*
** The framework's window classes the shell's own small windows derive
** from: CWnd (the splash window) and CDialog (the intro dialog).
**
** A CWnd object is bound to its native window from the moment the window
** exists, so the WM_CREATE the window gets inside CreateEx already reaches
** the object's handlers, as in the framework. Handlers are virtual
** functions; what a class does not handle goes to DefWindowProcA.
**
** CDialog runs a modal loop over the porting layer's message queue: the
** parent is disabled, the dialog's window is made and initialised, and
** queued messages are dispatched (the Toolbox event loop waited on between
** them, so the program's idle work goes on) until EndDialog. The Windows
** dialog templates are not read here: the dialog's controls are made by
** the code that owns the template's contents, inside OnInitDialog.
*/
#ifndef NB_PLATFORM_WIN32_FRAMEWORK_WINDOWS_H
#define NB_PLATFORM_WIN32_FRAMEWORK_WINDOWS_H

#include "platform/win32/windowing.h"

namespace win32 {

/* A window class for framework windows with the given style, registered
   once per distinct (style, cursor, brush, icon); its name, or nil when
   registering failed. */
LPCSTR AfxRegisterWndClass(UINT classStyle, HANDLE cursor = nullptr, HANDLE background = nullptr,
                           HANDLE icon = nullptr);

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  /* Non-zero when the window was made (and its OnCreate did not refuse). */
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU menu);
  virtual BOOL DestroyWindow();
  /* The object bound to a native window, nil for one made elsewhere. */
  static CWnd* FromHandle(HWND hwnd);

  HWND m_hWnd = nullptr;

 protected:
  /* The message switch; the framework's message map in one function. */
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual BOOL OnEraseBkgnd() { return 0; }
  virtual void OnPaint() {}
  /* Non-zero when the command was handled. */
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  friend LPCSTR AfxRegisterWndClass(UINT, HANDLE, HANDLE, HANDLE);
};

class CDialog : public CWnd {
 public:
  static constexpr UINT WM_INITDIALOG = 0x0110;
  static constexpr int IDOK = 1;
  static constexpr int IDCANCEL = 2;

  CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}
  /* The value EndDialog was given, or -1 when the dialog could not be
     made. */
  virtual intptr_t DoModal();
  void EndDialog(intptr_t result);
  UINT TemplateId() const { return templateId_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual BOOL OnInitDialog() { return 1; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  UINT templateId_;
  CWnd* parent_;
  bool ended_ = false;
  intptr_t result_ = 0;
};

}  // namespace win32

#endif
