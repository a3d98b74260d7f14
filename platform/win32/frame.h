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
#include <vector>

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

/* 22 buttons in 5 groups; their pictures are the 16 by 16 small icons of
   the resource library's 'SICN' with the bitmap's id, one per button. */
class CToolBar : public CControlBar {
 public:
  static constexpr int16_t kIconSide = 16;
  static constexpr int16_t kHeight = 28;
  static constexpr int16_t kButtonWidth = 23;
  static constexpr int16_t kButtonHeight = 22;
  static constexpr int16_t kSeparatorWidth = 8;
  static constexpr int16_t kLeftMargin = 4;
  static constexpr int kButtonCount = 22;
  CToolBar() : CControlBar(kHeight) {}
  /* Button `index` (0-21) in frame coordinates; empty past the end. */
  Rect ButtonRect(int index) const;
  /* The button under a point in frame coordinates, -1 for none. */
  int ButtonAt(Point where) const;
  /* Loads the pictures; false (and no pictures) when the resource library
     lacks them. */
  bool LoadToolBar(UINT bitmapID);
  bool HasPictures() const { return !m_pictures.empty(); }
  /* A disabled button draws its picture grayed and sends nothing. */
  void SetButtonEnabled(int index, bool enabled);
  bool IsButtonEnabled(int index) const;
  /* Paints button `index` (its box and picture) into the current port. */
  void DrawButton(int index) const;

 private:
  std::vector<uint8_t> m_pictures;
  bool m_disabled[kButtonCount] = {};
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
