/*
** The application object of the process: it loads the resource library,
** hands a second start's files to the running instance, makes the frame
** and the porting layer's session, runs the Mac-style program and takes
** the Windows side down again in a fixed order.
*/
#ifndef NB_SHELL_SHELL_APP_H
#define NB_SHELL_SHELL_APP_H

#include <string>

#include "om.h"
#include "platform/win32/framework.h"

class CShellApp : public win32::CWinApp {
 public:
  /* The folder of the program's files (the resource library beside it). */
  explicit CShellApp(std::string folder);
  ~CShellApp() override;

  win32::BOOL InitApplication() override;
  win32::BOOL InitInstance() override;
  int Run() override;
  int ExitInstance() override;

  win32::BOOL CreateFrameAndSession(const char* title);
  void LoadFramePlacement();
  void SaveFramePlacement();
  int EndPortSession();
  void SetNumLockState(int restore);
  bool IsLaunchedByOle() const;

  /* Automation members. */
  int SetUnsavedCloseFlag(int value);
  int SetLaunchBusyFlag(int value);
  int GetUnsavedCloseFlag() const { return int(automationFlags_ & kUnsavedClose); }
  OSErr AddReopenPath(const char* path);
  void SetLaunchPath(const char* path) { launchedPath_ = path; }
  const win32::CString& LaunchPath() const { return launchedPath_; }
  ObjectID LaunchedDataSet() const { return launchedDataSet_; }
  void SetLaunchedDataSet(ObjectID dataSet) { launchedDataSet_ = dataSet; }
  void ClearReopenList() { reopenList_.RemoveAll(); }
  const win32::CStringList& ReopenList() const { return reopenList_; }

  /* Whether Run's shutdown went through its Windows-side steps. */
  bool SessionEnded() const { return sessionEnded_; }

 private:
  static constexpr UInt32 kUnsavedClose = 1;
  static constexpr UInt32 kLaunchBusy = 2;
  int SetFlag(UInt32 bit, int value);

  std::string folder_;
  win32::CCommandLineInfo commandLine_;
  Rect frameRect_ = {0, 0, 0, 0};
  int iconic_ = 0;
  int zoomed_ = 0;
  int numLockState_ = 0;
  char sessionText_[6] = {0};
  win32::CString launchedPath_;
  ObjectID launchedDataSet_ = 0;
  win32::CStringList reopenList_{10};
  UInt32 automationFlags_ = 0;
  bool launchedByOle_ = false;
  bool sessionEnded_ = false;
};

/* The application object now alive, nil outside a run. */
CShellApp* ShellApp();

#endif
