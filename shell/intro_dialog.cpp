/*
** The intro dialog: four pictures of the resource library shown one after
** another with a button that steps through them, texts to either side of
** the picture and a caption below it.
**
** The controls are laid out around the first picture: the dialog was
** designed for a picture frame of kDesignedFrameHeight pixels, so every
** vertical position is scaled by the picture's height over that figure,
** and the width is the picture's plus two text columns.
*/
#include <string>

#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "platform/win32/device_context.h"
#include "platform/win32/framework_windows.h"
#include "shell/intro_dialog.h"
#include "shell/shell_internal.h"

namespace nbshell {

namespace {

constexpr win32::UINT kIntroTemplate = 110;
constexpr SInt16 kIntroTexts = 1111;
constexpr int kPictureFrame = 1009;
constexpr int kCaption = 1013;
constexpr int kNextButton = 1040;
constexpr win32::DWORD kChildStyle = 0x50000000; /* WS_CHILD | WS_VISIBLE */

/* Template 110 as designed, in dialog client coordinates; texts are items
   of the intro's string list. */
struct DesignedControl {
  int id;
  win32::RECT rect;
  SInt16 textItem;
};
constexpr DesignedControl kDesign[] = {
    {kPictureFrame, {100, 8, 300, 158}, 0},
    {1028, {8, 20, 92, 60}, 1},
    {1029, {8, 70, 92, 110}, 2},
    {1030, {8, 120, 92, 158}, 3},
    {1031, {308, 20, 392, 60}, 4},
    {1032, {308, 70, 392, 110}, 5},
    {1033, {308, 120, 392, 158}, 6},
    {kCaption, {0, 164, 400, 180}, 7},
    {win32::CDialog::IDCANCEL, {124, 188, 196, 210}, 8},
    {kNextButton, {204, 188, 276, 210}, 9},
};
constexpr int kDesignedFrameHeight = 150;
constexpr win32::RECT kDesignedDialog = {0, 0, 400, 218};

const DesignedControl& Designed(int id) {
  for (const DesignedControl& c : kDesign)
    if (c.id == id) return c;
  return kDesign[0];
}

int Width(const win32::RECT& r) { return int(r.right - r.left); }
int Height(const win32::RECT& r) { return int(r.bottom - r.top); }

}  // namespace

constexpr SInt16 CIntroDialog::kPictures[kPictureCount];

CIntroDialog::CIntroDialog(win32::CWnd* parent) : CDialog(kIntroTemplate, parent) {}

CIntroDialog::~CIntroDialog() { DestroyWindow(); }

win32::BOOL CIntroDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const DesignedControl& c : kDesign) {
    const std::string text = c.textItem != 0 ? WindowsListItem(kIntroTexts, c.textItem) : std::string();
    win32::CreateWindowExA(0, win32::AfxRegisterWndClass(0), text.c_str(), kChildStyle, int(c.rect.left),
                           int(c.rect.top), Width(c.rect), Height(c.rect), m_hWnd,
                           reinterpret_cast<win32::HMENU>(intptr_t(c.id)), nullptr, nullptr);
  }
  index_ = 0;
  ShowPicture(kPictures[index_++]);
  LayOut();
  font_.CreateFont(-8, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  win32::SendMessageA(win32::GetDlgItem(m_hWnd, kCaption), win32::WM_SETFONT, font_.AsParam(), 1);
  return 1;
}

void CIntroDialog::LayOut() {
  const double sy = double(info_.bmHeight) / double(kDesignedFrameHeight);
  auto scaled = [sy](long v) { return int(double(v) * sy); };
  const int textWidth = Width(Designed(1028).rect);
  const int bitmapWidth = int(info_.bmWidth), bitmapHeight = int(info_.bmHeight);
  win32::RECT window = kDesignedDialog;
  clientWidth_ = 4 * textWidth + bitmapWidth;
  clientHeight_ = scaled(window.bottom) - int(window.top);
  auto place = [this](int id, int x, int y, int w, int h) {
    placed_[id] = win32::RECT{x, y, x + w, y + h};
    win32::MoveWindow(win32::GetDlgItem(m_hWnd, id), x, y, w, h, 0);
  };
  const win32::RECT frame = Designed(kPictureFrame).rect;
  pictureX_ = (clientWidth_ - bitmapWidth) / 2;
  pictureY_ = scaled(frame.top);
  place(kPictureFrame, pictureX_, pictureY_, bitmapWidth, bitmapHeight);
  for (int id : {1028, 1029, 1030}) {
    const win32::RECT r = Designed(id).rect;
    place(id, textWidth / 2, scaled(r.top), Width(r), Height(r));
  }
  for (int id : {1031, 1032, 1033}) {
    const win32::RECT r = Designed(id).rect;
    place(id, pictureX_ + bitmapWidth + textWidth / 2, scaled(r.top), Width(r), Height(r));
  }
  const win32::RECT caption = Designed(kCaption).rect;
  place(kCaption, 0, scaled(caption.top), clientWidth_, Height(caption));
  const win32::RECT cancel = Designed(win32::CDialog::IDCANCEL).rect;
  const win32::RECT next = Designed(kNextButton).rect;
  const int cancelX = (clientWidth_ - int(next.right - cancel.left)) / 2;
  place(win32::CDialog::IDCANCEL, cancelX, scaled(cancel.top), Width(cancel), Height(cancel));
  const int nextBottom = scaled(next.top) + Height(next);
  place(kNextButton, clientWidth_ - cancelX - Width(next), scaled(next.top), Width(next), Height(next));
  /* No more space below the buttons than one button's height. */
  if (clientHeight_ - nextBottom > Height(next)) clientHeight_ = nextBottom + Height(next);
  win32::MoveWindow(m_hWnd, 0, 0, clientWidth_, clientHeight_, 0);
}

void CIntroDialog::ShowPicture(SInt16 number) {
  if (shown_ != 0) {
    memory_.SelectObject(previous_);
    previous_ = nullptr;
    bitmap_.DeleteObject();
    memory_.DeleteDC();
  }
  win32::CWindowDC dc(m_hWnd);
  memory_.CreateCompatibleDC(&dc);
  bitmap_.LoadBitmap(win32::UINT(number));
  info_ = win32::BitmapInfo{0, 0, 0, 0, 0, 0, nullptr};
  bitmap_.GetBitmap(&info_);
  previous_ = memory_.SelectObject(&bitmap_);
  shown_ = number;
}

win32::BOOL CIntroDialog::OnCommand(win32::WPARAM wParam, win32::LPARAM lParam) {
  if (win32::LOWORD(wParam) != kNextButton) return CDialog::OnCommand(wParam, lParam);
  if (index_ == kPictureCount) index_ = 0;
  ShowPicture(kPictures[index_++]);
  OnPaint();
  return 1;
}

void CIntroDialog::OnPaint() {
  win32::CWindowDC dc(m_hWnd);
  dc.BitBlt(pictureX_, pictureY_, int(info_.bmWidth), int(info_.bmHeight), &memory_, 0, 0, win32::CDC::SRCCOPY);
}

void CIntroDialog::OnDestroy() {
  memory_.SelectObject(previous_);
  previous_ = nullptr;
  bitmap_.DeleteObject();
  font_.DeleteObject();
}

intptr_t RunIntroDialog() {
  win32::CWnd* frame = win32::CWnd::FromHandle(Globals().frame);
  CIntroDialog dialog(frame);
  return dialog.DoModal();
}

}  // namespace nbshell
