/*
** The intro dialog (see intro_dialog.cpp), declared for the frame's
** command and for tests that step through its pictures.
*/
#ifndef NB_SHELL_INTRO_DIALOG_H
#define NB_SHELL_INTRO_DIALOG_H

#include <map>

#include "platform/types.h"
#include "platform/win32/device_context.h"
#include "platform/win32/framework_windows.h"
#include "shell/periphery.h"

namespace nbshell {

class CIntroDialog : public win32::CDialog {
 public:
  static constexpr int kPictureCount = 4;
  static constexpr SInt16 kPictures[kPictureCount] = {123, 158, 157, 160};

  explicit CIntroDialog(win32::CWnd* parent);
  ~CIntroDialog() override;

  /* The bitmap number shown now, 0 before the first. */
  SInt16 ShownPicture() const { return shown_; }
  win32::POINT PicturePosition() const { return win32::POINT{pictureX_, pictureY_}; }
  /* Where layout put a control, in dialog client coordinates. */
  win32::RECT PlacedRect(int id) const { return placed_.count(id) != 0 ? placed_.at(id) : win32::RECT{0, 0, 0, 0}; }
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

 protected:
  win32::BOOL OnInitDialog() override;
  win32::BOOL OnCommand(win32::WPARAM wParam, win32::LPARAM lParam) override;
  void OnPaint() override;
  void OnDestroy() override;

 private:
  void ShowPicture(SInt16 number);
  void LayOut();

  win32::CDC memory_;
  win32::CBitmap bitmap_;
  win32::CBitmap* previous_ = nullptr;
  win32::BitmapInfo info_ = {0, 0, 0, 0, 0, 0, nullptr};
  win32::CFont font_;
  int pictureX_ = 0;
  int pictureY_ = 0;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  SInt16 index_ = 0;
  SInt16 shown_ = 0;
  std::map<int, win32::RECT> placed_;
};

}  // namespace nbshell

#endif
