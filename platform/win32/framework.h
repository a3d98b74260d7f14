/*
** The framework roles the shell leans on, as small stand-ins of our own:
** the one application object (its module state keeps the resource library
** the framework's strings come from) and the message box.
**
** Message boxes have no window of their own here: the box's caption and
** text go to standard error, the last one is kept for tests, and the box
** answers IDOK, the only button the program's stop-icon boxes offer.
**
** Beside them the framework's small value classes the application object
** keeps: CString (the launched path), CStringList (the reopen list, grown
** in blocks), and the command-line info ParseCommandLine fills. Growing a
** list answers nil instead of throwing, so AddReopenPath can report
** memFullErr as a status.
*/
#ifndef NB_PLATFORM_WIN32_FRAMEWORK_H
#define NB_PLATFORM_WIN32_FRAMEWORK_H

#include <list>
#include <string>

#include "platform/modules/modules.h"
#include "platform/win32/win32_types.h"

namespace win32 {

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr int IDOK = 1;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

/* Windows-1252 text owned by value. */
class CString {
 public:
  CString() = default;
  CString(LPCSTR text) : text_(text != nullptr ? text : "") {}  // NOLINT: converts as the framework's does
  CString& operator=(LPCSTR text) {
    text_ = text != nullptr ? text : "";
    return *this;
  }
  operator LPCSTR() const { return text_.c_str(); }  // NOLINT: converts as the framework's does
  int GetLength() const { return int(text_.size()); }
  BOOL IsEmpty() const { return text_.empty() ? 1 : 0; }
  void Empty() { text_.clear(); }
  bool operator==(LPCSTR text) const { return text_ == (text != nullptr ? text : ""); }

 private:
  std::string text_;
};

/* An opaque place in a CStringList; nil past the end. */
typedef struct POSITION__* POSITION;

/* A list of texts. Storage grows a block of `blockSize` entries at a time,
   so a failed allocation can only happen when a block is taken. */
class CStringList {
 public:
  explicit CStringList(int blockSize = 10) : blockSize_(blockSize > 0 ? blockSize : 1) {}
  /* The new entry's place, or nil (nothing added) when memory runs out. */
  POSITION AddTail(LPCSTR text);
  int GetCount() const { return int(items_.size()); }
  BOOL IsEmpty() const { return items_.empty() ? 1 : 0; }
  void RemoveAll() { items_.clear(); }
  POSITION GetHeadPosition() const;
  /* The entry at `pos`; moves `pos` to the next entry (nil after the last). */
  const CString& GetNext(POSITION& pos) const;
  int BlockSize() const { return blockSize_; }

 private:
  int blockSize_;
  std::list<CString> items_;
};

/* What ParseCommandLine reads from the command line: the embedding and
   automation switches ("/Embedding", "-Embedding", "/Automation",
   "-Automation", any case) and the first other word as a file name. */
class CCommandLineInfo {
 public:
  virtual ~CCommandLineInfo() = default;
  virtual void ParseParam(LPCSTR param, BOOL flag, BOOL last);

  BOOL m_bRunEmbedded = 0;
  BOOL m_bRunAutomated = 0;
  CString m_strFileName;
};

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

  /* Splits m_lpCmdLine into words (double quotes group) and hands each to
     the info; a word starting with '/' or '-' is a switch without it. */
  void ParseCommandLine(CCommandLineInfo& info) const;

  /* The framework's profile calls: section and key names come from the
     caller (the shell reads them from the resource library). */
  UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) const;
  BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value) const;

  HINSTANCE m_hInstance = nullptr;
  /* The command line after the program's name (never nil). */
  LPCSTR m_lpCmdLine = "";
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
