/*
** The main frame's roles: the frame window with its tool bar at the top and
** its status bar at the bottom, the client area between them, and the
** status bar's message text (the idle text, string AFX_IDS_IDLEMESSAGE of
** the resource library, whenever no other message is shown).
**
** The frame's rectangle is the display's screen, the bars take their
** heights from it while shown, and the client rectangle is what is left;
** the Window Manager's desktop is not moved by them. DrawControlBars paints
** the shown bars into the current port in frame coordinates: the 3D face,
** the tool bar's 22 buttons in their 5 groups (raised boxes; their
** pictures come with bitmap 102 of the resource library) and the status
** bar's message text.
*/
#ifndef NB_PLATFORM_WIN32_FRAME_H
#define NB_PLATFORM_WIN32_FRAME_H

#include <string>

#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/win32_types.h"

namespace win32 {

constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
constexpr UINT WM_SETMESSAGESTRING = 0x0362;

class CControlBar {
 public:
  explicit CControlBar(int16_t height) : height_(height) {}
  int16_t Height() const { return visible_ ? height_ : 0; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  Rect m_rect = {0, 0, 0, 0};

 private:
  int16_t height_;
  bool visible_ = true;
};

/* 22 buttons in 5 groups, from bitmap 102. */
class CToolBar : public CControlBar {
 public:
  static constexpr int16_t kHeight = 28;
  static constexpr int16_t kButtonWidth = 23;
  static constexpr int16_t kButtonHeight = 22;
  static constexpr int16_t kSeparatorWidth = 8;
  static constexpr int16_t kLeftMargin = 4;
  static constexpr int kButtonCount = 22;
  CToolBar() : CControlBar(kHeight) {}
  /* Button `index` (0-21) in frame coordinates; empty past the end. */
  Rect ButtonRect(int index) const;
};

class CStatusBar : public CControlBar {
 public:
  static constexpr int16_t kHeight = 20;
  CStatusBar() : CControlBar(kHeight) {}
  /* Latin text (Windows-1252) shown in the message pane. */
  std::string m_text;
};

class CFrameWnd {
 public:
  CFrameWnd();
  virtual ~CFrameWnd() = default;
  /* Places the bars and the client in the frame's rectangle. */
  virtual void RecalcLayout();
  void ShowControlBar(CControlBar* bar, BOOL show);
  /* Shows a message in the status bar; nil restores the idle text. */
  void SetMessageText(LPCSTR text);
  /* WM_SETMESSAGESTRING with a string id (wParam) or a text (lParam). */
  LRESULT OnSetMessageString(WPARAM id, LPARAM text);
  /* Paints the shown bars into the current port. */
  void DrawControlBars() const;

  Rect m_frameRect = {0, 0, 0, 0};
  Rect m_clientRect = {0, 0, 0, 0};
  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
  BOOL m_bAutoMenuEnable = 0;
};

}  // namespace win32

#endif
